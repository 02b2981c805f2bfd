// The controls answer a desktop's pointer, wheel and keys as they answer a finger: pickers turn
// by a click on a shown row, a drag, the wheel and the arrow keys; switches and segmented
// controls take their keys; text inputs keep a caret and a selection; alerts take Return and
// Escape.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

// Flows and days, as the screens' pickers show them.
struct FlowDays : PickerViewDataSource, PickerViewDelegate {
    // The left column has 3 flows and the right one 7 days. titleForRow indexes its array without
    // a check, so it relies on being asked for rows within these counts.
    int numberOfComponents(PickerView&) override { return 2; }
    int numberOfRows(PickerView&, int c) override { return c == 0 ? 3 : 7; }
    std::optional<std::string> titleForRow(PickerView&, int row, int c) override {
        static const char* const flows[] = {"Light", "Medium", "Heavy"};
        return c == 0 ? flows[row] : std::to_string(row + 1) + (row == 0 ? " day" : " days");
    }
    void didSelectRow(PickerView&, int row, int c) override { settled.push_back({row, c}); }
    // Each settled choice as (row, column), in the callback's argument order: {2, 1} is "3 days"
    // in the second column.
    std::vector<std::pair<int, int>> settled;
};

// A screen of one control of each kind, for a finger in screen points.
struct ControlsScreen {
    // Declared first and so destroyed last, after this struct has let go of the picker that was
    // given its address.
    FlowDays data;
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    // The tops of 100 here and 330 below are written again in pickerRow() and dateRow(); move them
    // together.
    std::shared_ptr<PickerView> picker = std::make_shared<PickerView>(Rect{0, 100, 320, PickerView::kHeight});
    std::shared_ptr<DatePicker> date = std::make_shared<DatePicker>(Rect{0, 330, 320, PickerView::kHeight});
    std::shared_ptr<Switch> toggle = std::make_shared<Switch>(Rect{20, 560, 51, 31});
    std::shared_ptr<SegmentedControl> segments =
        std::make_shared<SegmentedControl>(Rect{100, 560, 240, 29}, std::vector<std::string>{"Day", "Week", "Month"});
    int dateChanges = 0;
    std::shared_ptr<Window> window;
    // A keypad: digits and a delete key, writing into a label.
    std::shared_ptr<View> keypad = std::make_shared<View>(Rect{20, 600, 300, 40});
    std::shared_ptr<Label> typed = std::make_shared<Label>(Rect{20, 640, 300, 20}, "");

    ControlsScreen() {
        picker->setDataSource(&data);
        picker->setDelegate(&data);
        date->setDatePickerMode(DatePickerMode::Date);
        date->setDate(testsupport::LocalDate(2018, 4, 2, 9, 0));
        // The action keeps `this`, so the struct must not move while its controls live;
        // showControls() holds it through a unique_ptr. It is added after the starting date is
        // set, so the count is about what a test does.
        date->addAction(ControlEvent::ValueChanged, [this](Control&) { ++dateChanges; });
        segments->setSelectedSegmentIndex(0);
        for (int i = 0; i < 3; ++i) {
            // Keys 50 wide at x = 0, 60 and 120 within the keypad.
            auto key = Button::make(ButtonType::Custom, {i * 60.0, 0, 50, 40});
            // The first two keys go by their titles "1" and "2", the third by its accessibility
            // label. There is no "3", which the keypad case relies on.
            if (i < 2) key->setTitle(std::to_string(i + 1));
            else key->setAccessibilityLabel("Delete");
            Label* label = typed.get();
            key->addAction(ControlEvent::TouchUpInside, [label, i](Control&) {
                std::string t = label->text();
                // Deleting from an empty label asks for 0 characters, which keeps size() - 1 from
                // wrapping round.
                label->setText(i < 2 ? t + std::to_string(i + 1) : t.substr(0, t.empty() ? 0 : t.size() - 1));
            });
            keypad->addSubview(key);
        }
    }
    void addTo(View& view) {
        // The order matters: the date picker is added after the flow picker and so lies in front
        // of it, which the case that sends Up without a touch depends on.
        for (std::shared_ptr<View> v : std::vector<std::shared_ptr<View>>{picker, date, toggle, segments, keypad, typed})
            view.addSubview(v);
    }
    // The middle of a picker's column, `rows` rows below the chosen one.
    Point pickerRow(int column, int rows) const {
        // The chosen row lies at mid-height, and negative `rows` count upwards. With a width of
        // 320, x = 85 falls in the left half and 235 in the right.
        return {column == 0 ? 85.0 : 235.0, 100 + PickerView::kHeight / 2 + rows * WheelTurn::kRowHeight};
    }
    Point dateRow(int column, int rows) const {
        // The date columns are asked for their places instead of assuming equal widths. The
        // rectangles are the picker's own, and midX serves as a window x because the picker starts
        // at x = 0.
        Rect r = date->columnRects().at(static_cast<size_t>(column));
        return {r.midX(), 330 + PickerView::kHeight / 2 + rows * WheelTurn::kRowHeight};
    }
};

// Goes to the application as raw touches in window points, without the driver, so the hit testing
// decides which control answers.
void click(Point p) {
    Application::shared().sendTouch(TouchPhase::Began, p);
    Application::shared().sendTouch(TouchPhase::Ended, p);
}

// A finger moving from `from` by (dx, dy) in steps, as a pointer's drag reports it.
void drag(Point from, double dx, double dy) {
    auto& app = Application::shared();
    app.sendTouch(TouchPhase::Began, from);
    // Four equal moves, the last at the full distance: a drag of -80 reports -20, -40, -60 and
    // -80, and then ends where it stands.
    for (int i = 1; i <= 4; ++i) app.sendTouch(TouchPhase::Moved, {from.x + dx * i / 4, from.y + dy * i / 4});
    app.sendTouch(TouchPhase::Ended, {from.x + dx, from.y + dy});
}

class ControlInputTest : public uitest::UITest {
protected:
    std::unique_ptr<ControlsScreen> showControls() {
        auto screen = std::make_unique<ControlsScreen>();
        // The window goes up first and the controls are added to the root's view afterwards, so
        // they join a view that is already shown.
        screen->window = show(screen->root);
        screen->addTo(*screen->root->view());
        return screen;
    }
};

TEST_F(ControlInputTest, EveryControlTurnsByAClickADragTheWheelAndTheKeys) {
    struct Case {
        const char* name;
        std::function<void(ControlsScreen&)> act;
        const char* shows; // a line of the dump after it
        // Empty unless a case needs more than the dump; the loop tests it before calling.
        std::function<void(const ControlsScreen&)> check = {};
    };
    // Each case gets a new screen standing at "Light", "1 day", 2 April 2018, the switch off and
    // "Day" chosen. A case is therefore read as one change from that state, and the columns it
    // should not touch are checked by the same line of the dump.
    const std::vector<Case> cases = {
        {"picker: a click on the row below turns to it", [](ControlsScreen& s) { click(s.pickerRow(0, 1)); },
         "Picker [\"Medium\"] [\"1 day\"]",
         [](const ControlsScreen& s) { EXPECT_EQ(s.data.settled, (std::vector<std::pair<int, int>>{{1, 0}})); }},
        {"picker: a click two rows below in the second column", [](ControlsScreen& s) { click(s.pickerRow(1, 2)); },
         "Picker [\"Light\"] [\"3 days\"]"},
        {"picker: a click on the chosen row changes nothing", [](ControlsScreen& s) { click(s.pickerRow(1, 0)); },
         "Picker [\"Light\"] [\"1 day\"]", [](const ControlsScreen& s) { EXPECT_TRUE(s.data.settled.empty()); }},
        {"picker: a drag up by two rows turns two rows on, told once",
         [](ControlsScreen& s) { drag(s.pickerRow(1, 0), 0, -2 * WheelTurn::kRowHeight); }, "Picker [\"Light\"] [\"3 days\"]",
         [](const ControlsScreen& s) { EXPECT_EQ(s.data.settled, (std::vector<std::pair<int, int>>{{2, 1}})); }},
        {"picker: a drag past the first row stops at it",
         [](ControlsScreen& s) { drag(s.pickerRow(0, 0), 0, 3 * WheelTurn::kRowHeight); }, "Picker [\"Light\"] [\"1 day\"]"},
        {"picker: a wheel notch down turns a row on",
         [](ControlsScreen& s) { EXPECT_TRUE(ViewEvents::scrollWheel(*s.picker, s.picker->convertFromWindow(s.pickerRow(1, 0)), 0, -1, true)); },
         "Picker [\"Light\"] [\"2 days\"]"},
        {"picker: a touchpad's points turn a row per row height",
         [](ControlsScreen& s) {
             // Four times -16 is -64 points, enough for two rows. One call is less than a row, so
             // the picker has to carry the remainder over. The last argument is false for points
             // and true for whole wheel notches.
             for (int i = 0; i < 4; ++i) ViewEvents::scrollWheel(*s.picker, s.picker->convertFromWindow(s.pickerRow(1, 0)), 0, -16, false);
         },
         "Picker [\"Light\"] [\"3 days\"]"},
        {"picker: Down twice turns the column last touched",
         [](ControlsScreen& s) {
             // A click on the chosen row turns nothing, but makes this the column the keys act on.
             // Two presses then go from "1 day" to "3 days".
             click(s.pickerRow(1, 0));
             EXPECT_TRUE(sendKey({Key::Down}));
             EXPECT_TRUE(sendKey({Key::Down}));
         },
         "Picker [\"Light\"] [\"3 days\"]"},
        {"picker: Left then Down turns the column beside",
         [](ControlsScreen& s) {
             // The click aims the keys at the days and Left moves them to the flows, so Down turns
             // "Light" to "Medium" and leaves "1 day" alone.
             click(s.pickerRow(1, 0));
             sendKey({Key::Left});
             sendKey({Key::Down});
         },
         "Picker [\"Medium\"] [\"1 day\"]"},
        {"date picker: a click on the day below", [](ControlsScreen& s) { click(s.dateRow(1, 1)); },
         "DatePicker [\"April\"] [\"3\"] [\"2018\"]", [](const ControlsScreen& s) { EXPECT_EQ(s.dateChanges, 1); }},
        {"date picker: a drag up a row on the months", [](ControlsScreen& s) { drag(s.dateRow(0, 0), 0, -WheelTurn::kRowHeight); },
         "DatePicker [\"May\"] [\"2\"] [\"2018\"]", [](const ControlsScreen& s) { EXPECT_EQ(s.dateChanges, 1); }},
        {"date picker: the wheel on the years",
         [](ControlsScreen& s) { ViewEvents::scrollWheel(*s.date, s.date->convertFromWindow(s.dateRow(2, 0)), 0, 1, true); },
         "DatePicker [\"April\"] [\"2\"] [\"2017\"]"},
        {"date picker: with no touch Up and Down turn the frontmost picker's first wheel",
         [](ControlsScreen&) { EXPECT_TRUE(sendKey({Key::Up})); }, "DatePicker [\"March\"] [\"2\"] [\"2018\"]"},
        {"date picker: the days go round within the month",
         [](ControlsScreen& s) {
             // April ends on the 30th, so one step down goes round to 1 while the month stays
             // April.
             s.date->setDate(testsupport::LocalDate(2018, 4, 30, 9, 0));
             click(s.dateRow(1, 0));
             sendKey({Key::Down});
         },
         "DatePicker [\"April\"] [\"1\"] [\"2018\"]"},
        {"date picker: a month too short for the day ends on its last day",
         [](ControlsScreen& s) {
             // Dragging the months up one row turns January to February. 2018 is no leap year, so
             // the 31st is brought back to the 28th.
             s.date->setDate(testsupport::LocalDate(2018, 1, 31, 9, 0));
             drag(s.dateRow(0, 0), 0, -WheelTurn::kRowHeight);
         },
         "DatePicker [\"February\"] [\"28\"] [\"2018\"]"},
        {"switch: a click flips it", [](ControlsScreen& s) { click(s.toggle->frameInWindow().center()); }, "Switch on"},
        {"switch: its thumb dragged right turns it on",
         [](ControlsScreen& s) { drag({s.toggle->frameInWindow().x + 8, s.toggle->frameInWindow().midY()}, 36, 0); }, "Switch on"},
        {"switch: dragged left it stays off",
         [](ControlsScreen& s) { drag({s.toggle->frameInWindow().maxX() - 8, s.toggle->frameInWindow().midY()}, -36, 0); },
         "Switch off"},
        {"switch: Space flips the one last touched",
         [](ControlsScreen& s) {
             // Three flips: on, off, on. Two ignored Spaces would also leave it on, so the key
             // results are checked as well.
             click(s.toggle->frameInWindow().center());
             EXPECT_TRUE(sendKey({Key::Space}));
             EXPECT_TRUE(sendKey({Key::Space}));
         },
         "Switch on"},
        {"segments: Right chooses the next once touched",
         [](ControlsScreen& s) {
             // Ten points in is the first segment, "Day", which is already chosen; the click is
             // there to give the control the keys.
             click({s.segments->frameInWindow().x + 10, s.segments->frameInWindow().midY()});
             sendKey({Key::Right});
         },
         "SegmentedControl \"Day\" [\"Week\"] \"Month\""},
        {"keypad: typed digits and BackSpace tap its keys",
         [](ControlsScreen&) {
             // The label reads "212" after three digits. "3" has no key and is refused, and
             // BackSpace taps the delete key, which leaves "21".
             EXPECT_TRUE(typeOnKeypad("2"));
             EXPECT_TRUE(typeOnKeypad("1"));
             EXPECT_TRUE(typeOnKeypad("2"));
             EXPECT_FALSE(typeOnKeypad("3"));
             EXPECT_TRUE(sendKey({Key::BackSpace}));
         },
         "Label \"21\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = showControls();
        c.act(*screen);
        EXPECT_NE(driver.dump().find(c.shows), std::string::npos) << c.name << "\n" << driver.dump();
        if (c.check) c.check(*screen);
        // Takes the window down before `screen` goes at the end of the round and its data and
        // counters with it. The next case searches the dump of a screen of its own.
        screen->window->setHidden(true);
    }
}

// A field being edited, its text typed and its caret moved as a desktop entry's.
struct EditCase {
    const char* name;
    // Run in order on a focused field that holds "Anna May" with the caret at its end.
    std::vector<std::function<void(TextField&)>> steps;
    const char* text;
    // A case that leaves this out still checks something: that nothing is selected at the end.
    const char* selected = "";
};

std::function<void(TextField&)> keys(std::vector<KeyStroke> presses) {
    // Copies the strokes, since the parameter is gone by the time the step runs. A failure prints
    // the number of the key that was not taken.
    return [presses](TextField&) {
        for (const KeyStroke& k : presses) EXPECT_TRUE(sendKey(k)) << static_cast<int>(k.key);
    };
}
std::function<void(TextField&)> typing(const char* text) {
    // Keeps the pointer and not the characters, so pass a literal or something that lives as long.
    // The text goes straight to the field; the Escape case expects a field no longer being edited
    // to ignore it.
    return [text](TextField& f) { f.insertText(text); };
}

TEST_F(ControlInputTest, AFieldsCaretAndSelectionMoveAsADesktopEntrys) {
    // The two flags after the key are Shift and then Ctrl, so {Key::Left, false, true} is
    // Ctrl+Left.
    const KeyStroke left{Key::Left}, right{Key::Right}, home{Key::Home}, end{Key::End};
    const KeyStroke shiftLeft{Key::Left, true}, shiftHome{Key::Home, true}, shiftEnd{Key::End, true};
    const KeyStroke wordLeft{Key::Left, false, true}, shiftWordRight{Key::Right, true, true};
    // Positions count from 0 in "Anna May", with the caret starting at 8. Three Lefts reach 5,
    // before "May", so "X" gives "Anna XMay" and BackSpace there removes the space. Two
    // Shift+Lefts select from 8 back to 6; a plain Left then stops at 6 instead of going on to 5,
    // hence "Anna M-ay". In UTF-8 "ë" takes more than one byte, so the case with "Zoë" fails if
    // Left moves by bytes.
    const std::vector<EditCase> cases = {
        {"typing after Left goes in at the caret", {keys({left, left, left}), typing("X")}, "Anna XMay"},
        {"Home then typing goes first", {keys({home}), typing(">")}, ">Anna May"},
        {"Right steps on from Home", {keys({home, right}), typing("-")}, "A-nna May"},
        {"End after Home goes back to the end", {keys({home, end}), typing("!")}, "Anna May!"},
        {"BackSpace at the caret", {keys({left, left, left, {Key::BackSpace}})}, "AnnaMay"},
        {"Delete after the caret", {keys({home, {Key::Delete}})}, "nna May"},
        {"Shift+Left selects backwards, typing replaces it", {keys({shiftLeft, shiftLeft, shiftLeft}), typing("Lou")}, "Anna Lou"},
        {"Shift+Home selects to the start", {keys({left, shiftHome})}, "Anna May", "Anna Ma"},
        {"Shift+End from the start selects all", {keys({home, shiftEnd})}, "Anna May", "Anna May"},
        {"Ctrl+Left goes a word back", {keys({wordLeft}), typing("J. ")}, "Anna J. May"},
        {"Ctrl+Shift+Right selects a word", {keys({home, shiftWordRight}), typing("Eva")}, "Eva May"},
        {"Left collapses a selection to its start", {keys({shiftLeft, shiftLeft, left}), typing("-")}, "Anna M-ay"},
        {"Ctrl+A selects everything, BackSpace empties", {keys({{Key::SelectAll}, {Key::BackSpace}})}, ""},
        {"the caret steps over a whole character",
         {[](TextField& f) { f.setText("Zoë"); }, keys({left}), typing("-")}, "Zo-ë"},
        {"a secure field's caret moves as well",
         {[](TextField& f) { f.setSecureTextEntry(true); }, keys({home}), typing("1")}, "1Anna May"},
        {"Escape puts the keyboard away", {keys({{Key::Escape}}), typing("x")}, "Anna May"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<ViewController>();
        show(root);
        auto field = std::make_shared<TextField>(Rect{20, 100, 300, 36});
        root->view()->addSubview(field);
        ASSERT_TRUE(driver.tap(*field));
        // Typed after the tap, which leaves the caret at the end, where the steps expect to start.
        field->insertText("Anna May");
        for (auto& step : c.steps) step(*field);
        EXPECT_EQ(field->text(), c.text) << c.name;
        EXPECT_EQ(field->selectedText(), c.selected) << c.name;
    }
}

TEST_F(ControlInputTest, APointerPlacesTheCaretAndADragSelects) {
    auto root = std::make_shared<ViewController>();
    show(root);
    auto field = std::make_shared<TextField>(Rect{20, 100, 300, 36});
    root->view()->addSubview(field);
    ASSERT_TRUE(driver.tap(*field));
    field->insertText("Anna May");
    // Where "Anna" ends and where the text ends, in the window.
    const double y = field->frameInWindow().midY();
    // The field's left edge is at 20, and its text is taken to start right there; an inset in the
    // field would shift these points.
    const double afterAnna = 20 + gfx::measureText("Anna", field->font()).width;
    const double afterAll = 20 + gfx::measureText("Anna May", field->font()).width;
    // One point past "Anna" is still nearer to the gap after it than to the next one, so the comma
    // goes in at 4.
    click({afterAnna + 1, y});
    field->insertText(",");
    EXPECT_EQ(field->text(), "Anna, May");
    // Runs from the left edge to the end of "Anna", short of the comma, so the text typed next
    // replaces the name and keeps ", May".
    drag({20, y}, afterAnna - 20, 0);
    EXPECT_EQ(field->selectedText(), "Anna");
    field->insertText("Eva");
    EXPECT_EQ(field->text(), "Eva, May");
    // A press past the text's end puts the caret at the end.
    click({afterAll + 80, y});
    field->insertText(".");
    EXPECT_EQ(field->text(), "Eva, May.");
}

TEST_F(ControlInputTest, ATextViewTypesAndDeletesAtItsCaret) {
    auto root = std::make_shared<ViewController>();
    show(root);
    auto view = std::make_shared<TextView>(Rect{20, 100, 300, 120});
    root->view()->addSubview(view);
    // Starts from attributed text, so the last check can show that typing and deleting keep the
    // attributed and the plain form the same.
    view->setAttributedText(gfx::AttributedString("first line"));
    ASSERT_TRUE(driver.tap(*view));
    EXPECT_TRUE(sendKey({Key::Home}));
    view->insertText("my ");
    EXPECT_TRUE(sendKey({Key::End}));
    // After End the text becomes "my first line", a break, and "second" on the next line.
    view->pressReturn();
    view->insertText("second");
    // Ctrl+Left stops at the start of "second", right behind the break, so BackSpace joins the two
    // lines.
    EXPECT_TRUE(sendKey({Key::Left, false, true}));
    EXPECT_TRUE(sendKey({Key::BackSpace}));
    EXPECT_EQ(view->text(), "my first linesecond");
    EXPECT_EQ(view->attributedText()->text(), view->text());
}

TEST_F(ControlInputTest, ReturnAndEscapeAnswerTheAlertOnTop) {
    struct Clicks : AlertViewDelegate {
        void clickedButtonAtIndex(AlertView&, int index) override { clicked.push_back(index); }
        std::vector<int> clicked;
    };
    struct Case {
        const char* name;
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        Key key;
        std::vector<int> clicked;
    };
    // Cancel, where there is one, has index 0 and the others follow, so "Delete" in the first case
    // would report 2. An empty list expects no click at all.
    const std::vector<Case> cases = {
        {"Return presses the emphasised cancel button, not the last", "Cancel", {"Later", "Delete"}, Key::Return, {0}},
        {"Escape presses the cancel button", "Cancel", {"Delete"}, Key::Escape, {0}},
        {"Return presses a lone cancel button", "OK", {}, Key::Return, {0}},
        {"Escape does nothing without a cancel button", std::nullopt, {"OK"}, Key::Escape, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<ViewController>();
        show(root);
        // A field under the alert takes none of its keys.
        auto field = std::make_shared<TextField>(Rect{20, 100, 300, 36});
        root->view()->addSubview(field);
        // The field must have the focus before the alert goes up. Escape would end its editing, so
        // isEditing() further down shows that the key did not get through.
        ASSERT_TRUE(driver.tap(*field));
        Clicks clicks;
        auto alert = std::make_shared<AlertView>("Delete?", "", &clicks, c.cancel, c.others);
        alert->setAlertViewStyle(AlertViewStyle::Default);
        alert->show();
        driver.runLoop();
        sendKey({c.key});
        driver.runLoop();
        EXPECT_EQ(clicks.clicked, c.clicked) << c.name;
        EXPECT_TRUE(field->isEditing()) << c.name;
        // Escape without a cancel button leaves its alert up. It has to go before `clicks`, which
        // it points to, leaves scope, and before the next case shows its own.
        AlertBox::closeAll();
    }
}

} // namespace
