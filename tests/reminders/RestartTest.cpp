// Scheduled reminders outlive a restart of the program on the same data folder.
#include "model/SettingKeys.h"
#include "tests/reminders/RestartFixture.h"

namespace remindertest {
namespace {

class RestartTest : public ReminderRestartTest {};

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

    // Each says which day it was for.
    EXPECT_EQ(deliveredShown(), (std::vector<std::string>{"Reminder for Apr 17, 2018: " + daily + " @ 2018-04-17 07:00",
                                                          "Reminder for Apr 17, 2018: 3 days left to predicted p-start @ "
                                                          "2018-04-17 07:00"}));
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

    EXPECT_EQ(deliveredShown(), (std::vector<std::string>{"Reminder for May 10, 2018: Message daily @ 2018-05-10 07:00",
                                                          "Reminder for May 10, 2018: " + bbtBody + " @ 2018-05-10 07:00",
                                                          "Reminder for May 6, 2018: Message sunday @ 2018-05-06 07:00",
                                                          "Reminder for May 1, 2018: Message first @ 2018-05-01 07:00"}));
    for (const auto& delivery : center().delivered()) EXPECT_TRUE(delivery.inForeground);
    EXPECT_EQ(pendingShown(), (std::vector<std::string>{"Message daily @ 2018-05-11 07:00", bbtBody + " @ 2018-05-11 07:00",
                                                        "Message sunday @ 2018-05-13 07:00",
                                                        "Message first @ 2018-06-01 07:00"}));

    restartAt(LocalDate(2018, 5, 10, 12, 30));
    comeToFront();
    EXPECT_EQ(center().delivered().size(), 4u) << "shown once";
}

// Reminders scheduled as a run of one-shot days (fertility medicine for cycle days 6 to 10,
// every x days, the intimacy days, a method with an end day) missed while closed: each reminder
// is shown once, for the latest time it missed, while its run goes on; a run that is over by
// the reopening is not shown.
TEST_F(RestartTest, ARunOfDaysMissedWhileClosedIsShownOnceForItsLatestTime) {
    struct Case {
        const char* what;
        Date startOfCycle;
        std::vector<NotificationInfo> reminders;
        Date reopened;
        std::vector<std::string> shown;
        std::size_t stillPending;
    };
    NotificationInfo medicine = service().defaultNotificationInfoForFertilityMedicine();
    medicine[ni::Enabled] = true;
    NotificationInfo intimacy = service().defaultNotificationInfoForIntimacy();
    intimacy[ni::Enabled] = true;
    const NotificationInfo opk{{ni::Type, 2},     {ni::Key, "opk"}, {ni::Enabled, true},
                               {ni::StartDay, 6}, {ni::EndDay, 10}, {ni::Time, timeAt(10)}};
    const Case cases[] = {
        // Saved on cycle day 3: 5 to 9 April at 07:00.
        {"fertility medicine, reopened on cycle day 11", LocalDate(2018, 3, 31), {medicine}, LocalDate(2018, 4, 10, 12, 0),
         {}, 0},
        {"fertility medicine, reopened inside its days", LocalDate(2018, 3, 31), {medicine}, LocalDate(2018, 4, 7, 12, 0),
         {"Reminder for Apr 7, 2018: Take Fertility Medicine @ 2018-04-07 07:00"}, 2},
        // 4, 7, 10, 13 and 16 April; 3, 5 and 7 April; at 08:00. Each goes on with its next times.
        {"two every-x-days reminders", LocalDate(2018, 3, 31),
         {everyXDays("a", 3, LocalDate(2018, 4, 1), 5), everyXDays("b", 2, LocalDate(2018, 4, 1), 3)},
         LocalDate(2018, 4, 17, 12, 0),
         {"Reminder for Apr 7, 2018: Pill b @ 2018-04-07 08:00", "Reminder for Apr 16, 2018: Pill a @ 2018-04-16 08:00"},
         8},
        // Ovulation predicted for 6 April: 3 to 7 April at 07:00.
        {"intimacy days", LocalDate(2018, 3, 23), {intimacy}, LocalDate(2018, 4, 9, 12, 0),
         {}, 0},
        // Cycle day 8: 2 to 4 April at 10:00.
        {"a method's days", LocalDate(2018, 3, 26), {opk}, LocalDate(2018, 4, 5, 12, 0),
         {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartAt(LocalDate(2018, 4, 2, 9, 0));
        ASSERT_TRUE(Period::removeAll());
        for (const Case& each : cases)
            for (const auto& info : each.reminders) ASSERT_TRUE(service().deleteNotificationWithNotificationInfo(info));
        center().cancelAll();
        runLoop();
        const std::size_t before = center().delivered().size();
        addPeriod(Period::PeriodStart, c.startOfCycle);
        for (const auto& info : c.reminders) ASSERT_EQ(service().scheduleNotificationWithInfo(info), MNScheduleAccepted);

        // As the program starts: the window in front while the store still opens.
        restartAt(c.reopened, true);

        const auto all = deliveredShown();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.shown);
        EXPECT_EQ(pending().size(), c.stillPending) << "the rest of the run still comes";
        restartAt(c.reopened.addingTimeInterval(60), true);
        EXPECT_EQ(deliveredShown().size(), all.size()) << "shown once";
        for (const auto& delivery : center().delivered()) EXPECT_TRUE(delivery.inForeground);
    }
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
