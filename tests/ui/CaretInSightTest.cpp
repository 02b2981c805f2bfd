// A text being edited keeps its caret in sight, whatever moves it: typing, the keys of lines,
// a paste, a deletion, the box growing smaller or the keyboard covering it. A caret already in
// sight moves nothing, and the wheel moves the text where the person puts it until the next key.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/KeyInput.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextView.h"
#include "tests/support/CaretInSight.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;
using testsupport::caretInSight;

namespace {

// "line 1\nline 2\n...": `count` short lines.
std::string lines(int count, const std::string& word = "line") {
    std::string text;
    // The break goes before each line but the first, so the text has no trailing newline and a
    // caret at its end sits on the last numbered line. A count of 0 gives an empty string.
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "\n" : "") + word + " " + std::to_string(i);
    return text;
}

// Tests start from editing(), which puts a text view in a window of its own and taps it. press()
// and paste() are static, so the tables' lambdas can call them without capturing the fixture.
class CaretInSightTest : public uitest::UITest {
protected:
    // A text view holding `text`, being edited after a tap (the caret at the text's end).
    std::shared_ptr<TextView> editing(const std::string& text, Rect frame = {10, 80, 300, 150}) {
        auto root = std::make_shared<ViewController>();
        window_ = show(root);
        auto view = std::make_shared<TextView>(frame);
        view->setFont(Font::named("Menlo", 14));
        view->setText(text);
        root->view()->addSubview(view);
        driver.runLoop();
        EXPECT_TRUE(driver.tap(*view));
        EXPECT_TRUE(view->isEditing());
        // Turned once more so that work the tap left on the loop is done before the caller acts or
        // reads an offset.
        driver.runLoop();
        return view;
    }

    static void press(Key key, int times = 1, bool shift = false, bool ctrl = false) {
        // Each press must be taken by someone; a key that nobody handles fails the test even if
        // the caret ends up in sight.
        for (int i = 0; i < times; ++i) EXPECT_TRUE(sendKey({key, shift, ctrl}));
    }

    // As the window hands over a paste: the clipboard's text typed at once.
    static void paste(const std::string& text) {
        View* editing = View::firstResponder();
        // A failed ASSERT leaves this function but not the test that called it, which goes on to
        // its own checks.
        ASSERT_TRUE(editing && editing->textInput());
        editing->textInput()->insertText(text);
    }

    // The window shown last by the test; each call to editing() replaces it.
    std::shared_ptr<Window> window_;
};

struct SightCase {
    const char* name;
    std::string text;
    std::function<void(Driver&, TextView&)> act;
    // Repeats the default of editing(), since the loop passes the frame on explicitly; change both
    // together. Two cases use a box from 300 to 600 instead, which reaches below the keyboard's
    // top at 451.
    Rect frame = {10, 80, 300, 150};
};

TEST_F(CaretInSightTest, TheCaretStaysInSightWhateverMovesIt) {
    const std::vector<SightCase> cases = {
        {"typing line after line past the box's bottom", "",
         [](Driver& d, TextView&) { EXPECT_TRUE(d.type(lines(15))); }},
        {"typing a paragraph that wraps past the bottom", "",
         [](Driver& d, TextView&) {
             // 60 times five characters make 300 with no line break, so nothing but wrapping takes
             // the caret down.
             std::string words;
             for (int i = 0; i < 60; ++i) words += "word ";
             EXPECT_TRUE(d.type(words));
         }},
        {"the tap that starts editing a long text, the caret at its end", lines(30), [](Driver&, TextView&) {}},
        {"Ctrl+Home goes up to the first line", lines(30), [](Driver&, TextView&) { press(Key::Home, 1, false, true); }},
        {"Ctrl+End comes back down to the last line", lines(30),
         [](Driver&, TextView&) {
             press(Key::Home, 1, false, true);
             press(Key::End, 1, false, true);
         }},
        {"Shift+Ctrl+Home selects up to the start", lines(30), [](Driver&, TextView&) { press(Key::Home, 1, true, true); }},
        {"Down across the bottom edge", lines(30),
         [](Driver&, TextView&) {
             press(Key::Home, 1, false, true);
             // Twelve lines of a 14-point font need at least 168 points, more than the box's 150,
             // so the caret has to cross the bottom edge.
             press(Key::Down, 12);
         }},
        {"Up across the top edge", lines(30), [](Driver&, TextView&) { press(Key::Up, 20); }},
        {"Right across the end of the last line shown", lines(30),
         [](Driver&, TextView&) {
             press(Key::Home, 1, false, true);
             press(Key::Right, 100);
         }},
        {"a paste of many lines", "", [](Driver&, TextView&) { paste(lines(40)); }},
        {"a paste of many lines at the start", lines(30),
         [](Driver&, TextView&) {
             press(Key::Home, 1, false, true);
             paste(lines(40, "pasted") + "\n");
         }},
        {"a deletion of the lines selected upwards", lines(30),
         [](Driver&, TextView&) {
             press(Key::Up, 12, true);
             press(Key::BackSpace);
         }},
        {"a deletion that empties a long text", lines(30),
         [](Driver&, TextView&) {
             // The offset belongs to a text of 30 lines; once that is gone, the view has to come
             // back to the top to show the caret.
             press(Key::SelectAll);
             press(Key::BackSpace);
         }},
        {"BackSpace through the line breaks", lines(30, "x"),
         [](Driver& d, TextView&) { EXPECT_TRUE(d.type(std::string(60, '\b'))); }},
        {"the box made lower", lines(30),
         [](Driver&, TextView& view) {
             Rect f = view.frame();
             // The caret is on the last line, near the bottom of the 150-point box, so at 60
             // points it is cut off unless the text scrolls.
             f.height = 60;
             view.setFrame(f);
         }},
        {"the keyboard covering the box's lower part", lines(30), [](Driver&, TextView&) {}, {10, 300, 300, 300}},
        {"typing under the keyboard", "",
         [](Driver& d, TextView&) { EXPECT_TRUE(d.type(lines(12))); },
         {10, 300, 300, 300}},
    };
    for (const SightCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = editing(c.text, c.frame);
        c.act(driver, *view);
        driver.runLoop();
        EXPECT_TRUE(caretInSight(*view)) << c.name;
    }
}

// A box that grows with its text, as a note in a table row does, in a scroll view lower than it.
class GrowingBox : public TextViewDelegate {
public:
    explicit GrowingBox(ScrollView& around) : around_(around) {}
    void didChange(TextView& view) override {
        Rect f = view.frame();
        // Called on each change of the text. The box follows its content but is not let below its
        // first 150 points, and the 300 points added under it leave the outer view room to scroll
        // its bottom edge up clear of the keyboard.
        f.height = std::max(150.0, view.contentSize().height);
        view.setFrame(f);
        around_.setContentSize({around_.bounds().width, f.maxY() + 300});
    }

private:
    ScrollView& around_;
};

TEST_F(CaretInSightTest, ABoxThatGrowsWithItsTextShowsItsCaretInTheScrollViewAroundIt) {
    auto root = std::make_shared<ViewController>();
    window_ = show(root);
    auto around = std::make_shared<ScrollView>(Rect{0, 80, 375, 250});
    around->setContentSize({375, 600});
    root->view()->addSubview(around);
    // In the outer view the box runs from 100 to 250, exactly to the bottom of what is shown, so
    // any growth goes out of sight and the outer view has to scroll.
    auto view = std::make_shared<TextView>(Rect{10, 100, 300, 150});
    view->setFont(Font::named("Menlo", 14));
    GrowingBox growing(*around);
    view->setDelegate(Weak<TextViewDelegate>(&growing));
    around->addSubview(view);
    driver.runLoop();
    ASSERT_TRUE(driver.tap(*view));
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    // The steps build on one another in a single view: 20 lines, then 30 pasted above them make
    // 50, and 25 presses of Up from the end reach the 25th.
    const std::vector<Step> steps = {
        {"typing past the bottom", [this] { EXPECT_TRUE(driver.type(lines(20))); }},
        {"Ctrl+Home", [] { press(Key::Home, 1, false, true); }},
        {"a paste of many lines", [] { paste(lines(30, "pasted") + "\n"); }},
        {"Ctrl+End", [] { press(Key::End, 1, false, true); }},
        {"Up across the top edge", [] { press(Key::Up, 25); }},
    };
    for (const Step& s : steps) {
        s.act();
        driver.runLoop();
        EXPECT_TRUE(caretInSight(*view)) << s.name;
    }
    // `growing` is a local declared after the view and so destroyed before it; the view must let
    // go of it first.
    view->setDelegate({});
}

TEST_F(CaretInSightTest, ABoxLowerThanALineSettlesOnTheTopOfItsCaret) {
    // At 12 points the box can't hold a line of the 14-point font, so the caret's top and bottom
    // can't both be shown.
    auto view = editing("", {10, 80, 300, 12});
    EXPECT_TRUE(driver.type(lines(3)));
    // Every layout finds the caret where the last one put it: the screen comes to rest.
    driver.settle();
    const Rect caret = view->convert(view->caretRect(), nullptr);
    // The top of the caret wins: it lies on the box's top edge, both in window coordinates, with
    // half a point allowed for rounding.
    EXPECT_NEAR(caret.y, view->frameInWindow().y, 0.5);
    EXPECT_TRUE(view->text().ends_with("line 3"));
}

TEST_F(CaretInSightTest, ACaretAlreadyInSightMovesNothing) {
    auto view = editing(lines(30));
    ASSERT_TRUE(caretInSight(*view));
    const Point shown = view->contentOffset();
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"Up", [] { press(Key::Up, 2); }},
        {"Home", [] { press(Key::Home); }},
        {"typing", [this] { EXPECT_TRUE(driver.type("abc")); }},
        {"BackSpace", [this] { EXPECT_TRUE(driver.type("\b")); }},
        {"Down", [] { press(Key::Down); }},
    };
    for (const Step& s : steps) {
        s.act();
        driver.runLoop();
        EXPECT_TRUE(caretInSight(*view)) << s.name;
        EXPECT_EQ(view->contentOffset().y, shown.y) << s.name;
    }
}

TEST_F(CaretInSightTest, TheWheelLeavesTheTextWhereThePersonPutsItUntilTheNextKey) {
    auto view = editing(lines(30));
    ASSERT_TRUE(caretInSight(*view));
    // Up to the top, away from the caret at the end.
    EXPECT_TRUE(driver.scroll(*view, 10000));
    driver.runLoop();
    const Point put = view->contentOffset();
    EXPECT_EQ(put.y, view->minContentOffset().y);
    EXPECT_FALSE(caretInSight(*view));
    // Forces a layout though neither text nor caret has changed; a layout by itself must not undo
    // the person's scrolling.
    view->setNeedsLayout();
    View::layoutAllWindows();
    driver.runLoop();
    EXPECT_EQ(view->contentOffset().y, put.y) << "a layout brought the caret back";

    EXPECT_TRUE(driver.type("x"));
    EXPECT_TRUE(caretInSight(*view));
    EXPECT_TRUE(view->text().ends_with("line 30x"));
}

} // namespace
