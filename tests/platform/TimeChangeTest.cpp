#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TimeChange.h"
#include "tests/support/TestEnvironment.h"

using testsupport::LocalDate;

namespace {

class TimeChangeTest : public testsupport::AppTest {};

// The loop tells of a new day, a clock set and a zone changed at its next turn, once; time that
// passes within the day is no change.
TEST_F(TimeChangeTest, TheLoopTellsOfANewDayAClockSetAndAZoneChangedOnce) {
    struct Case {
        const char* what;
        std::function<void()> move;
        int told;
    };
    const Case cases[] = {
        {"hours pass within the day", [this] { advance(14 * 3600); }, 0},
        {"the loop turns past midnight", [this] { advance(15 * 3600 + 30); }, 1},
        {"asleep past midnight", [this] {
             foundation::Clock::advance(3 * 86400);
             runLoop();
         }, 1},
        {"the wall clock set forward within the day", [this] {
             foundation::Clock::setWall(LocalDate(2018, 4, 2, 11, 0));
             runLoop();
         }, 1},
        {"the wall clock set back", [this] {
             foundation::Clock::setWall(LocalDate(2018, 4, 1, 9, 0));
             runLoop();
         }, 1},
        {"another zone", [this] {
             testsupport::ScopedTimeZone zone("Asia/Tokyo");
             runLoop();
         }, 2}, // and back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        foundation::Clock::useVirtual(LocalDate(2018, 4, 2, 9, 0));
        runLoop();
        int told = 0;
        auto token = foundation::NotificationCenter::defaultCenter().addObserver(
            foundation::SignificantTimeChangeNotification, [&](const foundation::Notification&) { ++told; });

        c.move();
        runLoop();
        runLoop();

        EXPECT_EQ(told, c.told);
    }
}

// A real host sleeps on a clock that stops while the machine sleeps: its loop looks again within
// a minute, and at the next local midnight; the virtual clock needs no look.
TEST_F(TimeChangeTest, ARealHostsLoopLooksAgainWithinAMinute) {
    runLoop();
    EXPECT_EQ(foundation::TimeChanges::nextLook(), std::numeric_limits<double>::infinity());
    foundation::Clock::useReal();
    foundation::TimeChanges::look();
    const double ahead = foundation::TimeChanges::nextLook() - foundation::Clock::bootTime();
    const bool loopWakes = foundation::RunLoop::main().nextDueBootTime() <= foundation::TimeChanges::nextLook();
    foundation::Clock::useVirtual(LocalDate(2018, 4, 2, 9, 0));
    runLoop();
    EXPECT_GT(ahead, 0);
    EXPECT_LE(ahead, 60);
    EXPECT_TRUE(loopWakes);
    EXPECT_EQ(foundation::TimeChanges::nextLook(), std::numeric_limits<double>::infinity());
}

} // namespace
