// The service's start and stop, its observers, the on-resume adjustments and the TTC switches.
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "fertility/MNTtcUpdater.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNModelNotifications.h"
#include "model/MNOvulation.h"
#include "model/SettingKeys.h"
#include "reminders/MNRemoteNotificationHandler.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/reminders/ReminderFixture.h"
#include "tests/support/TestEnvironment.h"

namespace remindertest {
namespace {

// Drives the shared notification service the way the app does: reminders are stored, the service
// is started, and then a model notification is posted or a setting changes. The tests then look at
// two things, the requests pending in the notification center and the enabled state of the stored
// records. The two can differ, as a reminder can stay on with nothing pending. Tests clear the
// pending requests between the setup and the step they check, so that what they find was scheduled
// by that step.
class ServiceLifeTest : public ReminderTest {
protected:
    void SetUp() override { openStore(); }
    // The service is one shared object, so a start made by one test would otherwise carry over
    // into the next.
    ~ServiceLifeTest() override { service().resetForTesting(); }

    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
    static void post(const char* name, nlohmann::json userInfo = nullptr) {
        foundation::NotificationCenter::defaultCenter().post(name, std::move(userInfo));
    }
    static void setTTCMode(bool on) { defaults().setBool(TTCModeKey, on); }
    static void switchMethod(const char* key, bool on) { defaults().setBool(key, on); }

    // Stores an info as it is, scheduling nothing.
    static void keep(const NotificationInfo& info) {
        ASSERT_TRUE(service().recordNotificationWithTypeWithNotificationInfo(info));
    }
    static NotificationInfo on(NotificationInfo info) {
        info[ni::Enabled] = true;
        return info;
    }
    // One of each cycle-bound kind, stored on with nothing pending.
    void storeEveryTTCKind() {
        // The methods have to be on in the settings: a stored reminder whose method is off is
        // passed over when the TTC reminders are rescheduled, as cm is in TTCModeSwitches.
        switchMethod("BBTTTCMethodKey", true);
        switchMethod("OPKTTCMethodKey", true);
        // The last two arguments are the first and the last cycle day; -1 stands for the last day
        // of the cycle and -2 for until ovulation is confirmed.
        keep(method("bbt", 6, -1));
        keep(method("opk", 6, -2));
        keep(on(service().defaultNotificationInfoForFertilityMedicine()));
        keep(on(service().defaultNotificationInfoForPregnancyTest()));
        keep(on(service().defaultNotificationInfoForIntimacy()));
        center().cancelAll();
    }
    static std::vector<std::int64_t> pendingTypes() {
        std::set<std::int64_t> types;
        for (auto& r : pending()) types.insert(ni::integer(r.userInfo, ni::Type, -1));
        return {types.begin(), types.end()};
    }
    // Names what is pending, once per reminder however many requests it has: type 0 gives the key
    // and the days before, as in "Period1", type 2 the method's id, as in "bbt", and the others
    // the bare type, where 3 is the pregnancy test, 4 fertility medicine and 5 intimacy. The set
    // also sorts by character code, so expected lists must put digits first, then capitals, then
    // small letters.
    static std::vector<std::string> pendingKeys() {
        std::set<std::string> keys;
        for (auto& r : pending()) {
            const std::int64_t type = ni::integer(r.userInfo, ni::Type, -1);
            keys.insert(type == 0 ? ni::string(r.userInfo, ni::Key) + std::to_string(ni::integer(r.userInfo, ni::DaysBefore))
                        : type == 2 ? ni::string(r.userInfo, ni::Key)
                                    : std::to_string(type));
        }
        return {keys.begin(), keys.end()};
    }
};

TEST_F(ServiceLifeTest, AdjustsOnceTheStoreIsReadyAndOncePerStart) {
    keep(everyXDays("s", 3, LocalDate(2018, 4, 1), 2));
    center().cancelAll();
    // SetUp() left the store open; set back to opening, it makes start() put its adjustments off
    // until the ready notification.
    store().setStatus(DataStoreStatusOpening);

    service().start();
    EXPECT_TRUE(service().started());
    EXPECT_FALSE(service().hasMadeOnResumeAdjustments());
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount(MNCurrentCycleChangedNotification), 1u);

    post(MNDataStoreStatusChangedNotification, {{"status", 0}});
    EXPECT_TRUE(pending().empty());
    store().setStatus(DataStoreStatusReady);
    post(MNDataStoreStatusChangedNotification, {{"status", 1}});
    EXPECT_EQ(pendingTimes(pending()), (std::vector<std::string>{"2018-04-04 08:00", "2018-04-07 08:00"}));

    // Another database opened: nothing until the next stop and start.
    center().cancelAll();
    post(MNDataStoreStatusChangedNotification, {{"status", 1}});
    service().start();
    EXPECT_TRUE(pending().empty());

    service().stop();
    EXPECT_FALSE(service().started());
    EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount(MNCurrentCycleChangedNotification), 0u);
    service().start();
    // The store is ready by now, so start() makes the adjustments itself, with no status
    // notification to wait for.
    EXPECT_TRUE(service().hasMadeOnResumeAdjustments());
    EXPECT_EQ(pending().size(), 2u);
}

TEST_F(ServiceLifeTest, CompanionModeObservesNothing) {
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    addStart(2018, 3, 23);
    keep(pfo("Period", 2));
    keep(everyXDays("s", 3, LocalDate(2018, 4, 1), 2));
    center().cancelAll();

    service().start();
    EXPECT_TRUE(service().started());
    EXPECT_FALSE(service().hasMadeOnResumeAdjustments());
    for (const char* name : {MNDataStoreStatusChangedNotification, MNCurrentCycleChangedNotification,
                             MNNextCycleChangedNotification, MNDefaultCycleSettingChangedNotification}) {
        post(name, {{"status", 1}});
    }
    EXPECT_TRUE(pending().empty());
    // Called directly, its operations still work.
    service().reschedulePFONotifications();
    EXPECT_EQ(pending().size(), 1u);
}

TEST_F(ServiceLifeTest, NewPeriodStartOutsideTTCModeOnlySwitchesThePregnancyTestOff) {
    addStart(2018, 3, 26);
    setTTCMode(false);
    storeEveryTTCKind();
    service().start();
    // start() makes its on-resume adjustments, which can schedule requests; left in place, they
    // would be mistaken for the effect of the post.
    center().cancelAll();

    post(MNCurrentCycleChangedNotification);
    EXPECT_TRUE(pending().empty());
    EXPECT_FALSE(service().pregnancyTestNotificationEnabled());
    EXPECT_TRUE(service().fertilityMedicineNotificationEnabled());
    EXPECT_TRUE(service().intimacyNotificationEnabled());
    EXPECT_EQ(MNNotification::notificationWithType(3, "")->count(), 0);
}

TEST_F(ServiceLifeTest, NewPeriodStartInTTCModeReschedulesTheCycleBoundReminders) {
    addStart(2018, 3, 26);
    setTTCMode(true);
    storeEveryTTCKind();
    keep(method("ai", 0, 0)); // one-time: not bound to the cycle
    service().start();
    center().cancelAll();

    post(MNCurrentCycleChangedNotification);
    // Of the five cycle-bound reminders, 3 has just been switched off by the new period, and 5 is
    // not rescheduled by this notification; it follows changes of the next period and of the
    // ovulation, as the next test shows.
    EXPECT_EQ(pendingKeys(), (std::vector<std::string>{"4", "bbt", "opk"}));
    EXPECT_FALSE(service().pregnancyTestNotificationEnabled());
}

TEST_F(ServiceLifeTest, EachModelChangeReschedulesItsReminders) {
    addStart(2018, 4, 1); // next period 29 April, ovulation 15 April
    setTTCMode(true);
    storeEveryTTCKind();
    for (const char* key : {"Period", "Fertility", "Ovulation"}) keep(pfo(key, 1));
    service().start();

    // One notification and the reminders it must bring back. bbt and 4 appear in no row, as they
    // follow the start of the current cycle, and opk is found in the row for changed ovulations
    // alone. The last row expects nothing: that notification leaves the reminders as they are.
    struct Case {
        const char* notification;
        std::vector<std::string> rescheduled;
    } cases[] = {
        {MNNextCycleChangedNotification, {"5", "Fertility1", "Ovulation1", "Period1"}},
        {MNDefaultCycleSettingChangedNotification, {"5", "Fertility1", "Ovulation1", "Period1"}},
        {MNManualOvulationChangedNotification, {"3", "5", "Fertility1", "Ovulation1"}},
        {MNDefaultOvulationSettingChangedNotification, {"3", "5", "Fertility1", "Ovulation1"}},
        {MNOvulationsChangedNotification, {"3", "5", "Fertility1", "Ovulation1", "opk"}},
        {MNCycleChangedNotification, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification);
        center().cancelAll();
        post(c.notification);
        EXPECT_EQ(pendingKeys(), c.rescheduled);
    }

    // Outside TTC mode only the period, fertility and ovulation reminders follow.
    setTTCMode(false);
    center().cancelAll();
    post(MNOvulationsChangedNotification);
    EXPECT_EQ(pendingKeys(), (std::vector<std::string>{"Fertility1", "Ovulation1"}));
}

TEST_F(ServiceLifeTest, SwitchingAMethodOffSwitchesItsReminderOff) {
    addStart(2018, 3, 26);
    setTTCMode(true);
    storeEveryTTCKind();
    service().start();
    service().rescheduleTTCNotifications();
    ASSERT_EQ(pendingKeys(), (std::vector<std::string>{"3", "4", "5", "bbt", "opk"}));

    // The setting for bbt still says on here; the id and the state in the notification are what
    // switch the reminder off.
    post(MNTTCMethodStateChangedNotification, {{"id", "bbt"}, {"on", false}});
    EXPECT_EQ(pendingKeys(), (std::vector<std::string>{"3", "4", "5", "opk"}));
    EXPECT_FALSE(service().notificationEnabledForTTCMethodWithID("bbt"));
    EXPECT_TRUE(MNNotification::notificationWithType(2, "bbt").has_value());

    post(MNTTCMethodStateChangedNotification, {{"id", "bbt"}, {"on", true}});
    // The switch works one way: a method turned on again leaves its reminder off.
    EXPECT_FALSE(service().notificationEnabledForTTCMethodWithID("bbt"));
}

TEST_F(ServiceLifeTest, TTCModeSwitches) {
    addStart(2018, 4, 1);
    storeEveryTTCKind();
    switchMethod("CMTTCMethodKey", false);
    keep(method("cm", 6, -1)); // its method is switched off
    setTTCMode(false);
    service().rescheduleTTCNotifications();
    EXPECT_TRUE(pending().empty());

    setTTCMode(true);
    service().rescheduleTTCNotifications();
    EXPECT_EQ(pendingKeys(), (std::vector<std::string>{"3", "4", "5", "bbt", "opk"}));
    EXPECT_TRUE(service().ttcNotificationsEnabled());

    // Cancelling takes away the pending requests but leaves the records on, which is why the next
    // reschedule can bring them back. Deleting removes the records too.
    service().cancelTTCNotifications();
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(service().ttcNotificationsEnabled());
    EXPECT_TRUE(service().intimacyNotificationEnabled());

    service().rescheduleTTCNotifications();
    keep(pfo("Period", 0));
    service().reschedulePFONotifications();
    EXPECT_TRUE(service().deleteTTCNotifications());
    EXPECT_EQ(pendingKeys(), (std::vector<std::string>{"Period0"}));
    EXPECT_FALSE(service().ttcNotificationsEnabled());
    EXPECT_FALSE(service().intimacyNotificationEnabled());
    EXPECT_FALSE(MNNotification::notificationWithType(2, "cm").has_value());
    // What is left is the period reminder's single notification; cm is gone as well, though its
    // method was off.
    EXPECT_EQ(MNNotification::notificationsTotalCount(), 1);
}

TEST_F(ServiceLifeTest, OnResumeEndsWhatIsOver) {
    addStart(2018, 3, 23); // today is cycle day 11; ovulation predicted for 6 April
    setTTCMode(true);
    switchMethod("BBTTTCMethodKey", true);
    switchMethod("AITTCMethodKey", true);
    // In a cycle begun on 23 March, days 6 to 10 are 28 March to 1 April, so the window closed
    // yesterday.
    ASSERT_EQ(service().scheduleNotificationWithInfo(method("bbt", 6, 10)), MNScheduleAccepted);
    // Scheduled while the window was open: a daily notification from day 8 on.
    notifications::Request stale;
    stale.fireDate = LocalDate(2018, 3, 30, 7);
    stale.repeat = notifications::Repeat::Day;
    stale.userInfo = method("bbt", 6, 10);
    center().schedule(stale);
    NotificationInfo fm = on(service().defaultNotificationInfoForFertilityMedicine());
    keep(fm);
    notifications::Request staleFM = stale;
    staleFM.userInfo = fm;
    center().schedule(staleFM);
    NotificationInfo test = on(service().defaultNotificationInfoForPregnancyTest());
    test[ni::DaysPastOvulation] = -5; // 1 April: passed
    keep(test);
    keep({{ni::Type, 2}, {ni::Key, "ai"}, {ni::Enabled, true}, {ni::Date, ni::dateValue(LocalDate(2018, 4, 5, 10))}});
    // Stored with a moment still to come, then moved to 1 April in the table itself, so that the
    // service meets a one-time reminder whose day has passed.
    ASSERT_TRUE(MNNotification::database()->executeUpdate("UPDATE notifications SET yyyymmdd=20180401 WHERE key='ai'"));

    service().start();
    EXPECT_TRUE(pending().empty());
    auto bbt = MNNotification::notificationWithType(2, "bbt");
    // bbt and fertility medicine have a window in each cycle and are scheduled again at the next
    // period start, so they stay on. The dated ai reminder and the pregnancy test are finished and
    // go off.
    EXPECT_TRUE(bbt->enabled()) << "the record stays on";
    EXPECT_FALSE(MNNotification::notificationWithType(2, "ai")->enabled());
    EXPECT_TRUE(service().fertilityMedicineNotificationEnabled());
    EXPECT_FALSE(service().pregnancyTestNotificationEnabled());
}

TEST_F(ServiceLifeTest, PeriodSavedThroughTheModelReschedulesThroughTheDelegates) {
    addStart(2018, 3, 2);
    keep(pfo("Period", 1));
    setTTCMode(true);
    storeEveryTTCKind();
    service().start();
    center().cancelAll();

    addStart(2018, 3, 30);
    // The model's notifications reach the service through the main loop, unlike the direct posts
    // in the other tests, so the loop must run before the result is read.
    runLoop();
    EXPECT_EQ(pendingKeys(), (std::vector<std::string>{"4", "5", "Period1", "bbt", "opk"}));
    for (auto& r : pending()) {
        if (ni::string(r.userInfo, ni::Key) == "Period") {
            // The starts on 2 and 30 March are 28 days apart, so the next period is expected on 27
            // April, and one day before is the 26th.
            EXPECT_EQ(local(r.fireDate), "2018-04-26 07:00");
        }
    }
    EXPECT_FALSE(service().pregnancyTestNotificationEnabled());
}

// The services are the main loop's: a call from another thread aborts, naming the call.
using ServiceLifeDeathTest = ServiceLifeTest;

TEST_F(ServiceLifeDeathTest, ACallOffTheMainThreadAbortsNamingTheCall) {
    if (!foundation::kMainThreadChecks) GTEST_SKIP() << "built without the main-thread checks";
    // The threadsafe style runs the test anew in a child process for each expected death instead
    // of carrying on from a bare fork, which matters here because the statement starts a thread.
    const testsupport::ThreadsafeDeathTests threadsafe;
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"MNNotificationService::sharedService", [] { MNNotificationService::sharedService().start(); }},
        {"MNRemoteNotificationHandler::sharedHandler", [] { MNRemoteNotificationHandler::sharedHandler().process(); }},
        {"MNTtcUpdater::updateAllOvulations", [] { MNTtcUpdater().updateAllOvulations(); }},
    };
    // The thread is made inside the statement, so it exists in the child process and the abort
    // ends that process, not the test run.
    for (const auto& [name, call] : cases)
        EXPECT_DEATH(std::thread(call).join(), std::string(name) + ": called off the main thread") << name;
    // On the main thread the same calls go through.
    for (const auto& [name, call] : cases) call();
    // The starts tried off the main thread happened in child processes, so it is the pass on the
    // main thread that started this service.
    EXPECT_TRUE(service().started());
}

} // namespace
} // namespace remindertest
