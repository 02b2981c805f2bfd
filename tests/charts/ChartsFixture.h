#pragma once
// The application launched at a chosen moment, with helpers to record events and notes and to
// show a screen in a navigation controller of its own.

#include <memory>
#include <string>
#include <vector>

#include "model/MNApplicationConfiguration.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/DayKeys.h"
#include "tests/support/PeriodEvents.h"

namespace chartstest {

using testsupport::Key;
inline foundation::Date Day(int y, int m, int d) { return *DateFromDayKey(Key(y, m, d)); }

class ChartsTest : public shelltest::ShellTest {
protected:
    ~ChartsTest() override {
        // The change reaches the running home screen, whose requests must end within this test:
        // left running, the next test's screens wait for them.
        MNApplicationConfiguration::setMode(MNApplicationModeStandard);
        driver.settle();
        ui::Screen::reset();
    }

    void launchAt(int y, int m, int d) {
        foundation::Clock::setWall(testsupport::LocalDate(y, m, d, 9, 0, 0));
        launch();
    }
    static Period add(int type, int y, int m, int d) { return testsupport::addPeriodEvent(type, Key(y, m, d)); }
    static Period start(int y, int m, int d) { return add(Period::PeriodStart, y, m, d); }
    static MNNote2 note(int y, int m, int d, const std::string& remark) {
        MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(Day(y, m, d));
        n.setRemark(remark);
        EXPECT_TRUE(n.save());
        return n;
    }
    // The screen as the root of a navigation controller in a new key window.
    template <class Screen>
    Screen& showInNavigation(std::shared_ptr<Screen> screen) {
        nav_ = std::make_shared<ui::NavigationController>(screen);
        // Opaque, as the application's own bars are: content starts below the bar.
        nav_->navigationBar().setTranslucent(false);
        window_ = show(nav_);
        driver.settle();
        return *screen;
    }
    static std::vector<DayKey> stored(int type) {
        std::vector<DayKey> keys;
        const auto list = type == Period::PeriodStart ? Period::allPeriodStartDates()
                          : type == Period::PeriodEnd ? Period::allPeriodEndDates()
                                                      : Period::allPregnancyEndDates();
        for (const Period& p : list) keys.push_back(p.yyyymmdd());
        return keys;
    }

    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

} // namespace chartstest
