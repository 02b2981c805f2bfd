// Requests keep their clock time when the zone changes, and follow the wall clock when it is set
// back; what came due while the program was closed is shown once it is in front again.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/notifications/Center.h"
#include "tests/notifications/Requests.h"
#include "tests/support/TestEnvironment.h"

using foundation::Clock;
using foundation::Date;
using namespace notifications;
using testsupport::LocalDate;
using testsupport::requestAt;
using testsupport::wallText;
using testsupport::ScopedTimeZone;
namespace fs = std::filesystem;

namespace {

// What the application is told, with the clock time it was told at.
struct ClockRecorder : Delegate {
    std::vector<std::string> shown; // "occurrence @ clock now"
    unsigned willPresent(const Delivery& delivery) override {
        shown.push_back(wallText(delivery.fireDate) + " @ " + wallText(Clock::now()));
        return kPresentAlert;
    }
};

class ZoneAndClockTest : public testsupport::AppTest {
protected:
    ZoneAndClockTest() : file(folder_.path() / "notifications.json") { center.reset(); }
    ~ZoneAndClockTest() override { center.reset(); }

    // A fresh process on the data folder, in front.
    void start() {
        center.reset();
        foundation::RunLoop::main().reset();
        ASSERT_FALSE(center.setFile(file));
        center.setDelegate(recorder);
        center.setApplicationActive(true);
    }
    // The process ends after its last turn of the loop and starts again.
    void restart() {
        runLoop();
        start();
    }
    // Runs the loop with the virtual clock up to a clock time of the current zone.
    void advanceTo(Date when) { advance(when.timeIntervalSince(Clock::now())); }

    Center& center = Center::shared();
    const fs::path file;
    std::shared_ptr<ClockRecorder> recorder = std::make_shared<ClockRecorder>();
};

} // namespace

// A daily 07:00 reminder and an 08:30 alert set in one zone fire at 07:00 and 08:30 on the clock
// of the zone the device is in, whether it changed while running or before a start.
TEST_F(ZoneAndClockTest, RequestsFireAtTheirClockTimeInTheZoneNowCurrent) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        bool restartThere;
    };
    const Case cases[] = {
        {"New York to Los Angeles while running", "America/New_York", "America/Los_Angeles", false},
        {"New York, started again in Los Angeles", "America/New_York", "America/Los_Angeles", true},
        {"Los Angeles to New York while running", "America/Los_Angeles", "America/New_York", false},
        {"Los Angeles, started again in New York", "America/Los_Angeles", "America/New_York", true},
        {"Tokyo, started again in Berlin", "Asia/Tokyo", "Europe/Berlin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        recorder->shown.clear();
        ScopedTimeZone from(c.from);
        Clock::useVirtual(LocalDate(2018, 4, 2, 1, 0));
        start();
        const auto daily = center.schedule(requestAt(LocalDate(2018, 4, 2, 7, 0), Repeat::Day, "pill"));
        const auto alert = center.schedule(requestAt(LocalDate(2018, 4, 3, 8, 30), Repeat::None, "period"));
        runLoop();

        ScopedTimeZone to(c.to);
        if (c.restartThere) restart();
        EXPECT_EQ(wallText(*center.nextDelivery(daily)), "2018-04-02 07:00");
        EXPECT_EQ(wallText(*center.nextDelivery(alert)), "2018-04-03 08:30");
        EXPECT_EQ(wallText(center.pending().at(0).fireDate), "2018-04-02 07:00");

        advanceTo(LocalDate(2018, 4, 3, 23, 0));
        EXPECT_EQ(recorder->shown, (std::vector<std::string>{"2018-04-02 07:00 @ 2018-04-02 07:00",
                                                             "2018-04-03 07:00 @ 2018-04-03 07:00",
                                                             "2018-04-03 08:30 @ 2018-04-03 08:30"}));

        // Once set, it stays on the new clock after a further start.
        restart();
        EXPECT_EQ(wallText(*center.nextDelivery(daily)), "2018-04-04 07:00");
    }
}

// The clock set forward to the 16th and back to the 15th: the daily 07:00 request falls due on
// the 16th again rather than skipping to the 17th, set back while running or before a start.
TEST_F(ZoneAndClockTest, AWallClockSetBackBringsARepeatingRequestBack) {
    for (const bool restartBetween : {false, true}) {
        SCOPED_TRACE(restartBetween ? "set back before a start" : "set back while running");
        fs::remove(file);
        recorder->shown.clear();
        Clock::useVirtual(LocalDate(2018, 4, 15, 9, 0));
        start();
        const auto daily = center.schedule(requestAt(LocalDate(2018, 4, 2, 7, 0), Repeat::Day, "pill"));
        const auto once = center.schedule(requestAt(LocalDate(2018, 4, 20, 8, 30), Repeat::None, "once"));

        Clock::setWall(LocalDate(2018, 4, 16, 10, 0));
        center.deliverDueNotifications();
        ASSERT_EQ(recorder->shown, (std::vector<std::string>{"2018-04-16 07:00 @ 2018-04-16 10:00"}));
        ASSERT_EQ(wallText(*center.nextDelivery(daily)), "2018-04-17 07:00");

        Clock::setWall(LocalDate(2018, 4, 15, 9, 0));
        if (restartBetween) restart();
        else center.deliverDueNotifications();
        EXPECT_EQ(wallText(*center.nextDelivery(daily)), "2018-04-16 07:00");
        EXPECT_EQ(wallText(*center.nextDelivery(once)), "2018-04-20 08:30");

        advanceTo(LocalDate(2018, 4, 17, 8, 0));
        EXPECT_EQ(recorder->shown, (std::vector<std::string>{"2018-04-16 07:00 @ 2018-04-16 10:00",
                                                             "2018-04-16 07:00 @ 2018-04-16 07:00",
                                                             "2018-04-17 07:00 @ 2018-04-17 07:00"}));
    }
}

// A state file written before requests kept their clock time loads, its due times as written.
TEST_F(ZoneAndClockTest, AnEarlierFileLoads) {
    const Date first = LocalDate(2018, 4, 1, 7, 0);
    const Date due = LocalDate(2018, 4, 3, 7, 0);
    const std::string text = R"({"format": 1, "nextIdentifier": 3, "badge": 0, "delivered": [], "pending": [)"
                             R"({"identifier": 2, "fireDate": )" + std::to_string(first.timeIntervalSince1970()) +
                             R"(, "due": )" + std::to_string(due.timeIntervalSince1970()) +
                             R"(, "repeat": 16, "alertBody": "pill", "sound": "default", "userInfo": {"k": 1}}]})";
    ASSERT_TRUE(foundation::writeFileAtomically(file, text));
    start();
    ASSERT_EQ(center.pending().size(), 1u);
    EXPECT_EQ(center.nextDelivery(2), due);
    advanceTo(LocalDate(2018, 4, 4, 8, 0));
    EXPECT_EQ(recorder->shown, (std::vector<std::string>{"2018-04-03 07:00 @ 2018-04-03 07:00",
                                                         "2018-04-04 07:00 @ 2018-04-04 07:00"}));
}
