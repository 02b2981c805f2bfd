// The partner's calendar as a person sees it after a pull: the pulled period marks in the
// month, the line under the grid and the fertile flower under the line. Set
// MENOLIA_SNAPSHOT_DIR to keep the picture.

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "calendar/CalendarViewController.h"
#include "partner/ContactsPullImport.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "views/Skin.h"
#include "tests/calendar/CalendarTestFixture.h"
#include "tests/support/UITest.h"

namespace {

using calendartest::CalendarTest;

using testsupport::near;
using testsupport::rgbText;

class CompanionCalendarSnapshotTest : public CalendarTest {
protected:
    CompanionCalendarSnapshotTest() { MNSkin::reset(); }
    ~CompanionCalendarSnapshotTest() override {
        MNSkin::reset();
        ui::Screen::reset();
    }
    void SetUp() override {
        CalendarTest::SetUp();
        resetCalendarSettings();
    }

    std::shared_ptr<const gfx::Image> picture(const std::string& name) {
        driver_.settle();
        const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
        const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : folder_.path();
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(gfx::snapshotScreen(folder / (name + ".png")));
        return gfx::renderScreen(1);
    }

    ui::Driver driver_;
};

TEST_F(CompanionCalendarSnapshotTest, ThePulledMonthShowsItsPeriodMarksTheLineAndTheFlowerUnderIt) {
    // Two pulled starts 28 days apart, 13 February and 13 March (noon UTC), and a five-day
    // period; today, 26 March, lies in the fertile window before the period due on 10 April.
    const nlohmann::json pull{{"PeriodStartValuesKey", {"1518523200.000000", "1520942400.000000"}},
                              {"PregnancyValuesKey", nullptr},
                              {"PregnancyEnabledKey", false},
                              {"DefaultOvulationKey", 1},
                              {"PeriodLengthKey", 4},
                              {"DefaultCycleKey", 27}};
    ASSERT_EQ(ContactsPullImport::import(pull), ContactsPullImport::Result::Replaced);
    foundation::Clock::setWall(testsupport::LocalDate(2018, 3, 26, 9, 0, 0));

    auto screen = std::make_shared<CalendarViewController>("CompCalendarViewController");
    screen->setIsCompanion(true);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    driver_.settle();

    ASSERT_TRUE(driver_.shows("MARCH 2018"));
    EXPECT_TRUE(driver_.shows("15 Days Until Next Period"));
    EXPECT_TRUE(driver_.shows("Fertile Day"));
    auto img = picture("companion-calendar");
    auto at = [&](ui::Point p) { return img->pixelAt(static_cast<int>(p.x), static_cast<int>(p.y)); };

    // The pulled start's period bar in pink on 13 March.
    const CalendarView& grid = *screen->calendarView();
    const ui::Label* cell = grid.dayLabel(13);
    ASSERT_TRUE(cell);
    std::optional<ui::Rect> bar;
    for (const auto& markView : cell->subviews())
        for (const auto& v : markView->subviews())
            if (!bar && v->accessibilityLabel() == "period") bar = v->convert(v->bounds(), nullptr);
    ASSERT_TRUE(bar);
    const ui::Color pink = at(bar->center());
    EXPECT_TRUE(near(pink, ui::Color::rgb(249, 129, 151), 0.06)) << rgbText(pink);

    // The line sits under the grid, the flower under the line, green.
    const ui::Rect gridOnScreen = grid.convert(grid.bounds(), nullptr);
    const ui::Rect line = screen->periodInfoLabel()->convert(screen->periodInfoLabel()->bounds(), nullptr);
    const ui::Rect flower = screen->flowerImageView()->convert(screen->flowerImageView()->bounds(), nullptr);
    EXPECT_GE(line.y, gridOnScreen.maxY() - 12);
    EXPECT_GE(flower.y, line.maxY() - 1);
    const ui::Color petal = at({flower.center().x, flower.y + 3});
    EXPECT_TRUE(near(petal, ui::Color::rgb(132, 170, 65), 0.1)) << rgbText(petal);
    // The line's text is dark on the light background.
    bool dark = false;
    for (double x = line.x; x < line.maxX() && !dark; x += 1)
        dark = at({x, line.center().y}).red < 0.3;
    EXPECT_TRUE(dark);
}

TEST_F(CompanionCalendarSnapshotTest, InPregnancyModeTheLineCountsToTheBabyWithoutAFlower) {
    const nlohmann::json pull{{"PeriodStartValuesKey", {"1504872000.000000"}},
                              {"PregnancyValuesKey", {"1522670400.000000"}},
                              {"PregnancyEnabledKey", 1},
                              {"DefaultOvulationKey", 1},
                              {"PeriodLengthKey", 3},
                              {"DefaultCycleKey", 27}};
    ASSERT_EQ(ContactsPullImport::import(pull), ContactsPullImport::Result::Replaced);
    // The due date, 2 April, is tomorrow.
    foundation::Clock::setWall(testsupport::LocalDate(2018, 4, 1, 9, 0, 0));
    auto screen = std::make_shared<CalendarViewController>("CompCalendarViewController");
    screen->setIsCompanion(true);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window->makeKeyAndVisible();
    driver_.settle();
    EXPECT_TRUE(driver_.shows("1 Day to Baby"));
    EXPECT_TRUE(screen->fertileView()->isHidden());
    picture("companion-calendar-pregnancy");
}

} // namespace
