// The partner's read-only calendar of the contacts sync: its bar, the information area under
// the grid and the line about today.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calendar/CalendarViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "views/Skin.h"
#include "tests/calendar/CalendarTestFixture.h"

namespace {

using calendartest::CalendarTest;
using periodtest::Key;

// Shows a companion calendar in a window, moves the clock from day to day and checks what the area
// under the grid says. A test stores its starts or due dates, calls show(), then reads the labels
// through lineOn(), which updates the grid first. Expected texts follow from d, the days from the
// tested day to the next due date. The skin and the screen size outlive a test, so the fixture
// resets the skin on the way in and both on the way out.
class CompanionCalendarTest : public CalendarTest {
protected:
    CompanionCalendarTest() { MNSkin::reset(); }
    ~CompanionCalendarTest() override {
        MNSkin::reset();
        ui::Screen::reset();
    }
    // The base set-up runs first, and the calendar settings are put back after it, so a test
    // changes them from a known state.
    void SetUp() override {
        CalendarTest::SetUp();
        resetCalendarSettings();
    }

    // Builds a new screen, navigation controller and window on every call, so a loop can call it
    // again after changing the zone or a setting. The companion flag is set before the window
    // shows the screen, so the bar and the area under the grid come up in that mode.
    std::shared_ptr<CalendarViewController> show() {
        screen_ = std::make_shared<CalendarViewController>("CompCalendarViewController");
        screen_->setIsCompanion(true);
        nav_ = std::make_shared<ui::NavigationController>(screen_);
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        runLoop();
        return screen_;
    }

    // The line and the fertile view as they stand after the grid's update on that local day
    // and time.
    struct Line {
        // Empty when there is nothing to tell, as with no stored period.
        std::string text;
        std::string fertile; // empty when the fertile view is hidden
        std::string flower;
    };
    // Needs show() before it, since it reads screen_. The run loop is not run here, so the labels
    // must be right as soon as the grid's update() returns. Label and picture of a hidden fertile
    // view are reported as empty, because they may still hold an earlier day's values.
    Line lineOn(int y, int m, int d, int hour, int minute) {
        foundation::Clock::setWall(testsupport::LocalDate(y, m, d, hour, minute, 0));
        screen_->calendarView()->update();
        const bool shown = !screen_->fertileView()->isHidden();
        return {screen_->periodInfoLabel()->text(), shown ? screen_->fertileLabel()->text() : "",
                shown ? screen_->flowerImageName() : ""};
    }

    // The screen, its navigation controller and its window from the last show(), kept so that the
    // tests can read them afterwards.
    std::shared_ptr<CalendarViewController> screen_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(CompanionCalendarTest, TheLineTellsThePeriodDayTheDaysToTheNextPeriodTheFertileDaysAndLateness) {
    // 28-day cycles; the last period starts on 1 March, so the next is due on 29 March. With the
    // 14-day ovulation entry, d = 13 is the ovulation day and d = 14 to 19 are fertile.
    const struct {
        // For March, d = 29 - day: the 10th gives 19, the first fertile day, and the 16th gives
        // 13, ovulation. The 9th (d = 20) and the 17th (d = 12) lie just outside. Past the due
        // date the count turns to lateness, so 1 April is 3 days late.
        int month, day;
        const char* text;
        const char* fertile;
        const char* flower;
    } cases[] = {
        {3, 1, "Period Day 1", "", ""},
        {3, 4, "Period Day 4", "", ""},
        {3, 9, "20 Days Until Next Period", "", ""},
        {3, 10, "19 Days Until Next Period", "Fertile Day", "calendaricon.png"},
        {3, 12, "17 Days Until Next Period", "Fertile Day", "calendaricon.png"},
        {3, 15, "14 Days Until Next Period", "Fertile Day", "calendaricon.png"},
        {3, 16, "13 Days Until Next Period", "Ovulation", "page1_icon.png"},
        {3, 17, "12 Days Until Next Period", "", ""},
        {3, 28, "1 Day Until Next Period", "", ""},
        {3, 29, "0 Days Until Next Period", "", ""},
        {3, 30, "1 Day Late", "", ""},
        {4, 1, "3 Days Late", "", ""},
    };
    // New York moves its clocks on 11 March; Tokyo does not. Early and late in the day.
    for (const char* zone : {"America/New_York", "Asia/Tokyo"}) {
        // The zone is set before the starts are stored and the screen is built, so both belong to
        // it. From 00:30 on 10 March to 00:30 on 29 March New York has 19 days less one hour;
        // dividing the elapsed seconds by whole days would give 18 instead of 19.
        testsupport::ScopedTimeZone inZone(zone);
        // Clears the starts stored in the previous zone's pass.
        resetData();
        start(2018, 1, 4);
        start(2018, 2, 1);
        start(2018, 3, 1);
        setToday(2018, 3, 1);
        show();
        for (const auto& c : cases)
            for (const auto& [hour, minute] : {std::pair{0, 30}, std::pair{23, 30}}) {
                const Line line = lineOn(2018, c.month, c.day, hour, minute);
                const std::string where = std::string(zone) + " " + std::to_string(c.month) + "/" +
                                          std::to_string(c.day) + " " + std::to_string(hour) + "h";
                EXPECT_EQ(line.text, c.text) << where;
                EXPECT_EQ(line.fertile, c.fertile) << where;
                EXPECT_EQ(line.flower, c.flower) << where;
            }
    }
}

TEST_F(CompanionCalendarTest, TheOvulationEntryIsReadThroughTheTableAndAnIndexOutsideItCountsAsFourteenDays) {
    start(2018, 2, 1);
    start(2018, 3, 1);
    show();
    // Index 0 is 13 days: d = 12 is the ovulation day. 45 and -3 have no entry: 14 days.
    const struct {
        long index;
        // With index 0 the fertile days are d = 13 to 18, so the 16th (d = 13) is fertile and the
        // 10th (d = 19) no longer is. With the 14-day fallback the 10th is fertile again and the
        // 16th is ovulation.
        int day; // of March; d = 29 - day
        const char* fertile;
    } cases[] = {{0, 17, "Ovulation"}, {0, 16, "Fertile Day"}, {0, 10, ""},      {45, 16, "Ovulation"},
                 {45, 17, ""},         {-3, 16, "Ovulation"},  {-3, 10, "Fertile Day"}};
    for (const auto& c : cases) {
        // Changed after show(), so the entry has to be read anew on each update.
        defaults().setInteger(DefaultOvulationKey, c.index);
        EXPECT_EQ(lineOn(2018, 3, c.day, 9, 0).fertile, c.fertile) << c.index << " on " << c.day;
    }
}

TEST_F(CompanionCalendarTest, InPregnancyModeTheLineCountsTheDaysToTheNewestDueDate) {
    // An older due date that must be passed over; counting to it would make every case hundreds of
    // days late.
    pregnancy(2017, 6, 1);
    pregnancy(2018, 3, 20);
    defaults().setBool(PregnancyModeEnabledKey, true);
    setToday(2018, 3, 1);
    const struct {
        int day;
        const char* text;
    } cases[] = {{19, "1 Day to Baby"}, {20, "0 Days to Baby"}, {13, "7 Days to Baby"},
                 {21, "1 Day Late"},    {22, "2 Days Late"}};
    for (const char* zone : {"America/New_York", "Asia/Tokyo"}) {
        // The due dates were stored before the zone changed, and 20 March must stay the due day in
        // both zones. The 13th gives 7 days at 00:30 as well as at 23:30.
        testsupport::ScopedTimeZone inZone(zone);
        show();
        for (const auto& c : cases)
            for (int hour : {0, 23}) {
                const Line line = lineOn(2018, 3, c.day, hour, 30);
                EXPECT_EQ(line.text, c.text) << zone << " " << c.day << " " << hour << "h";
                EXPECT_EQ(line.fertile, "") << zone << " " << c.day;
            }
    }
}

TEST_F(CompanionCalendarTest, PregnancyModeWithoutAPregnancyEventLeavesTheLineEmpty) {
    // A period start is present, so an empty line shows that pregnancy mode does not fall back to
    // the period text.
    start(2018, 3, 1);
    defaults().setBool(PregnancyModeEnabledKey, true);
    show();
    const Line line = lineOn(2018, 3, 2, 9, 0);
    EXPECT_EQ(line.text, "");
    EXPECT_EQ(line.fertile, "");
    // Pregnancy mode off again: the period line comes back on the next update.
    defaults().setBool(PregnancyModeEnabledKey, false);
    EXPECT_EQ(lineOn(2018, 3, 2, 9, 0).text, "Period Day 2");
}

TEST_F(CompanionCalendarTest, BeforeAnythingIsPulledTheLineIsEmpty) {
    show();
    const Line line = lineOn(2018, 3, 2, 9, 0);
    EXPECT_EQ(line.text, "");
    EXPECT_EQ(line.fertile, "");
}

TEST_F(CompanionCalendarTest, TheInformationAreaFillsTheSpaceUnderTheGridToFourHundredForty) {
    start(2018, 2, 1);
    start(2018, 3, 1);
    show();
    // March 2018 needs five rows, September six: the area follows the grid. Under six rows the
    // area is too short to centre the line in; it then keeps off the grid.
    for (const auto& [month, day, fertile] : {std::tuple{3, 15, true}, std::tuple{3, 20, false},
                                               std::tuple{9, 3, false}, std::tuple{9, 12, true}}) {
        // The September start is added once, when the first September case comes up. The March
        // cases run before it, so their due date is still reckoned from 1 March.
        if (month == 9 && !Period::periodStartOnDate(periodtest::Day(2018, 9, 1))) start(2018, 9, 1);
        foundation::Clock::setWall(testsupport::LocalDate(2018, month, day, 9, 0, 0));
        // The grid is moved to the clock's month first, since its row count decides the height
        // that the area is measured from.
        screen_->calendarView()->setDate(foundation::Clock::now());
        screen_->calendarView()->update();
        const double grid = screen_->calendarView()->getHeight();
        const ui::Rect info = screen_->infoView()->frame();
        const ui::Rect label = screen_->periodInfoLabel()->frame();
        const std::string where = std::to_string(month) + "/" + std::to_string(day);
        // The area begins one point under the grid and its height makes up the rest: a grid 300
        // high would give y = 301 and height 140.
        EXPECT_DOUBLE_EQ(info.y, grid + 1) << where;
        EXPECT_DOUBLE_EQ(info.height, 440 - grid) << where;
        EXPECT_DOUBLE_EQ(info.x, 0) << where;
        EXPECT_DOUBLE_EQ(info.width, screen_->contentSubview()->bounds().width) << where;
        // Where the label's top lies when it is centred in the area less 65 points. On a fertile
        // day it moves up by 10 more to make room for the flower.
        const double centred = (info.height - 65) / 2 - label.height / 2;
        EXPECT_EQ(!screen_->fertileView()->isHidden(), fertile) << where;
        if (month == 3) {
            EXPECT_DOUBLE_EQ(label.y, fertile ? centred - 10 : centred) << where;
        } else {
            // Makes sure the centred place really is above the highest one allowed, so that the
            // next check tests the limit and not plain centring.
            ASSERT_LT(centred, CalendarViewController::kInfoLineHighest) << where;
            EXPECT_DOUBLE_EQ(label.y, CalendarViewController::kInfoLineHighest) << where;
        }
        if (fertile) {
            const ui::Rect flower = screen_->fertileView()->frame();
            EXPECT_DOUBLE_EQ(flower.y, label.y + label.height) << where;
            // Half a point is allowed for rounding; beyond that the flower would be cut off at the
            // area's lower edge.
            EXPECT_LE(flower.maxY(), info.height + 0.5) << where;
        }
    }
}

TEST_F(CompanionCalendarTest, TheBarHasSettingsAndSyncWhenTheSyncIsOnAndNeitherHomeNorAdd) {
    for (bool syncOn : {false, true}) {
        // Set before show(), so the new screen builds its bar with the option already in place.
        defaults().setBool(SyncOptionKey, syncOn);
        show();
        auto left = screen_->navigationItem().leftBarButtonItem();
        ASSERT_TRUE(left);
        EXPECT_EQ(left->title(), "Settings");
        auto right = screen_->navigationItem().rightBarButtonItem();
        // With the sync off there may be no right button at all, which counts as an empty title.
        EXPECT_EQ(right ? right->title() : "", syncOn ? "Sync" : "") << syncOn;
        EXPECT_EQ(screen_->title(), "Calendar");
        EXPECT_FALSE(screen_->navigationItem().titleView());
        // No summary and no list: the area under the grid is the line's.
        EXPECT_FALSE(screen_->notesSummaryView());
        ASSERT_TRUE(screen_->progressIndi());
        // The progress view hangs in the navigation bar, so its frame below is in the bar's
        // coordinates.
        EXPECT_EQ(screen_->progressIndi()->superview(), &nav_->navigationBar());
        EXPECT_DOUBLE_EQ(screen_->progressIndi()->frame().x, 240);
        EXPECT_DOUBLE_EQ(screen_->progressIndi()->frame().y, 12);
        EXPECT_FALSE(screen_->progressIndi()->isAnimating());
    }
}

} // namespace
