// Requests that reach the running program after their time: the loop's timers run on the boot
// clock, which neither a wall clock set forward nor a look at the clock moves.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/notifications/Center.h"
#include "tests/notifications/Requests.h"
#include "tests/support/TestEnvironment.h"

using foundation::Clock;
using foundation::Date;
using testsupport::LocalDate;
using testsupport::requestAt;
using testsupport::wallText;

namespace {

// How the time passes from 2018-04-02 09:00 to `to`, as the running program meets it.
enum class Passage {
    LoopTurning, // the virtual clock advanced with the loop running
    Asleep,      // wall and boot clock moved on together, the loop turned at the wake
    WallSet,     // the wall clock set forward, the boot clock as it was
};

void pass(Passage how, Date to) {
    auto& loop = foundation::RunLoop::main();
    const double seconds = to.timeIntervalSince(Clock::now());
    switch (how) {
    case Passage::LoopTurning: loop.advance(seconds); break;
    case Passage::Asleep: Clock::advance(seconds); break;
    case Passage::WallSet: Clock::setWall(to); break;
    }
    loop.runUntilIdle();
}

class LateDeliveryTest : public testsupport::AppTest {
protected:
    LateDeliveryTest() { center.reset(); }
    ~LateDeliveryTest() override { center.reset(); }

    // "body @ the time it was for" of what was delivered since `from`.
    std::vector<std::string> shownSince(std::size_t from) const {
        std::vector<std::string> out;
        auto all = center.delivered();
        for (std::size_t i = from; i < all.size(); ++i)
            out.push_back(all[i].request.alertBody + " @ " + wallText(all[i].fireDate) +
                          (all[i].inForeground ? "" : " (away)"));
        return out;
    }

    notifications::Center& center = notifications::Center::shared();
};

// The centre hears of every way the clock moves, by itself: nobody calls it after the move.
TEST_F(LateDeliveryTest, ARequestIsDeliveredHoweverTheClockPassedItsTime) {
    struct Case {
        const char* what;
        Passage how;
        Date to;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"the loop turning", Passage::LoopTurning, LocalDate(2018, 4, 2, 10, 30), {"ten @ 2018-04-02 10:00"}},
        {"asleep over it", Passage::Asleep, LocalDate(2018, 4, 5, 12, 0), {"ten @ 2018-04-02 10:00"}},
        {"the wall clock set forward over it", Passage::WallSet, LocalDate(2018, 4, 5, 12, 0), {"ten @ 2018-04-02 10:00"}},
        {"the wall clock set forward short of it", Passage::WallSet, LocalDate(2018, 4, 2, 9, 59), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        center.reset();
        Clock::useVirtual(LocalDate(2018, 4, 2, 9, 0));
        center.setApplicationActive(true);
        center.schedule(requestAt(LocalDate(2018, 4, 2, 10, 0), notifications::Repeat::None, "ten"));

        pass(c.how, c.to);

        EXPECT_EQ(shownSince(0), c.shown);
    }
}

// With someone to review them, requests shown a minute or more after their time wait for the
// review, in front or not; those on time, and one scheduled after its time, do not.
TEST_F(LateDeliveryTest, ALateRequestWaitsForTheReviewWhileOneOnTimeDoesNot) {
    struct Case {
        const char* what;
        Passage how;
        Date to;
        bool inFront;
        std::vector<std::string> shown;
        std::vector<std::string> reviewed; // what the review found missed
    };
    const Case cases[] = {
        {"on time", Passage::LoopTurning, LocalDate(2018, 4, 3, 9, 0), true,
         {"ten @ 2018-04-02 10:00", "daily @ 2018-04-03 07:00", "passed @ 2018-04-01 07:00"}, {}},
        {"late by less than a minute", Passage::Asleep, LocalDate(2018, 4, 2, 10, 0, 59), true,
         {"ten @ 2018-04-02 10:00", "passed @ 2018-04-01 07:00"}, {}},
        {"late by minutes", Passage::Asleep, LocalDate(2018, 4, 2, 10, 5), true,
         {"passed @ 2018-04-01 07:00", "late: ten @ 2018-04-02 10:00"}, {"ten"}},
        {"several late by days, the wall clock set", Passage::WallSet, LocalDate(2018, 4, 5, 12, 0), true,
         {"passed @ 2018-04-01 07:00", "late: daily @ 2018-04-05 07:00", "late: ten @ 2018-04-02 10:00"},
         {"daily", "ten"}},
        {"late by days in the background", Passage::Asleep, LocalDate(2018, 4, 5, 12, 0), false,
         {"passed @ 2018-04-01 07:00 (away)", "late: daily @ 2018-04-05 07:00 (away)",
          "late: ten @ 2018-04-02 10:00 (away)"},
         {"daily", "ten"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        center.reset();
        Clock::useVirtual(LocalDate(2018, 4, 2, 9, 0));
        center.setApplicationActive(c.inFront);
        std::vector<std::string> reviewed;
        center.setMissedReviewer([&] {
            for (const auto& missed : center.missed()) {
                reviewed.push_back(missed.request.alertBody);
                EXPECT_TRUE(center.setMissedText(missed.request.identifier, "late: " + missed.request.alertBody));
            }
            center.holdMissed(false);
        });
        center.schedule(requestAt(LocalDate(2018, 4, 2, 10, 0), notifications::Repeat::None, "ten"));
        center.schedule(requestAt(LocalDate(2018, 4, 2, 7, 0), notifications::Repeat::Day, "daily"));
        // Handed over after its time: shown at once, as it is.
        center.schedule(requestAt(LocalDate(2018, 4, 1, 7, 0), notifications::Repeat::None, "passed"));
        foundation::RunLoop::main().runUntilIdle();

        pass(c.how, c.to);

        auto shown = shownSince(0);
        std::sort(shown.begin(), shown.end());
        auto expected = c.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        std::sort(reviewed.begin(), reviewed.end());
        EXPECT_EQ(reviewed, c.reviewed);
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(shownSince(0).size(), c.shown.size()) << "shown once";
    }
}

// Without anyone to review them, late requests are shown as they are, at once.
TEST_F(LateDeliveryTest, WithoutAReviewerALateRequestIsShownAsItIs) {
    center.setApplicationActive(true);
    center.schedule(requestAt(LocalDate(2018, 4, 2, 10, 0), notifications::Repeat::None, "ten"));
    pass(Passage::Asleep, LocalDate(2018, 4, 4, 12, 0));
    EXPECT_EQ(shownSince(0), (std::vector<std::string>{"ten @ 2018-04-02 10:00"}));
}

} // namespace
