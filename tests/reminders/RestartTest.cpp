// Scheduled reminders outlive a restart of the program on the same data folder.
#include "model/SettingKeys.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/reminders/ReminderFixture.h"

namespace remindertest {
namespace {

class RestartTest : public ReminderTest {
protected:
    RestartTest() : file(folder_.path() / "notifications.json") { EXPECT_FALSE(center().setFile(file)); }

    // The program ends after its last turn of the loop and starts again at `at` on the same
    // data folder: the platform, the store and the service come up as they do at launch.
    void restartAt(Date at) {
        runLoop();
        foundation::UserDefaults::standard().synchronize();
        service().resetForTesting();
        MNDataStore::resetForTesting();
        center().reset();
        foundation::RunLoop::main().reset();
        foundation::NotificationCenter::defaultCenter().removeAllObservers();
        foundation::UserDefaults::standard().reset();

        foundation::Clock::useVirtual(at);
        foundation::UserDefaults::standard().setFile(folder_.path() / "defaults.json");
        RegisterDefaultSettings();
        ASSERT_FALSE(center().setFile(file));
        service().start();
        openStore();
    }

    // The window comes to the front: what was missed while closed is shown then.
    void comeToFront() {
        center().setApplicationActive(true);
        runLoop();
    }

    // "body @ when it is delivered next".
    static std::vector<std::string> pendingShown() {
        std::vector<std::string> out;
        for (auto& r : pending()) out.push_back(r.alertBody + " @ " + local(*center().nextDelivery(r.identifier)));
        return out;
    }

    // "body @ the time it was shown for".
    static std::vector<std::string> deliveredShown() {
        std::vector<std::string> out;
        for (auto& d : center().delivered()) out.push_back(d.request.alertBody + " @ " + local(d.fireDate));
        return out;
    }

    const std::filesystem::path file;
};

TEST_F(RestartTest, TwoRemindersArePendingAgainWithTheirFireDates) {
    openStore();
    addStart(2018, 3, 23);
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 3)), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "pill")), MNScheduleAccepted);
    const auto before = pending();
    ASSERT_EQ(before.size(), 2u);
    const auto shownBefore = pendingShown();

    restartAt(LocalDate(2018, 4, 2, 9, 30));

    EXPECT_EQ(pendingShown(), shownBefore);
    const auto after = pending();
    ASSERT_EQ(after.size(), 2u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].fireDate, before[i].fireDate);
        EXPECT_EQ(after[i].identifier, before[i].identifier);
        EXPECT_EQ(after[i].userInfo, before[i].userInfo) << "the service finds its own requests by it";
    }
    EXPECT_TRUE(service().pfoNotificationsEnabled());
    EXPECT_TRUE(service().customNotificationsEnabled());

    // The service goes on with the kept requests: switching one off removes it, not a copy.
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "pill", false)), MNScheduleAccepted);
    EXPECT_EQ(pendingShown(), (std::vector<std::string>{"3 days left to predicted p-start @ 2018-04-17 07:00"}));
}

TEST_F(RestartTest, AReminderThatCameDueWhileNotRunningIsShownOnceAtStart) {
    openStore();
    addStart(2018, 3, 23);
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 3)), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "pill")), MNScheduleAccepted);
    const std::string daily = pendingOfType(1).at(0).alertBody;

    restartAt(LocalDate(2018, 4, 17, 12, 0));
    EXPECT_TRUE(center().delivered().empty()) << "not before the window is in front";
    comeToFront();

    EXPECT_EQ(deliveredShown(), (std::vector<std::string>{daily + " @ 2018-04-17 07:00",
                                                          "3 days left to predicted p-start @ 2018-04-17 07:00"}));
    for (const auto& delivery : center().delivered()) EXPECT_TRUE(delivery.inForeground);
    EXPECT_EQ(pendingShown(), (std::vector<std::string>{daily + " @ 2018-04-18 07:00"}));

    restartAt(LocalDate(2018, 4, 17, 12, 30));
    comeToFront();
    EXPECT_EQ(center().delivered().size(), 2u) << "shown once";
}

// Daily, weekly and monthly reminders and the BBT reminder missed over weeks: each is shown once,
// for the last time it came due, and waits for its next time.
TEST_F(RestartTest, RepeatingRemindersMissedWhileClosedAreShownOnceForTheirLatestTime) {
    openStore();
    addStart(2018, 3, 23);
    foundation::UserDefaults::standard().setBool(TTCModeKey, true);
    foundation::UserDefaults::standard().setBool("BBTTTCMethodKey", true);
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "daily")), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Weekly", "sunday")), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Monthly", "first")), MNScheduleAccepted);
    const NotificationInfo bbt{{ni::Type, 2},     {ni::Key, "bbt"},    {ni::Enabled, true},
                               {ni::StartDay, 6}, {ni::EndDay, -1},   {ni::Time, timeAt(7)}};
    ASSERT_EQ(service().scheduleNotificationWithInfo(bbt), MNScheduleAccepted);
    const std::string bbtBody = pendingOfType(2).at(0).alertBody;

    restartAt(LocalDate(2018, 5, 10, 12, 0)); // a Thursday
    comeToFront();

    EXPECT_EQ(deliveredShown(), (std::vector<std::string>{"Message daily @ 2018-05-10 07:00", bbtBody + " @ 2018-05-10 07:00",
                                                          "Message sunday @ 2018-05-06 07:00",
                                                          "Message first @ 2018-05-01 07:00"}));
    for (const auto& delivery : center().delivered()) EXPECT_TRUE(delivery.inForeground);
    EXPECT_EQ(pendingShown(), (std::vector<std::string>{"Message daily @ 2018-05-11 07:00", bbtBody + " @ 2018-05-11 07:00",
                                                        "Message sunday @ 2018-05-13 07:00",
                                                        "Message first @ 2018-06-01 07:00"}));

    restartAt(LocalDate(2018, 5, 10, 12, 30));
    comeToFront();
    EXPECT_EQ(center().delivered().size(), 4u) << "shown once";
}

// A daily 07:00 reminder and an 08:30 period alert set in New York are at 07:00 and 08:30 on the
// clock of Los Angeles after a start there.
TEST_F(RestartTest, RemindersKeepTheirClockTimeAfterAStartInAnotherZone) {
    openStore();
    addStart(2018, 3, 23);
    NotificationInfo period = pfo("Period", 3);
    period[ni::Time] = timeAt(8, 30);
    ASSERT_EQ(service().scheduleNotificationWithInfo(period), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "pill")), MNScheduleAccepted);

    testsupport::ScopedTimeZone there("America/Los_Angeles");
    restartAt(LocalDate(2018, 4, 2, 9, 30));
    comeToFront();

    EXPECT_TRUE(center().delivered().empty());
    EXPECT_EQ(pendingShown(), (std::vector<std::string>{"Message pill @ 2018-04-03 07:00",
                                                        "3 days left to predicted p-start @ 2018-04-17 08:30"}));
    advance(24 * 3600.0);
    EXPECT_EQ(deliveredShown(), (std::vector<std::string>{"Message pill @ 2018-04-03 07:00"}));
}

} // namespace
} // namespace remindertest
