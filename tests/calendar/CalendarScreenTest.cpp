// The calendar page and the legend screen as a person sees them: the driver shows them, and the
// checks read the picture's pixels where each mark belongs. Set MENOLIA_SNAPSHOT_DIR to keep
// the pictures.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "calendar/CalendarViewController.h"
#include "calendar/LegendsViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Script.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "model/MNDataStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "model/SettingKeys.h"
#include "model/MNModelNotifications.h"
#include "model/MNOvulation.h"
#include "views/AboutViewController.h"
#include "views/Skin.h"
#include "tests/calendar/CalendarTestFixture.h"
#include "tests/support/UITest.h"

namespace {

using calendartest::CalendarTest;

using testsupport::near;
using testsupport::rgbText;

class CalendarScreenTest : public CalendarTest {
protected:
    CalendarScreenTest() { MNSkin::reset(); }
    ~CalendarScreenTest() override {
        MNSkin::reset();
        ui::Screen::reset();
    }

    std::shared_ptr<ui::NavigationController> showInNavigation(std::shared_ptr<ui::ViewController> root) {
        auto nav = std::make_shared<ui::NavigationController>(std::move(root));
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(nav);
        window_->makeKeyAndVisible();
        driver_.settle();
        return nav;
    }

    // The stored periods taken in, and the calendar opened on them.
    std::shared_ptr<CalendarViewController> openCalendar() {
        MNDataStore::defaultStore().updateData();
        runLoop();
        auto screen = std::make_shared<CalendarViewController>();
        showInNavigation(screen);
        return screen;
    }

    // Writes the screen's picture into MENOLIA_SNAPSHOT_DIR (or the test's folder) and returns it
    // at scale 1, points being pixels.
    std::shared_ptr<const gfx::Image> picture(const std::string& name) {
        driver_.settle();
        const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
        const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : folder_.path();
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(gfx::snapshotScreen(folder / (name + ".png")));
        return gfx::renderScreen(1);
    }

    std::shared_ptr<ui::Window> window_;
    ui::Driver driver_;
};

// The first mark of a day's cell with that accessibility label, in window points.
std::optional<ui::Rect> markOnScreen(const CalendarView& grid, int day, const std::string& label) {
    const ui::Label* cell = grid.dayLabel(day);
    if (!cell) return std::nullopt;
    for (const auto& markView : cell->subviews())
        for (const auto& v : markView->subviews())
            if (v->accessibilityLabel() == label) return v->convert(v->bounds(), nullptr);
    return std::nullopt;
}

TEST_F(CalendarScreenTest, ThePageShowsTodayTheBarsTheDotAndTheGridWhereTheyBelong) {
    // Regular 28-day cycles; the last period runs 26 to 30 March, so the next is projected for
    // 23 April with its fertile window earlier in the month. Today is 2 April.
    start(2017, 12, 31);
    end(2018, 1, 4);
    start(2018, 1, 28);
    end(2018, 2, 1);
    start(2018, 2, 25);
    end(2018, 3, 1);
    start(2018, 3, 26);
    end(2018, 3, 30);
    auto screen = openCalendar();
    const CalendarView& grid = *screen->calendarView();
    ASSERT_EQ(grid.month(), 4);
    ASSERT_TRUE(driver_.shows("APRIL 2018"));

    const std::string dump = driver_.dump();
    EXPECT_NE(dump.find("projected period"), std::string::npos) << dump;
    EXPECT_NE(dump.find("fertile"), std::string::npos) << dump;

    int projectedDay = 0, fertileDay = 0;
    for (int d = 1; d <= 30 && (!projectedDay || !fertileDay); ++d) {
        if (!projectedDay && markOnScreen(grid, d, "projected period")) projectedDay = d;
        if (!fertileDay && markOnScreen(grid, d, "fertile")) fertileDay = d;
    }
    ASSERT_NE(projectedDay, 0);
    ASSERT_NE(fertileDay, 0);

    // The month buttons take touches after their delay; another day selected leaves today's
    // shade in view.
    driver_.wait(1);
    ASSERT_TRUE(driver_.tap("Apr 5, 2018"));
    ASSERT_EQ(grid.selectedView(), grid.dayLabel(5));
    auto img = picture("grid-april");
    const double scale = 1;
    auto at = [&](ui::Point p) { return img->pixelAt(static_cast<int>(p.x * scale), static_cast<int>(p.y * scale)); };

    // Today's cell is shaded white 205 (below its number, where no mark lies).
    const ui::Rect today = grid.todayView()->convert(grid.todayView()->bounds(), nullptr);
    const ui::Color shade = at({today.x + 6, today.maxY() - 4});
    EXPECT_TRUE(near(shade, ui::Color::white(205.0 / 255.0))) << rgbText(shade);

    const ui::Rect projected = *markOnScreen(grid, projectedDay, "projected period");
    const ui::Color grey = at(projected.center());
    EXPECT_TRUE(near(grey, ui::Color::rgb(158, 155, 155))) << rgbText(grey);
    const ui::Rect dot = *markOnScreen(grid, fertileDay, "fertile");
    const ui::Color green = at(dot.center());
    EXPECT_TRUE(near(green, ui::Color::rgb(132, 170, 65), 0.05)) << rgbText(green);

    // A grid line: the left edge of the second column, in a row below today's.
    const ui::Rect gridOnScreen = grid.convert(grid.bounds(), nullptr);
    const double lineX = gridOnScreen.x + grid.columnLefts()[1];
    const double lineY = gridOnScreen.y + CalendarView::kHeaderHeight + 3 * grid.cellHeight() - 4;
    const ui::Color line = at({lineX, lineY});
    EXPECT_LT(line.red, 0.9) << rgbText(line);
    EXPECT_TRUE(near(line, ui::Color::white(0.8), 0.08)) << rgbText(line);
    // Inside a cell, off every mark, the grid's own background.
    const ui::Color inside = at({lineX + 4, lineY});
    EXPECT_TRUE(near(inside, ui::Color::white(247.0 / 255.0))) << rgbText(inside);

    // March: the recorded period in pink.
    ASSERT_TRUE(driver_.tap("<"));
    driver_.wait(1);
    ASSERT_EQ(grid.month(), 3);
    const auto recorded = markOnScreen(grid, 28, "period");
    ASSERT_TRUE(recorded);
    img = picture("grid-march");
    const ui::Color pink = at(recorded->center());
    EXPECT_TRUE(near(pink, ui::Color::rgb(249, 129, 151))) << rgbText(pink);
}

// The TTC service's answer stored while the calendar is open marks its ovulation at once, as the
// service tells every screen that shows one.
TEST_F(CalendarScreenTest, AnOvulationWorkedOutWhileTheCalendarIsOpenShowsAtOnce) {
    start(2018, 2, 25);
    end(2018, 3, 1);
    start(2018, 3, 26);
    end(2018, 3, 30);
    defaults().setBool(TTCModeKey, true);
    auto screen = openCalendar();
    ASSERT_TRUE(driver_.shows("APRIL 2018"));
    ASSERT_EQ(driver_.dump().find("ttcovulation.png"), std::string::npos) << "no answer yet";

    MNOvulation row;
    row.setCycle(20180326);
    row.setOvMaster(20180408);
    ASSERT_TRUE(row.save());
    foundation::NotificationCenter::defaultCenter().post(MNOvulationsChangedNotification);
    driver_.settle();
    const std::string dump = driver_.dump();
    EXPECT_NE(dump.find("ttcovulation.png"), std::string::npos) << dump;
    defaults().removeObjectForKey(TTCModeKey);
}

// The runner reaches a day wherever a finger does, through the same hit-testing: today's shaded
// cell, a plain day, a day with a period mark; a day under something that takes the touch itself
// is refused.
TEST_F(CalendarScreenTest, TheRunnerTapsTheDaysAFingerReachesAndNoneUnderACover) {
    start(2018, 3, 28);
    end(2018, 4, 1);
    auto screen = openCalendar();
    const CalendarView& grid = *screen->calendarView();
    ASSERT_TRUE(driver_.shows("APRIL 2018"));
    ASSERT_EQ(grid.actualTodayDay(), 2);
    ASSERT_TRUE(markOnScreen(grid, 1, "period")) << driver_.dump();
    // Over the 10th, a plain view of the screen's own (a dimming layer): the touch goes to the
    // screen, not to the grid. Over the 12th, a button.
    auto cover = [&](int day, std::shared_ptr<ui::View> view) {
        const ui::Label* cell = grid.dayLabel(day);
        view->setFrame(cell->convert(cell->bounds(), screen->view().get()));
        screen->view()->addSubview(view);
    };
    cover(10, std::make_shared<ui::View>());
    cover(12, std::make_shared<ui::Button>());
    struct Case {
        const char* day;
        int selected; // the day selected after the tap; 0: refused
    };
    const Case cases[] = {
        {"Apr 2, 2018", 2},  // today
        {"Apr 5, 2018", 5},  // a plain day
        {"Apr 1, 2018", 1},  // a period day
        {"Apr 10, 2018", 0}, // under the screen's own view
        {"Apr 12, 2018", 0}, // under a button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        std::ostringstream out, err;
        ui::ScriptRunner runner(driver_, out, err);
        // Another day first, so the tap must move the selection (a tap on the selected day would
        // open its notes).
        if (grid.selectedView() != grid.dayLabel(20)) {
            ASSERT_TRUE(driver_.tap("Apr 20, 2018"));
        }
        driver_.settle();
        const int status = runner.run(std::string("tap \"") + c.day + "\"");
        driver_.settle();
        if (c.selected) {
            EXPECT_EQ(status, 0) << err.str();
            EXPECT_EQ(grid.selectedView(), grid.dayLabel(c.selected));
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_NE(err.str().find("Label is covered by"), std::string::npos) << err.str();
            EXPECT_EQ(grid.selectedView(), grid.dayLabel(20));
        }
    }
}

// Left open over midnight, or with the clock set, the grid marks the new today.
TEST_F(CalendarScreenTest, TodaysMarkFollowsTheClockWhileTheCalendarStaysOpen) {
    for (const auto& c : kClockTurns) {
        SCOPED_TRACE(c.what);
        foundation::Clock::setWall(testsupport::LocalDate(2018, 4, 15, 9));
        runLoop();
        auto screen = std::make_shared<CalendarViewController>();
        showInNavigation(screen);
        ASSERT_TRUE(driver_.shows("APRIL 2018"));
        ASSERT_EQ(screen->calendarView()->actualTodayDay(), 15);
        turnClock(c, 2018, 4, 15);
        driver_.settle();
        EXPECT_EQ(screen->calendarView()->actualTodayDay(), 15 + c.days);
        EXPECT_TRUE(driver_.shows("APRIL 2018")) << "the month shown stays";
    }
}

TEST_F(CalendarScreenTest, TheLegendNamesEveryMarkAndEndsFiftyPointsBelowTheDisclaimer) {
    auto calendar = std::make_shared<CalendarViewController>();
    auto nav = showInNavigation(calendar);
    calendar->loadLegends();
    driver_.settle();
    auto* legend = dynamic_cast<LegendsViewController*>(driver_.visibleViewController());
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(driver_.shows("Legend"));

    ASSERT_EQ(legend->legendLabels().size(), 14u);
    for (const char* text : {"Period (Light Flow)", "Period (Medium/Default Flow)", "Period (Heavy Flow)",
                             "Future Period", "Possible Period Day", "Estimated Fertile Window*",
                             "Estimated Ovulation*", "App Calculated Ovulation", "Intimate", "Spotting", "Note Added"})
        EXPECT_TRUE(driver_.shows(text)) << text;
    // At this width the instructions keep their size.
    EXPECT_EQ(legend->periodHeavyInstructionsLabel()->font().pointSize(), 11);
    EXPECT_EQ(legend->spottingInstructionsLabel()->font().pointSize(), 11);

    // The disclaimer: the second paragraph, and only it, in the italic face.
    const auto& text = legend->disclaimerLabel()->attributedText();
    ASSERT_TRUE(text);
    const auto second = text->find("**The only fail-safe method");
    ASSERT_TRUE(second);
    EXPECT_TRUE(text->attributesAt(second->location + 5).font->isItalic());
    EXPECT_FALSE(text->attributesAt(5).font->isItalic());
    const ui::Rect d = legend->disclaimerLabel()->frame();
    EXPECT_GT(d.height, 100);
    EXPECT_DOUBLE_EQ(legend->scrollView()->contentSize().height, d.maxY() + 50);

    auto img = picture("grid-legend");
    // The heavy-flow sample bar in its red, at the third row.
    const ui::Rect top = legend->scrollView()->convert(legend->scrollView()->bounds(), nullptr);
    const ui::Color heavy = img->pixelAt(static_cast<int>(15 + 18), static_cast<int>(top.y + 76 + 10));
    EXPECT_TRUE(near(heavy, ui::Color::rgb(213, 2, 36))) << rgbText(heavy);

    // The disclaimer can be scrolled to in full.
    ASSERT_TRUE(driver_.scroll(*legend->scrollView(), -2000));
    EXPECT_NEAR(legend->scrollView()->contentOffset().y,
                legend->scrollView()->contentSize().height - legend->scrollView()->bounds().height, 1);
    picture("grid-legend-end");
}

// The legend's "i": the About text, presented on its own, starts below the bar and has a way back.
TEST_F(CalendarScreenTest, TheAboutScreenStartsBelowItsBarAndLeadsBack) {
    auto calendar = std::make_shared<CalendarViewController>();
    showInNavigation(calendar);
    for (int visit = 0; visit < 2; ++visit) { // the screen is kept between visits
        SCOPED_TRACE(visit);
        ASSERT_TRUE(driver_.tap("About"));
        auto* about = dynamic_cast<AboutViewController*>(driver_.visibleViewController());
        ASSERT_NE(about, nullptr);
        const ui::Rect text = about->aboutTextView()->convert(about->aboutTextView()->bounds(), nullptr);
        EXPECT_GE(text.y, about->navigationController()->navigationBar().frameInWindow().maxY()) << "under the bar";
        EXPECT_EQ(driver_.layoutFlaws(), std::vector<std::string>{});
        ASSERT_TRUE(driver_.tap("Done"));
        EXPECT_EQ(driver_.visibleViewController(), calendar.get());
    }
}

TEST_F(CalendarScreenTest, AFlowInstructionNeedingMoreThanFortyEightPointsIsSetInNinePoints) {
    // A narrow screen wraps the instructions into many lines.
    ui::Screen::setSize({140, 480});
    auto legend = std::make_shared<LegendsViewController>();
    showInNavigation(legend);
    EXPECT_EQ(legend->periodHeavyInstructionsLabel()->font().pointSize(), 9);
    EXPECT_EQ(legend->spottingInstructionsLabel()->font().pointSize(), 9);
    EXPECT_EQ(legend->intimateInstructionsLabel()->font().pointSize(), 7);
}

} // namespace
