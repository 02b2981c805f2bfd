// The home screen left open while the day turns, the machine sleeps or the clock is set: its
// countdown follows the clock without being shown again.

#include <functional>

#include <gtest/gtest.h>

#include "model/RegisteredDefaults.h"
#include "platform/foundation/Clock.h"
#include "tests/shell/ShellFixture.h"

using testsupport::LocalDate;

namespace {

// Opens the home screen on 9 March 2021 with one recorded period and checks that its countdown is
// right after time has passed in four ways, without any new appearance. Each case is a complete
// launch of its own on an emptied documents folder.
class HomeFollowsTheClockTest : public shelltest::ShellTest {};

TEST_F(HomeFollowsTheClockTest, TheCountdownFollowsTheClockWhileTheScreenStaysOpen) {
    struct Case {
        const char* what;
        // A function, so that the clock is read when the case runs, after the launch, and not when
        // the table is built.
        std::function<void()> timePasses;
        const char* dayText;
    };
    const Case cases[] = {
        {"the day turns with the loop turning",
         [this] { advance(LocalDate(2021, 3, 10, 0, 0, 30).timeIntervalSince(foundation::Clock::now())); },
         "19 Days Left"},
        {"asleep over two days",
         [this] {
             // The clock jumps first and the loop turns only afterwards, as on waking; advance()
             // is the ordinary passing of time.
             foundation::Clock::advance(2 * 86400);
             runLoop();
         },
         "18 Days Left"},
        {"the wall clock set forward", [this] {
             foundation::Clock::setWall(LocalDate(2021, 3, 14, 9));
             runLoop();
         },
         "15 Days Left"},
        {"the wall clock set back", [this] {
             foundation::Clock::setWall(LocalDate(2021, 3, 8, 9));
             runLoop();
         },
         "21 Days Left"},
    };
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(documents());
        std::filesystem::create_directories(documents());
        foundation::Clock::setWall(LocalDate(2021, 3, 9, 9));
        RegisterDefaultSettings();
        ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
        ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
        for (auto [type, day] : {std::pair{Period::PeriodStart, LocalDate(2021, 3, 1)}, std::pair{Period::PeriodEnd, LocalDate(2021, 3, 5)}}) {
            Period p;
            p.setType(type);
            p.setDate(day);
            ASSERT_TRUE(p.save());
        }
        MNDataStore::resetForTesting();
        launch();
        advance(1);
        ASSERT_NE(home(), nullptr);
        // Twenty days from 9 March is 29 March, so 10, 11, 14 and 8 March give 19, 18, 15 and 21.
        ASSERT_EQ(home()->dayLeftLabel()->text(), "20 Days Left");

        c.timePasses();

        EXPECT_EQ(home()->dayLeftLabel()->text(), c.dayText);
        // The application goes before the store it reads, and both before the next case empties
        // the folder.
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
    }
}

} // namespace
