// Scheduled reminders outlive a restart of the program on the same data folder.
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

    // "body @ when it is delivered next".
    static std::vector<std::string> pendingShown() {
        std::vector<std::string> out;
        for (auto& r : pending()) out.push_back(r.alertBody + " @ " + local(*center().nextDelivery(r.identifier)));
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

    ASSERT_EQ(center().delivered().size(), 1u);
    EXPECT_EQ(center().delivered()[0].request.alertBody, "3 days left to predicted p-start");
    EXPECT_EQ(local(center().delivered()[0].fireDate), "2018-04-17 07:00");
    EXPECT_EQ(pendingShown(), (std::vector<std::string>{daily + " @ 2018-04-18 07:00"}));

    restartAt(LocalDate(2018, 4, 17, 12, 30));
    EXPECT_EQ(center().delivered().size(), 1u) << "shown once";
}

} // namespace
} // namespace remindertest
