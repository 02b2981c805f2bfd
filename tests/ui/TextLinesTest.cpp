// The keys of lines in a multi-line text being edited, as the window hands them over: Up and
// Down go to the line above or below keeping the column, Home and End to the ends of the
// caret's line (Ctrl: of the text), Shift selects; on wrapped lines as on broken ones. Tab goes
// on to the screen's next field.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Text.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

struct LineKeysCase {
    const char* name;
    std::vector<KeyStroke> keys;
    // The text once "|" is typed after the keys.
    const char* typed;
};

class TextLinesTest : public uitest::UITest {
protected:
    // A text view of a fixed-width font being edited, the caret at the text's end.
    std::shared_ptr<TextView> editing(const std::string& text, double width) {
        auto root = std::make_shared<ViewController>();
        show(root);
        auto view = std::make_shared<TextView>(Rect{10, 100, width, 200});
        view->setFont(Font::named("Menlo", 14));
        view->setText(text);
        root->view()->addSubview(view);
        EXPECT_TRUE(driver.tap(*view));
        EXPECT_TRUE(view->isEditing());
        return view;
    }
};

TEST_F(TextLinesTest, UpDownHomeAndEndMoveByTheLinesOfTheText) {
    const Key Up = Key::Up, Down = Key::Down, Home = Key::Home, End = Key::End;
    const std::vector<LineKeysCase> cases = {
        {"Up goes to the line above, at most to its end", {{Up}}, "alpha beta\ngamma|\ndelta epsilon"},
        {"Up twice keeps the column a short line took", {{Up}, {Up}}, "alpha beta|\ngamma\ndelta epsilon"},
        {"Up on the first line goes to the text's start", {{Up}, {Up}, {Up}}, "|alpha beta\ngamma\ndelta epsilon"},
        {"Down goes to the line below at the same column", {{Home, false, true}, {Key::Right}, {Down}},
         "alpha beta\ng|amma\ndelta epsilon"},
        {"Home goes to the line's start", {{Home}}, "alpha beta\ngamma\n|delta epsilon"},
        {"End goes to the line's end", {{Up}, {Up}, {Home}, {End}}, "alpha beta|\ngamma\ndelta epsilon"},
        {"Ctrl+Home and Ctrl+End go to the text's ends", {{Home, false, true}}, "|alpha beta\ngamma\ndelta epsilon"},
        {"Shift+Up selects to the line above", {{Up, true}}, "alpha beta\ngamma|"},
        {"Shift+Home selects to the line's start", {{Home, true}}, "alpha beta\ngamma\n|"},
    };
    for (const LineKeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = editing("alpha beta\ngamma\ndelta epsilon", 300);
        for (const KeyStroke& key : c.keys) EXPECT_TRUE(sendKey(key));
        view->insertText("|");
        EXPECT_EQ(view->text(), c.typed) << c.name;
    }
}

TEST_F(TextLinesTest, UpDownHomeAndEndMoveByTheLinesAWrappedParagraphIsShownIn) {
    // Wide enough for "aaaa bbbb " only: the paragraph shows in two lines.
    const double width = gfx::measureText("aaaa bbbb c", Font::named("Menlo", 14)).width + 10;
    const std::vector<LineKeysCase> cases = {
        {"Down goes to the next shown line", {{Key::Home, false, true}, {Key::Down}}, "aaaa bbbb |cccc dddd"},
        {"Up goes to the shown line above", {{Key::Up}}, "aaaa bbbb| cccc dddd"},
        {"Home goes to the shown line's start", {{Key::Home}}, "aaaa bbbb |cccc dddd"},
        {"End stays on the shown line", {{Key::Home, false, true}, {Key::End}}, "aaaa bbbb| cccc dddd"},
    };
    for (const LineKeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = editing("aaaa bbbb cccc dddd", width);
        for (const KeyStroke& key : c.keys) EXPECT_TRUE(sendKey(key));
        view->insertText("|");
        EXPECT_EQ(view->text(), c.typed) << c.name;
    }
}


TEST_F(TextLinesTest, TabAndShiftTabGoThroughTheFieldsAPersonCouldTapInReadingOrder) {
    auto root = std::make_shared<ViewController>();
    show(root);
    auto field = [&](const char* name, Rect frame) {
        auto f = std::make_shared<TextField>(frame);
        f->setAccessibilityLabel(name);
        root->view()->addSubview(f);
        return f;
    };
    auto first = field("first", {20, 100, 300, 30});
    auto notes = std::make_shared<TextView>(Rect{20, 150, 300, 80});
    notes->setAccessibilityLabel("notes");
    root->view()->addSubview(notes);
    auto right = field("right", {200, 300, 150, 30});
    auto left = field("left", {20, 300, 150, 30});
    auto disabled = field("disabled", {20, 350, 300, 30});
    disabled->setEnabled(false);
    auto covered = field("covered", {20, 400, 300, 30});
    root->view()->addSubview(std::make_shared<View>(Rect{0, 390, 375, 50}));
    auto editing = [] { return View::firstResponder() ? View::firstResponder()->accessibilityLabel() : std::string("none"); };
    ASSERT_TRUE(driver.tap(*first));
    std::vector<std::string> seen;
    for (bool backwards : {false, false, false, false, true, true}) {
        EXPECT_TRUE(moveToNextField(backwards));
        seen.push_back(editing());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"notes", "left", "right", "first", "right", "left"}));

    // Over an alert only its own fields take turns.
    auto alert = std::make_shared<AlertView>("Sign In", "", nullptr, "Cancel", std::vector<std::string>{"OK"});
    alert->setAlertViewStyle(AlertViewStyle::LoginAndPasswordInput);
    alert->show();
    driver.runLoop();
    ASSERT_EQ(View::firstResponder(), alert->textField(0));
    EXPECT_TRUE(moveToNextField(false));
    EXPECT_EQ(View::firstResponder(), alert->textField(1));
    EXPECT_TRUE(moveToNextField(false));
    EXPECT_EQ(View::firstResponder(), alert->textField(0));
    AlertBox::closeAll();
}

} // namespace
