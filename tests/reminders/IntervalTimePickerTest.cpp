// The interval and time panel: what its wheels show for given values, what a movement
// reports, and where it sits.
#include <vector>

#include "model/DateFunctions.h"
#include "reminders/MNIntervalTimePickerView.h"
#include "tests/reminders/ReminderScreenFixture.h"

namespace remindertest {
namespace {

// Writes down what the panel reports, in order, as short texts such as "week 5 7:55", so a test
// can compare the whole conversation at once and notice a callback too many. The callbacks return
// true, and with this delegate the panel takes over the new value; with FinishOnly, which leaves
// the selection callbacks to the base class, it keeps the old one.
struct Heard : MNIntervalTimePickerViewDelegate {
    std::vector<std::string> calls;
    bool intervalTimePickerViewDidSelectDayOfWeek(MNIntervalTimePickerView&, int day, foundation::Date time) override {
        return note("week", day, time);
    }
    bool intervalTimePickerViewDidSelectDayOfMonth(MNIntervalTimePickerView&, int day, foundation::Date time) override {
        return note("month", day, time);
    }
    bool intervalTimePickerViewDidSelectDayInterval(MNIntervalTimePickerView&, int day, foundation::Date time) override {
        return note("interval", day, time);
    }
    void intervalTimePickerViewDidFinish(MNIntervalTimePickerView&) override { calls.push_back("finish"); }
    // Hours are on the 24-hour clock and numbers are not padded, so noon reads "12:0". Seconds are
    // left out.
    bool note(const std::string& what, int day, foundation::Date time) {
        int h, m, s;
        DateGetHourMinuteSecond(time, &h, &m, &s);
        calls.push_back(what + " " + std::to_string(day) + " " + std::to_string(h) + ":" + std::to_string(m));
        return true;
    }
};

// Hears only "Done".
struct FinishOnly : MNIntervalTimePickerViewDelegate {
    int finished = 0;
    void intervalTimePickerViewDidFinish(MNIntervalTimePickerView&) override { ++finished; }
};

class IntervalTimePickerTest : public ReminderScreenTest {
protected:
    // The base class comes first, as it prepares the navigation used here. The empty controller
    // only lends its view for the panels to sit in.
    void SetUp() override {
        ReminderScreenTest::SetUp();
        show(std::make_shared<ui::ViewController>());
    }
    ui::View& host() { return *nav_->topViewController()->view(); }
    static foundation::Date at(int h, int m) { return *DateFromHourMinuteSecond(h, m, 0); }
    // Reads the wheels from left to right: day, hour, minute, AM or PM. It takes the row titles a
    // person would see, not the values the panel stores.
    static std::vector<std::string> shown(MNIntervalTimePickerView& panel) {
        std::vector<std::string> texts;
        for (int c = 0; c < 4; ++c) texts.push_back(panel.pickerView().titleForRow(panel.pickerView().selectedRow(c), c));
        return texts;
    }
};

TEST_F(IntervalTimePickerTest, WheelsShowTheDayAndTheTimeHandedIn) {
    using Make = std::shared_ptr<MNIntervalTimePickerView> (*)(int, foundation::Date,
                                                               ui::Weak<MNIntervalTimePickerViewDelegate>);
    struct Case {
        Make make;
        int day, hour, minute;
        // Minutes go down to a step of five, so 58 and 59 show 55 and the hour never has to move.
        // Hour 0 shows as 12 AM and 23 as 11 PM. Days out of range are brought inside: -1 becomes
        // Sunday, day 0 becomes Day 1, and intervals stay within 2 to 90.
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {MNIntervalTimePickerView::withDayOfWeek, 3, 7, 58, {"Wednesday", "7", "55", "AM"}},
        {MNIntervalTimePickerView::withDayOfWeek, 7, 0, 30, {"Sunday", "12", "30", "AM"}},
        {MNIntervalTimePickerView::withDayOfWeek, -1, 12, 30, {"Sunday", "12", "30", "PM"}},
        {MNIntervalTimePickerView::withDayOfMonth, 0, 23, 5, {"Day 1", "11", "05", "PM"}},
        {MNIntervalTimePickerView::withDayOfMonth, 31, 13, 0, {"Day 31", "1", "00", "PM"}},
        {MNIntervalTimePickerView::withDayInterval, 1, 7, 0, {"Every 2 Days", "7", "00", "AM"}},
        {MNIntervalTimePickerView::withDayInterval, 95, 7, 0, {"Every 90 Days", "7", "00", "AM"}},
        {MNIntervalTimePickerView::withDayInterval, 3, 11, 59, {"Every 3 Days", "11", "55", "AM"}},
    };
    for (const auto& c : cases) {
        auto panel = c.make(c.day, at(c.hour, c.minute), nullptr);
        panel->showInView(host());
        driver.settle();
        EXPECT_EQ(shown(*panel), c.expected) << c.day << " " << c.hour << ":" << c.minute;
        // The next case puts its panel into the same host view, so this one is taken out first.
        panel->removeFromSuperview();
    }
}

TEST_F(IntervalTimePickerTest, AMovementReportsTheDayWithTheWholeTime) {
    struct Case {
        int column;
        const char* row;
        const char* reported;
    };
    // Each case moves one wheel of a fresh weekly panel on Wednesday at 07:58.
    const Case cases[] = {
        {0, "Friday", "week 5 7:55"},   // the minute is the one shown, not the one handed in
        {2, "20", "week 3 7:20"},       // the day stays
        {1, "12", "week 3 0:55"},       // 12 AM is midnight
        {3, "PM", "week 3 19:55"},
    };
    for (const auto& c : cases) {
        // Declared before the panel, and so destroyed after it: the panel is handed the address of
        // this local object.
        Heard heard;
        // A new panel for each case, so a wheel moved earlier cannot change the day or time
        // reported here.
        auto panel = MNIntervalTimePickerView::withDayOfWeek(3, at(7, 58), &heard);
        panel->showInView(host());
        driver.settle();
        ASSERT_TRUE(driver.pick(c.column, c.row)) << c.row;
        EXPECT_EQ(heard.calls, std::vector<std::string>{c.reported}) << c.row;
        panel->removeFromSuperview();
    }

    // 12 with PM is noon; the other modes report through their own callbacks.
    Heard heard;
    auto monthly = MNIntervalTimePickerView::withDayOfMonth(15, at(0, 0), &heard);
    monthly->showInView(host());
    driver.settle();
    ASSERT_TRUE(driver.pick(3, "PM"));
    // The monthly panel is still up at this point. Both share one delegate, so the list below also
    // shows that each mode used its own callback, and in which order.
    auto every = MNIntervalTimePickerView::withDayInterval(2, at(9, 0), &heard);
    every->showInView(host());
    driver.settle();
    ASSERT_TRUE(driver.pick(0, "Every 3 Days"));
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"month 15 12:0", "interval 3 9:0"}));
    EXPECT_EQ(every->dayInterval(), 3);
}

TEST_F(IntervalTimePickerTest, DoneAloneOnlyFinishesAndASilentDelegateLeavesTheValues) {
    Heard heard;
    auto panel = MNIntervalTimePickerView::withDayOfWeek(2, at(8, 0), &heard);
    panel->showInView(host());
    driver.settle();
    ASSERT_TRUE(driver.tap("Done"));
    // Wheels that were not moved report nothing: Done sends the finish and does not repeat the day
    // or time.
    EXPECT_EQ(heard.calls, std::vector<std::string>{"finish"});
    // The panel leaves its parent view only after this delay, so the clock has to pass it before
    // the check.
    advance(MNSlideUpPanel::kRemovalDelay);
    EXPECT_EQ(panel->superview(), nullptr) << "hidden after Done";

    FinishOnly quiet;
    auto other = MNIntervalTimePickerView::withDayOfWeek(2, at(8, 0), &quiet);
    other->showInView(host());
    driver.settle();
    ASSERT_TRUE(driver.pick(0, "Saturday"));
    // The wheel was moved to Saturday, yet the panel still holds Tuesday, since no selection
    // callback accepted the change. The time is checked the same way, with 8:00 folded into 800.
    EXPECT_EQ(other->dayOfWeek(), 2);
    int h, m, s;
    DateGetHourMinuteSecond(other->time(), &h, &m, &s);
    EXPECT_EQ(h * 100 + m, 800);
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ(quiet.finished, 1);
}

TEST_F(IntervalTimePickerTest, SitsAboveTheBottomInsetWithItsBarAndWheels) {
    auto panel = MNIntervalTimePickerView::withDayOfWeek(0, at(7, 0), nullptr);
    panel->showInView(host(), 34);
    driver.settle();
    const ui::Rect f = panel->frame();
    // 261 for the bar and wheels plus the inset of 34. The panel itself reaches the bottom edge of
    // the host, and the inset is blank space inside it, which is why the wheels must end by 261.
    EXPECT_EQ(f.height, 295);
    EXPECT_EQ(f.width, host().frame().width);
    EXPECT_EQ(f.y + f.height, host().frame().height);
    const ui::Rect wheels = panel->pickerView().frame();
    EXPECT_EQ(wheels.y, 45);
    EXPECT_LE(wheels.y + wheels.height, 261) << "the wheels end above the inset";
    const ui::Rect done = panel->doneButton().frame();
    // Starting 63 from the right edge with a width of 55 leaves a margin of 8.
    EXPECT_EQ(done.x, f.width - 63);
    EXPECT_EQ(done.width, 55);
    std::vector<double> widths;
    for (int c = 0; c < 4; ++c) widths.push_back(*panel->widthForComponent(panel->pickerView(), c));
    EXPECT_EQ(widths, (std::vector<double>{160, 40, 40, 60}));
}

} // namespace
} // namespace remindertest
