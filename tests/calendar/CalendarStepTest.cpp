// The month grid's steps between months, its selection across updates, and touches that must
// change nothing.

#include <gtest/gtest.h>

#include "calendar/CalendarView.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/calendar/CalendarTestFixture.h"
#include "tests/support/DayKeys.h"

namespace {

using calendartest::CalendarTest;
using periodtest::Day;
using testsupport::LocalDate;

// Records what the grid tells its delegate.
class GridListener : public CalendarViewDelegate {
public:
    std::vector<foundation::Date> selected;
    int updates = 0;
    int monthYearChoices = 0;
    void calendarViewDidSelectForDate(CalendarView&, foundation::Date date) override { selected.push_back(date); }
    void calendarViewDidUpdate(CalendarView&) override { ++updates; }
    void calendarViewDidSelectMonthYear(CalendarView&) override { ++monthYearChoices; }
};

class CalendarStepTest : public CalendarTest {
protected:
    // The grid on a plain screen of its own window, showing the month of `date`, its month
    // buttons not yet taking touches.
    CalendarView& showGrid(foundation::Date date, int firstWeekday = 1) {
        host_ = std::make_shared<ui::ViewController>();
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(host_);
        window_->makeKeyAndVisible();
        grid_ = std::make_shared<CalendarView>(ui::Rect{0, 20, 320, 0});
        grid_->setFirstWeekdayOverride(firstWeekday);
        grid_->setDelegate(&listener_);
        host_->view()->addSubview(grid_);
        grid_->setDate(date);
        grid_->update();
        return *grid_;
    }
    int selectedDay() const {
        const ui::Label* label = grid_->selectedView();
        return label ? static_cast<int>(label->tag() - CalendarView::kDayTagBase) : 0;
    }
    ui::Point inWindow(ui::Point p) const { return grid_->convertToWindow(p); }

    GridListener listener_;
    std::shared_ptr<ui::ViewController> host_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<CalendarView> grid_;
    ui::Driver driver_;
};

TEST_F(CalendarStepTest, NextThenPreviousEndsOnTheFirstAndTheDelegateHearsOnTheNextTurn) {
    CalendarView& grid = showGrid(Day(2018, 4, 2));
    EXPECT_EQ(selectedDay(), 2);
    advance(CalendarView::kButtonDelay);

    grid.nextMonth();
    // Nothing is rebuilt or told until the loop turns.
    EXPECT_TRUE(listener_.selected.empty());
    runLoop();
    EXPECT_EQ(grid.month(), 5);
    EXPECT_EQ(grid.titleLabel()->text(), "MAY 2018");
    EXPECT_EQ(selectedDay(), 1);
    ASSERT_EQ(listener_.selected.size(), 1u);
    EXPECT_EQ(listener_.selected.back(), LocalDate(2018, 5, 1));

    advance(CalendarView::kButtonDelay);
    grid.prevMonth();
    runLoop();
    EXPECT_EQ(grid.month(), 4);
    EXPECT_EQ(selectedDay(), 1) << "not today's 2nd";
    EXPECT_EQ(grid.date(), LocalDate(2018, 4, 1));
    ASSERT_EQ(listener_.selected.size(), 2u);
    EXPECT_EQ(listener_.selected.back(), LocalDate(2018, 4, 1));

    // Across the year's end both ways.
    grid.setDate(Day(2018, 12, 20));
    grid.update();
    advance(CalendarView::kButtonDelay);
    grid.nextMonth();
    runLoop();
    EXPECT_EQ(grid.year(), 2019);
    EXPECT_EQ(grid.month(), 1);
    advance(CalendarView::kButtonDelay);
    grid.prevMonth();
    runLoop();
    EXPECT_EQ(grid.date(), LocalDate(2018, 12, 1));
}

TEST_F(CalendarStepTest, AnUpdateWithoutAMonthChangeKeepsTheSelectedDay) {
    CalendarView& grid = showGrid(Day(2018, 4, 2));
    advance(CalendarView::kButtonDelay);
    ASSERT_TRUE(driver_.tap("Apr 15, 2018"));
    EXPECT_EQ(selectedDay(), 15);
    ASSERT_FALSE(listener_.selected.empty());
    EXPECT_EQ(listener_.selected.back(), LocalDate(2018, 4, 15));
    const int updatesBefore = listener_.updates;
    grid.update();
    EXPECT_EQ(listener_.updates, updatesBefore + 1);
    EXPECT_EQ(selectedDay(), 15);
    EXPECT_EQ(grid.date(), LocalDate(2018, 4, 15));
    EXPECT_EQ(grid.month(), 4);
}

TEST_F(CalendarStepTest, TouchesOffTheDaysAndOnButtonsNotYetEnabledChangeNothing) {
    // Monday first: 1 April 2018 is a Sunday, so the first row starts with six empty cells.
    CalendarView& grid = showGrid(Day(2018, 4, 2), 2);
    const foundation::Date before = grid.date();
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(grid.month(), 4) << what;
        EXPECT_EQ(grid.year(), 2018) << what;
        EXPECT_EQ(selectedDay(), 2) << what;
        EXPECT_EQ(grid.date(), before) << what;
        EXPECT_TRUE(listener_.selected.empty()) << what;
    };
    // The month buttons before their delay has passed: hidden and deaf.
    EXPECT_TRUE(grid.nextButton()->isHidden());
    ASSERT_TRUE(driver_.tapAt(inWindow({300, 30})));
    ASSERT_TRUE(driver_.tapAt(inWindow({15, 30})));
    unchanged("month buttons before they are enabled");
    // An empty cell before the 1st, and the weekday row.
    ASSERT_TRUE(driver_.tapAt(inWindow({grid.columnLefts()[2] + 10.0, CalendarView::kHeaderHeight + 10})));
    ASSERT_TRUE(driver_.tapAt(inWindow({grid.columnLefts()[0] + 10.0, 58})));
    unchanged("an empty cell and the weekday row");
    // The title asks the delegate for a month chooser and changes nothing in the grid.
    ASSERT_TRUE(driver_.tapAt(inWindow({160, 30})));
    EXPECT_EQ(listener_.monthYearChoices, 1);
    unchanged("the title");
    // Once enabled, the same place steps.
    advance(CalendarView::kButtonDelay);
    EXPECT_FALSE(grid.nextButton()->isHidden());
    ASSERT_TRUE(driver_.tapAt(inWindow({300, 30})));
    EXPECT_EQ(grid.month(), 5);
}

TEST_F(CalendarStepTest, SteppingToAMonthWhoseFirstMidnightIsSkippedSelectsOneOClock) {
    testsupport::ScopedTimeZone zone("America/Asuncion");
    foundation::Clock::setWall(LocalDate(2017, 9, 20, 9, 0, 0));
    CalendarView& grid = showGrid(LocalDate(2017, 9, 20, 9, 0, 0));
    advance(CalendarView::kButtonDelay);
    grid.nextMonth();
    runLoop();
    EXPECT_EQ(grid.month(), 10);
    EXPECT_EQ(selectedDay(), 1);
    EXPECT_EQ(grid.date(), LocalDate(2017, 10, 1, 1, 0, 0));
    ASSERT_EQ(listener_.selected.size(), 1u);
    EXPECT_EQ(listener_.selected.back(), LocalDate(2017, 10, 1, 1, 0, 0));
    // That day's label still names it.
    EXPECT_EQ(grid.dayLabel(1)->accessibilityLabel(), "Oct 1, 2017");
}

// A day the zone skipped when it moved across the date line keeps its cell, drawn as skipped: a
// touch on it selects nothing and tells nothing, so nothing can be entered for another day.
TEST_F(CalendarStepTest, ADayTheZoneSkippedIsDrawnSkippedAndOpensNothing) {
    for (const testsupport::SkippedDay& c : testsupport::kSkippedDays) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.skipped));
        testsupport::ScopedTimeZone zone(c.zone);
        foundation::Clock::setWall(LocalDate(c.year, c.month, 10, 9, 0, 0));
        CalendarView& grid = showGrid(LocalDate(c.year, c.month, 10, 9, 0, 0));
        runLoop();
        listener_.selected.clear();
        ui::Label* skipped = grid.dayLabel(c.skipped);
        ASSERT_NE(skipped, nullptr);
        ui::Label* before = grid.dayLabel(c.skipped - 1);
        EXPECT_EQ(skipped->accessibilityLabel(), "Skipped in this time zone");
        ASSERT_TRUE(skipped->attributedText());
        EXPECT_TRUE(skipped->attributedText()->attributesAt(0).strikethrough.value_or(false));
        EXPECT_NE(skipped->accessibilityLabel(), before->accessibilityLabel());

        ASSERT_TRUE(driver_.tapAt(inWindow(skipped->frame().center())));
        runLoop();
        EXPECT_EQ(selectedDay(), 10) << "the skipped day took the selection";
        EXPECT_TRUE(listener_.selected.empty());
        EXPECT_EQ(grid.date(), LocalDate(c.year, c.month, 10, 0, 0, 0));

        // The day before is still its own day.
        ASSERT_TRUE(driver_.tapAt(inWindow(before->frame().center())));
        runLoop();
        EXPECT_EQ(selectedDay(), c.skipped - 1);
        ASSERT_EQ(listener_.selected.size(), 1u);
        EXPECT_EQ(DayKeyFromDate(listener_.selected.back()), c.year * 10000 + c.month * 100 + c.skipped - 1);
    }
}

} // namespace
