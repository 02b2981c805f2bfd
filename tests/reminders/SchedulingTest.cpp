// Scheduling, replacing, cancelling, disabling and deleting reminders.
#include "model/MNDataStore.h"
#include "model/TTCMethods.h"
#include "tests/reminders/ReminderFixture.h"

namespace remindertest {
namespace {

// Tests the service against a real store file and the notification centre together. A reminder
// lives in two places, a record that also carries its charge on the budget and the pending
// requests, and most tests check both, because some operations change one and leave the other.
class SchedulingTest : public ReminderTest {
protected:
    void SetUp() override { openStore(); }

    // Further writes fail from here on, as on a full disk; reads still work.
    void makeStoreReadOnly() {
        // Opens the same file a second time and points the reminder records at that handle, so
        // what was saved before stays readable. Call it after the records a test needs have been
        // written.
        DatabaseHandle readOnly = Database::open(store().currentDBPath(), Database::OpenMode::ReadOnly);
        ASSERT_TRUE(readOnly);
        MNNotification::useDatabase(readOnly);
    }
    static std::vector<std::string> namesPending() {
        std::vector<std::string> names;
        for (auto& r : pending()) names.push_back(ni::string(r.userInfo, ni::Key) + "/" + ni::string(r.userInfo, ni::Name));
        // Sorted so that comparisons do not depend on the order of fire dates. A series appears
        // once for each of its requests.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The start on 23 March puts the next one at 20 April, so 3 days before is the 17th and 2 days
// before the 18th. Days before is part of a reminder's identity: the third save replaces the
// second and leaves the first alone.
TEST_F(SchedulingTest, SavingAPeriodReminderTwiceLeavesOnePendingNotification) {
    addStart(2018, 3, 23);
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 3)), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 2)), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 2, true, 8)), MNScheduleAccepted);
    std::map<std::int64_t, std::string> byDays;
    // Times are appended rather than assigned, so a leftover duplicate for the same number of days
    // would show up as a second time in the text.
    for (auto& r : pending()) byDays[ni::integer(r.userInfo, ni::DaysBefore)] += local(r.fireDate) + ";";
    EXPECT_EQ(byDays, (std::map<std::int64_t, std::string>{{2, "2018-04-18 08:00;"}, {3, "2018-04-17 07:00;"}}));
    // The user info is the info as it was passed.
    for (auto& r : pending()) {
        if (ni::integer(r.userInfo, ni::DaysBefore) == 2) {
            EXPECT_EQ(r.userInfo, pfo("Period", 2, true, 8));
        }
    }
    EXPECT_EQ(MNNotification::notificationsWithType(0).size(), 2u);

    // Switched off: kept off with its time, nothing pending for it.
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 2, false, 8)), MNScheduleAccepted);
    ASSERT_EQ(pending().size(), 1u);
    EXPECT_EQ(ni::integer(pending()[0].userInfo, ni::DaysBefore), 3);
    // The record keeps the days before as a negative start day, hence -2 for 2 days before.
    auto record = MNNotification::notificationWithType(0, "Period", -2);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->enabled());
    // The time is stored as one number, hours, minutes and seconds in pairs of digits: 80000 is
    // 08:00:00.
    EXPECT_EQ(record->hhmmss(), 80000);
}

// No period start is stored, so there is no date to count back from. The reminder is still
// accepted, counts as enabled and takes its place in the budget.
TEST_F(SchedulingTest, WithoutAPredictionTheReminderIsStoredOnWithNothingPending) {
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 2)), MNScheduleAccepted);
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(service().pfoNotificationsEnabled());
    EXPECT_EQ(MNNotification::notificationsTotalCount(), 1);
}

// A custom reminder is matched by key and name together. Switching off Daily/a must spare Daily/b,
// which shares its key, and Weekly/a, which shares its name.
TEST_F(SchedulingTest, SwitchingACustomReminderOffRemovesOnlyItsOwnNotifications) {
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "a")), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "b")), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Weekly", "a")), MNScheduleAccepted);
    ASSERT_EQ(namesPending(), (std::vector<std::string>{"Daily/a", "Daily/b", "Weekly/a"}));
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "a", false)), MNScheduleAccepted);
    EXPECT_EQ(namesPending(), (std::vector<std::string>{"Daily/b", "Weekly/a"}));
    // Daily and weekly reminders are one repeating request each, unlike an every-x-days series.
    for (auto& r : pending()) EXPECT_NE(r.repeat, notifications::Repeat::None);
}

// The centre gets one request for each date, counted in steps of 3 days from 1 April. That day
// itself has passed by the fixture's clock, so the five dates begin on 4 April.
TEST_F(SchedulingTest, EveryXDaysSeriesHoldsItsCountOfOneShotNotifications) {
    ASSERT_EQ(service().scheduleNotificationWithInfo(everyXDays("s", 3, LocalDate(2018, 4, 1), 5)), MNScheduleAccepted);
    auto list = pending();
    EXPECT_EQ(pendingTimes(list), (std::vector<std::string>{"2018-04-04 08:00", "2018-04-07 08:00", "2018-04-10 08:00",
                                                              "2018-04-13 08:00", "2018-04-16 08:00"}));
    for (auto& r : list) {
        EXPECT_EQ(r.repeat, notifications::Repeat::None);
        EXPECT_EQ(r.alertBody, "Pill s");
    }
}

// The window runs from five days before the predicted ovulation to one day after it: 10 to 16
// April around the 15th.
TEST_F(SchedulingTest, IntimacyReminderHoldsSevenDaysAroundThePredictedOvulation) {
    addStart(2018, 4, 1); // ovulation predicted for 15 April
    NotificationInfo intimacy = service().defaultNotificationInfoForIntimacy();
    intimacy[ni::Enabled] = true;
    ASSERT_EQ(service().scheduleNotificationWithInfo(intimacy), MNScheduleAccepted);
    auto list = pendingOfType(5);
    EXPECT_EQ(pendingTimes(list), (std::vector<std::string>{"2018-04-10 07:00", "2018-04-11 07:00", "2018-04-12 07:00",
                                                              "2018-04-13 07:00", "2018-04-14 07:00", "2018-04-15 07:00",
                                                              "2018-04-16 07:00"}));
    for (auto& r : list) EXPECT_EQ(r.alertBody, "Intimacy Alert");
}

// At 09:00 on 2 April the 07:00 reminders of the 1st and the 2nd are over, which leaves five of
// the seven days.
TEST_F(SchedulingTest, IntimacyDaysAlreadyPassedAreLeftOut) {
    addStart(2018, 3, 23); // ovulation predicted for 6 April: 1 to 7 April
    NotificationInfo intimacy = service().defaultNotificationInfoForIntimacy();
    intimacy[ni::Enabled] = true;
    ASSERT_EQ(service().scheduleNotificationWithInfo(intimacy), MNScheduleAccepted);
    EXPECT_EQ(pendingTimes(pendingOfType(5)), (std::vector<std::string>{"2018-04-03 07:00", "2018-04-04 07:00",
                                                                          "2018-04-05 07:00", "2018-04-06 07:00",
                                                                          "2018-04-07 07:00"}));
    // The budget is charged for the whole window, not for the five requests that are left.
    EXPECT_EQ(MNNotification::notificationWithType(5, "")->count(), 7) << "the charge stays";
}

// The default window is cycle days 6 to 10. With day 3 on 2 April, day 6 is the 5th and day 10 the
// 9th. On day 9 the 07:00 reminder has already passed at 09:00, so day 10, 3 April, remains; on
// day 11 the window is over.
TEST_F(SchedulingTest, FertilityMedicineWindow) {
    struct Case {
        const char* name;
        int cycleDayToday;
        int hour;
        std::vector<std::string> expected;
    } cases[] = {
        {"saved on day 3", 3, 7,
         {"2018-04-05 07:00", "2018-04-06 07:00", "2018-04-07 07:00", "2018-04-08 07:00", "2018-04-09 07:00"}},
        {"saved on day 9 after the time", 9, 7, {"2018-04-03 07:00"}},
        {"saved on day 11", 11, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the previous case's start would still count in the prediction of the cycle
        // day.
        EXPECT_TRUE(Period::removeAll());
        // Day 1 is today for cycle day 1, hence the 1: for day 3 the offset is 1 - 3 = -2, which
        // gives 31 March.
        addPeriod(Period::PeriodStart, DateByAddingDaysKeepingLocalTime(LocalDate(2018, 4, 2), 1 - c.cycleDayToday));
        NotificationInfo fm = service().defaultNotificationInfoForFertilityMedicine();
        fm[ni::Enabled] = true;
        // Saving again also has to clear the previous case's requests: the last case expects none,
        // although the one before it left one pending.
        ASSERT_EQ(service().scheduleNotificationWithInfo(fm), MNScheduleAccepted);
        auto list = pendingOfType(4);
        EXPECT_EQ(pendingTimes(list), c.expected);
        for (auto& r : list) EXPECT_EQ(r.alertBody, "Take Fertility Medicine");
    }
}

TEST_F(SchedulingTest, MethodRemindersTakeTheirTextAndAnUnknownAlertTypeSchedulesNothing) {
    auto methods = TTCMethods::defaultMethods().all();
    // A copy of a real method, so that the alert type is the difference under test along with the
    // new id and key.
    TTCMethod odd = methods.front();
    odd.id = "odd";
    odd.key = "OddTTCMethodKey";
    odd.alert_type = 7;
    methods.push_back(odd);
    TTCMethods::defaultMethods().setAllMethods(methods);

    // Days 6 and 7 are past. Today is day 8 and 10:00 is still ahead of the clock's 09:00, so days
    // 8 to 10 give 2, 3 and 4 April.
    addStart(2018, 3, 26); // cycle day 8
    NotificationInfo opk{{ni::Type, 2},      {ni::Key, "opk"},    {ni::Enabled, true},
                         {ni::StartDay, 6},  {ni::EndDay, 10},    {ni::Time, timeAt(10)}};
    ASSERT_EQ(service().scheduleNotificationWithInfo(opk), MNScheduleAccepted);
    NotificationInfo oddInfo = opk;
    oddInfo[ni::Key] = "odd";
    ASSERT_EQ(service().scheduleNotificationWithInfo(oddInfo), MNScheduleAccepted);

    // Both methods share type 2, so a request for the odd one would appear in this list too.
    auto list = pendingOfType(2);
    EXPECT_EQ(pendingTimes(list), (std::vector<std::string>{"2018-04-02 10:00", "2018-04-03 10:00", "2018-04-04 10:00"}));
    for (auto& r : list) {
        EXPECT_EQ(r.alertBody, "Time to take your ovulation test.");
        EXPECT_EQ(r.userInfo[ni::Key], "opk");
    }
    // The reminder is stored and enabled even though it has no request.
    auto oddRecord = MNNotification::notificationWithType(2, "odd");
    ASSERT_TRUE(oddRecord);
    EXPECT_TRUE(oddRecord->enabled());
}

// Goes through the three ways to stop a reminder: disabling changes the record, cancelling removes
// the requests, and deleting does both.
TEST_F(SchedulingTest, CancelDisableAndDelete) {
    addStart(2018, 4, 1);
    NotificationInfo test = service().defaultNotificationInfoForPregnancyTest();
    test[ni::Enabled] = true;
    ASSERT_EQ(service().scheduleNotificationWithInfo(test), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "d")), MNScheduleAccepted);
    ASSERT_EQ(pending().size(), 2u);

    // An info that is null or of an unknown type matches nothing, and must not be taken to mean
    // every request.
    service().cancelNotificationWithNotificationInfo(nullptr);
    service().cancelNotificationWithNotificationInfo({{ni::Type, 9}});
    EXPECT_EQ(pending().size(), 2u);

    // Disabling touches only the record.
    EXPECT_TRUE(service().disableNotificationWithNotificationInfo(test));
    EXPECT_FALSE(service().pregnancyTestNotificationEnabled());
    EXPECT_EQ(pendingOfType(3).size(), 1u);
    // Cancelling touches only the notifications; kinds 3 to 5 match by type alone.
    service().cancelNotificationWithNotificationInfo({{ni::Type, 3}});
    EXPECT_TRUE(pendingOfType(3).empty());
    // The record outlives the cancelled request.
    EXPECT_TRUE(MNNotification::notificationWithType(3, "").has_value());

    EXPECT_TRUE(service().deleteNotificationWithNotificationInfo(custom("Daily", "d")));
    EXPECT_TRUE(pending().empty());
    EXPECT_FALSE(MNNotification::notificationWithType(1, "Daily", "d").has_value());
}

// Tries a changed time, switching off and a new reminder against a store that refuses writes. In
// each case the pending requests must stay as they were, because requests that moved on without
// their record would disagree with it.
TEST_F(SchedulingTest, ReminderThatCannotBeWrittenIsNotScheduledAndKeepsItsEarlierState) {
    addStart(2018, 3, 23);
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 2)), MNScheduleAccepted);
    makeStoreReadOnly();

    EXPECT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 2, true, 10)), MNScheduleNotSaved);
    ASSERT_EQ(pending().size(), 1u);
    EXPECT_EQ(local(pending()[0].fireDate), "2018-04-18 07:00");
    EXPECT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 2, false)), MNScheduleNotSaved);
    EXPECT_EQ(pending().size(), 1u);
    // Four days before is a different reminder from the stored one, so this would be a new record
    // and a second request.
    EXPECT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 4)), MNScheduleNotSaved);
    EXPECT_EQ(pending().size(), 1u);
    EXPECT_EQ(MNNotification::notificationWithType(0, "Period", -2)->hhmmss(), 70000);
}

// Replacing is judged by the total it would leave: the current total, less the old charge, plus
// the new one. Deleting first and scheduling afterwards would lose the old reminder when the new
// one is refused.
TEST_F(SchedulingTest, ReplacingAReminderAboveTheBudgetKeepsItWhereDeletingFirstWouldLoseIt) {
    // An older installation moved over more than the budget allows.
    for (int i = 0; i < 9; ++i) chargeBudget(7, "f" + std::to_string(i));
    // Written straight to the table because the service would refuse it: nine charges of 7 make
    // 63, and this one brings the total to 70.
    ASSERT_TRUE(MNNotification::database()->executeUpdate(
        "INSERT INTO notifications (type, key, name, enabled, count, start_day, yyyymmdd, hhmmss) "
        "VALUES (1, 'EveryXDays', 'old', 1, 7, 3, 20180401, 80000)"));
    ASSERT_EQ(MNNotification::notificationsTotalCount(), 70);

    // Read back through the service, so `before` has the form the service itself gives to a stored
    // record.
    NotificationInfo before = service().customNotificationInfos().back();
    ASSERT_EQ(before[ni::Name], "old");
    NotificationInfo changed = before;
    changed[ni::Message] = "changed";
    // With the count unchanged the total would stay at 70 - 7 + 7 = 70, still above the budget, so
    // even a change of text is refused.
    EXPECT_EQ(service().replaceNotificationWithInfo(before, changed), MNScheduleRefusedByBudget);
    EXPECT_EQ(MNNotification::notificationWithType(1, "EveryXDays", "old")->count(), 7);

    // Shorter, within the budget: 70 - 7 + 1 = 64.
    changed[ni::Count] = 1;
    EXPECT_EQ(service().replaceNotificationWithInfo(before, changed), MNScheduleAccepted);
    auto record = MNNotification::notificationWithType(1, "EveryXDays", "old");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->message(), "changed");
    EXPECT_EQ(MNNotification::notificationsTotalCount(), 64);
}

// The name stays "r" but the key changes, so the new info does not match the old record and the
// service has to remove that one itself. The other weekly reminder shows that the removal goes by
// name as well as by key.
TEST_F(SchedulingTest, ReplacingAReminderByAnotherFrequencySwapsRecordAndNotifications) {
    NotificationInfo weekly = custom("Weekly", "r");
    weekly[ni::DayOfWeek] = 3;
    ASSERT_EQ(service().scheduleNotificationWithInfo(weekly), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Weekly", "other")), MNScheduleAccepted);

    NotificationInfo every = everyXDays("r", 2, LocalDate(2018, 4, 3), 3);
    EXPECT_EQ(service().replaceNotificationWithInfo(weekly, every), MNScheduleAccepted);
    EXPECT_EQ(namesPending(), (std::vector<std::string>{"EveryXDays/r", "EveryXDays/r", "EveryXDays/r", "Weekly/other"}));
    EXPECT_FALSE(MNNotification::notificationWithType(1, "Weekly", "r").has_value());
    EXPECT_EQ(MNNotification::notificationsWithType(1).size(), 2u);
    // Three for the series and one for the other weekly reminder; the replaced one no longer
    // counts.
    EXPECT_EQ(MNNotification::notificationsTotalCount(), 4);
}

// A replacement is all or nothing. When the new record cannot be written, the old record and its
// request both stay, and no trace of the new one is left in either place.
TEST_F(SchedulingTest, FailedReplacementChangesNeitherRecordsNorNotifications) {
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "r")), MNScheduleAccepted);
    makeStoreReadOnly();
    EXPECT_EQ(service().replaceNotificationWithInfo(custom("Daily", "r"), everyXDays("r", 2, LocalDate(2018, 4, 3), 3)),
              MNScheduleNotSaved);
    EXPECT_EQ(namesPending(), (std::vector<std::string>{"Daily/r"}));
    EXPECT_TRUE(MNNotification::notificationWithType(1, "Daily", "r").has_value());
    EXPECT_FALSE(MNNotification::notificationWithType(1, "EveryXDays", "r").has_value());
}

} // namespace
} // namespace remindertest
