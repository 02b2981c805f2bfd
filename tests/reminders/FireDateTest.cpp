// Fire dates and repetition of every reminder kind, on the fixed clock and in two time zones.
#include "model/MNOvulation.h"
#include "tests/reminders/ReminderFixture.h"

namespace remindertest {
namespace {

// Checks the dates the reminder service computes from recorded period starts, a chosen ovulation
// and the settings handed in. Most tests call the computation directly and compare its result as
// one line of text from describe(); the first three also schedule, and look at what is then
// pending. Expected dates rest on the wall clock and the time zone, so a test that changes zone
// does so before it builds any local date.
class FireDateTest : public ReminderTest {
protected:
    void SetUp() override { openStore(); }

    static void setNow(Date now) { foundation::Clock::setWall(now); }
    // A cycle-bound reminder (fertility medicine, or a method with its id).
    static NotificationInfo window(int startDay, int endDay, int hour, int type = 4, const char* key = "") {
        // Start and end are cycle days counted from 1, both included: 6 to 10 covers five days. An
        // end of -1 runs to the end of the cycle, and -2 runs until ovulation is confirmed.
        return {{ni::Type, type},         {ni::Key, key},         {ni::Enabled, true},
                {ni::StartDay, startDay}, {ni::EndDay, endDay},   {ni::Time, timeAt(hour)}};
    }
    // Both arguments are dates written as yyyymmdd; the cycle is named by the day it starts. A
    // failed ASSERT leaves just this helper, and the calling test goes on.
    static void chooseOvulation(DayKey cycle, DayKey day) {
        MNOvulation ovulation;
        ovulation.setCycle(cycle);
        ovulation.setOvMaster(day);
        ASSERT_TRUE(ovulation.save());
    }
    // Reads as "date every interval xcount". In the tables below the interval is 16 for daily, 256
    // for weekly, 8 for monthly and 0 for no repetition; the count is how many separate
    // notifications the window needs.
    static std::string describe(const OptionalParameters& p) {
        if (!p) return "none";
        return local(p->fireDate) + " every " + std::to_string(p->repeatInterval) + " x" +
               std::to_string(p->actualNotificationCount);
    }
};

TEST_F(FireDateTest, PeriodAlertFiresDaysBeforeThePredictionAtItsLocalTime) {
    struct Case {
        const char* zone;
        // A function and not a Date, because LocalDate depends on the zone in force: the table is
        // built before the loop sets the zone of each case.
        Date (*now)();
        int start[3];
        int daysBefore;
        // The prediction is 28 days after the start. For 5 October that is 2 November, and 3 days
        // before is 30 October. Adding 25 times 24 hours to 07:00 on the 5th would give 06:00 in
        // Berlin, as the clocks go back on the 28th.
        const char* fires;
    } cases[] = {
        {"America/New_York", [] { return LocalDate(2018, 4, 2, 9); }, {2018, 3, 23}, 3, "2018-04-17 07:00"},
        {"Europe/Berlin", [] { return LocalDate(2018, 4, 2, 9); }, {2018, 3, 23}, 3, "2018-04-17 07:00"},
        {"America/New_York", [] { return LocalDate(2018, 4, 2, 9); }, {2018, 3, 23}, 0, "2018-04-20 07:00"},
        // The clocks change between the last start and the fire date.
        {"Europe/Berlin", [] { return LocalDate(2018, 10, 20, 9); }, {2018, 10, 5}, 3, "2018-10-30 07:00"},
        // ... and on the fire day itself.
        {"America/New_York", [] { return LocalDate(2018, 10, 20, 9); }, {2018, 10, 10}, 3, "2018-11-04 07:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.daysBefore));
        testsupport::ScopedTimeZone zone(c.zone);
        setNow(c.now());
        // The cases share one store and one notification center. A start or request left from the
        // case before could change the prediction or the count of one below.
        EXPECT_TRUE(Period::removeAll());
        center().cancelAll();
        addStart(c.start[0], c.start[1], c.start[2]);
        ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", c.daysBefore)), MNScheduleAccepted);
        auto list = pending();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(local(list[0].fireDate), c.fires);
        EXPECT_EQ(list[0].repeat, notifications::Repeat::None);
        // Delivered at that wall time, once.
        EXPECT_EQ(local(*center().nextDelivery(list[0].identifier)), c.fires);
        // Asking for the next date after the fire date itself must give nothing, which is what
        // makes the alert a single one.
        EXPECT_EQ(notifications::nextFireDate(list[0], list[0].fireDate), std::nullopt);
    }
}

TEST_F(FireDateTest, AlertBodiesFollowKindAndDaysBefore) {
    addStart(2018, 3, 23); // next period 20 April, ovulation 6 April, fertile window 1 April
    for (int days : {0, 1, 4}) service().scheduleNotificationWithInfo(pfo("Period", days));
    service().scheduleNotificationWithInfo(pfo("Ovulation", 1));
    service().scheduleNotificationWithInfo(pfo("Ovulation", 3));
    // Keyed by fire date, so two requests at the same moment would collapse into one entry; the
    // offsets are chosen to give five different days. That the three Period alerts all appear
    // shows that a different number of days adds a reminder and does not replace the earlier one.
    std::map<std::string, std::string> bodies;
    for (auto& r : pending()) bodies[local(r.fireDate)] = r.alertBody;
    EXPECT_EQ(bodies, (std::map<std::string, std::string>{
                          {"2018-04-20 07:00", "p-start predicted for today"},
                          {"2018-04-19 07:00", "1 day left to predicted p-start"},
                          {"2018-04-16 07:00", "4 days left to predicted p-start"},
                          {"2018-04-05 07:00", "1 day left to predicted o-day"},
                          {"2018-04-03 07:00", "3 days left to predicted o-day"},
                      }));
    // The fertile window began on 1 April, before the fixed clock, so such an alert would not be
    // pending. Its text is therefore asked for directly.
    EXPECT_EQ(service().alertBodyForPFOWithKey("Fertility", pfo("Fertility", 0)), "start of f-window predicted for today");
    EXPECT_EQ(service().alertBodyForPFOWithKey("Fertility", pfo("Fertility", 2)), "2 days left to predicted f-window");
}

TEST_F(FireDateTest, OneShotAlertWhoseDateHasPassedIsRecordedButNotScheduled) {
    addStart(2018, 3, 23); // fertile window from 1 April: already past
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Fertility", 0)), MNScheduleAccepted);
    EXPECT_TRUE(pending().empty());
    auto record = MNNotification::notificationWithType(0, "Fertility", 0);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->enabled());
    EXPECT_EQ(record->count(), 1);
    // The same input that left nothing pending still yields a date here, so dropping a past
    // one-shot alert is up to the scheduling step. Callers of the computation must compare with
    // the clock themselves.
    auto p = service().localNotificationParametersForPFOFromNotificationInfo(pfo("Fertility", 0));
    EXPECT_EQ(describe(p), "2018-04-01 07:00 every 0 x1") << "the computation itself does not look at now";
}

TEST_F(FireDateTest, CustomFrequencies) {
    for (const char* zoneName : {"America/New_York", "Europe/Berlin"}) {
        SCOPED_TRACE(zoneName);
        testsupport::ScopedTimeZone zone(zoneName);
        NotificationInfo weekly = custom("Weekly", "w");
        weekly[ni::DayOfWeek] = 1;
        weekly[ni::Time] = timeAt(18, 30);
        // Copied after the time is set, so it keeps 18:30 and differs in the weekday alone.
        NotificationInfo weeklySat = weekly;
        weeklySat[ni::DayOfWeek] = 6;
        NotificationInfo monthly = custom("Monthly", "m");
        monthly[ni::DayOfMonth] = 31;
        NotificationInfo daily = custom("Daily", "d");
        daily[ni::Time] = timeAt(6, 15);
        struct Case {
            const char* name;
            // A plain Date is enough here, since the table is rebuilt inside the zone loop, after
            // the zone has been set.
            Date now;
            NotificationInfo info;
            // Repeating kinds may start in the past: Monday 2 April is given on Wednesday the 4th,
            // and day 31 is anchored in January, as April has no such day. Every X days gives the
            // next date still ahead: from 1 April in steps of 3 come 4, 7 and 10, so at 09:00 on
            // the 8th it is the 10th. Intervals are held to 1 to 90, hence 500 lands on 30 June.
            const char* expected;
        } cases[] = {
            {"weekly monday on a wednesday", LocalDate(2018, 4, 4, 9), weekly, "2018-04-02 18:30 every 256 x1"},
            {"weekly saturday on a wednesday", LocalDate(2018, 4, 4, 9), weeklySat, "2018-04-07 18:30 every 256 x1"},
            {"monthly 31", LocalDate(2018, 4, 4, 9), monthly, "2018-01-31 07:00 every 8 x1"},
            {"daily", LocalDate(2018, 4, 4, 9), daily, "2018-04-04 06:15 every 16 x1"},
            {"every 3 days from the 1st on the 8th", LocalDate(2018, 4, 8, 9),
             everyXDays("x", 3, LocalDate(2018, 4, 1), 5), "2018-04-10 08:00 every 0 x1"},
            {"every 3 days, today's time to come", LocalDate(2018, 4, 7, 7),
             everyXDays("x", 3, LocalDate(2018, 4, 1), 5), "2018-04-07 08:00 every 0 x1"},
            {"every 7 days across the spring clock change", LocalDate(2018, 4, 2, 9),
             everyXDays("x", 7, LocalDate(2018, 3, 20), 5), "2018-04-03 08:00 every 0 x1"},
            {"first day still to come", LocalDate(2018, 4, 8, 9),
             everyXDays("x", 3, LocalDate(2018, 4, 20), 5), "2018-04-20 08:00 every 0 x1"},
            {"interval 0 from older data counts as 1", LocalDate(2018, 4, 8, 9),
             everyXDays("x", 0, LocalDate(2018, 4, 1), 5), "2018-04-09 08:00 every 0 x1"},
            {"interval above 90", LocalDate(2018, 4, 8, 9),
             everyXDays("x", 500, LocalDate(2018, 4, 1), 5), "2018-06-30 08:00 every 0 x1"},
            {"every x days without first day", LocalDate(2018, 4, 8, 9),
             NotificationInfo{{ni::Type, 1}, {ni::Key, "EveryXDays"}, {ni::DayInterval, 3}, {ni::Time, timeAt(8)}}, "none"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            setNow(c.now);
            EXPECT_EQ(describe(service().localNotificationParametersForCustomFromNotificationInfo(c.info)), c.expected);
        }
    }
}

TEST_F(FireDateTest, DailyManualWindowOverTheCurrentCycle) {
    for (const char* zoneName : {"America/New_York", "Europe/Berlin"}) {
        SCOPED_TRACE(zoneName);
        testsupport::ScopedTimeZone zone(zoneName);
        setNow(LocalDate(2018, 4, 2, 9));
        // Clock: 2018-04-02 09:00.
        struct Case {
            const char* name;
            // Day 8 today puts the cycle start on 26 March, so days 6 to 10 are 31 March to 4
            // April.
            int cycleDayToday;
            NotificationInfo info;
            // When true, a window with a fixed end becomes one daily repeating notification; when
            // false, one notification for each day left.
            bool preferRecurring;
            // At 09:00 on day 8, a 10:00 reminder has 2, 3 and 4 April left, hence x3. One set for
            // 08:00, or for exactly 09:00, has lost today and gets x2. Open ends of -1 and -2
            // repeat daily whatever is preferred, and keep the window's first day, 31 March, even
            // though it has passed.
            const char* expected;
        } cases[] = {
            {"day 8 before the time", 8, window(6, 10, 10), false, "2018-04-02 10:00 every 0 x3"},
            {"day 8 after the time", 8, window(6, 10, 8), false, "2018-04-03 08:00 every 0 x2"},
            {"day 8 at the time", 8, window(6, 10, 9), false, "2018-04-03 09:00 every 0 x2"},
            {"day 11", 11, window(6, 10, 10), false, "none"},
            {"day 3, window to come", 3, window(6, 10, 7), false, "2018-04-05 07:00 every 0 x5"},
            {"recurring day 8", 8, window(6, 10, 10), true, "2018-04-02 10:00 every 16 x1"},
            {"recurring day 8 after the time", 8, window(6, 10, 8), true, "2018-04-03 08:00 every 16 x1"},
            {"recurring day 11", 11, window(6, 10, 10), true, "none"},
            {"end before start: one notification", 8, window(10, 6, 10), false, "2018-04-04 10:00 every 0 x1"},
            {"to the end of the cycle, start passed", 8, window(6, -1, 7), false, "2018-03-31 07:00 every 16 x1"},
            {"until ovulation confirmed, none chosen", 8, window(6, -2, 7), false, "2018-03-31 07:00 every 16 x1"},
            {"end day 0", 8, window(6, 0, 7), false, "2018-03-31 07:00 every 0 x1"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(Period::removeAll());
            // Today is day N when the start lies N - 1 days back, so the offset is 1 - N: -7 for
            // day 8. Local time is kept because day 11 starts on 23 March, before Berlin's clock
            // change on the 25th.
            addPeriod(Period::PeriodStart, DateByAddingDaysKeepingLocalTime(LocalDate(2018, 4, 2), 1 - c.cycleDayToday));
            EXPECT_EQ(describe(service().ttcDailyManualLocalNotificationParametersFromNotificationInfo(c.info, c.preferRecurring)),
                      c.expected);
        }
    }
}

TEST_F(FireDateTest, MethodKindsFollowTheirAlertType) {
    addStart(2018, 3, 26); // today is cycle day 8
    // The window is the same as for opk below, but the method's id decides the form: one repeating
    // notification here, three single ones there.
    EXPECT_EQ(describe(service().localNotificationParametersForTTCMethodWithID("bbt", window(6, 10, 10, 2, "bbt"))),
              "2018-04-02 10:00 every 16 x1");
    EXPECT_EQ(describe(service().localNotificationParametersForTTCMethodWithID("opk", window(6, 10, 10, 2, "opk"))),
              "2018-04-02 10:00 every 0 x3");
    NotificationInfo oneTime{{ni::Type, 2}, {ni::Key, "ai"}, {ni::Date, ni::dateValue(LocalDate(2018, 4, 5, 10, 30, 45))}};
    EXPECT_EQ(describe(service().localNotificationParametersForTTCMethodWithID("ai", oneTime)), "2018-04-05 10:30 every 0 x1");
    // describe() shows no seconds, so the 45 handed in could pass unnoticed above; this compares
    // the full date and shows them cut to 0.
    EXPECT_EQ(service().localNotificationParametersForTTCMethodWithID("ai", oneTime)->fireDate,
              LocalDate(2018, 4, 5, 10, 30, 0));
    // One minute before the fixed clock of 09:00. Unlike the period alerts, a one-time method
    // reminder in the past yields nothing.
    oneTime[ni::Date] = ni::dateValue(LocalDate(2018, 4, 2, 8, 59));
    EXPECT_EQ(describe(service().localNotificationParametersForTTCMethodWithID("ai", oneTime)), "none");
    EXPECT_EQ(describe(service().localNotificationParametersForTTCMethodWithID("nope", window(6, 10, 10, 2, "nope"))),
              "none");
}

TEST_F(FireDateTest, ConfirmedOvulationEndsTheWindowsThatWaitForIt) {
    addStart(2018, 3, 26);
    // Ovulation on the current day is enough to close the window; the test after this one puts it
    // three days ahead, and the reminder is still given.
    chooseOvulation(20180326, 20180402);
    EXPECT_EQ(local(*service().ovulationConfirmedDateForTTCMethodWithID("bbt")), "2018-04-02 00:00");
    EXPECT_EQ(describe(service().ttcDailyManualLocalNotificationParametersFromNotificationInfo(window(6, -2, 7), true)),
              "none");
    EXPECT_EQ(local(*service().ttcNotificationEndDateForTTCMethodWithID("bbt", window(6, -2, 7))), "2018-04-02 00:00");
    EXPECT_EQ(local(*service().fertilityNotificationEndDateUsingNotificationInfo(window(6, -2, 7))), "2018-04-02 00:00");
    // A numbered end day carries the reminder's time, 07:00 on day 10, while an end set by
    // ovulation is the midnight that begins that day. The -1 end below is an empty optional,
    // meaning there is no end date.
    EXPECT_EQ(local(*service().ttcNotificationEndDateForTTCMethodWithID("bbt", window(6, 10, 7))), "2018-04-04 07:00");
    EXPECT_EQ(service().ttcNotificationEndDateForTTCMethodWithID("bbt", window(6, -1, 7)), std::nullopt);
}

TEST_F(FireDateTest, OvulationChosenLaterStillAllowsTheReminder) {
    addStart(2018, 3, 26);
    chooseOvulation(20180326, 20180405);
    EXPECT_EQ(describe(service().ttcDailyManualLocalNotificationParametersFromNotificationInfo(window(6, -2, 7), true)),
              "2018-03-31 07:00 every 16 x1");
}

TEST_F(FireDateTest, PregnancyTestAndIntimacyDependOnThePredictedOvulation) {
    addStart(2018, 4, 1); // next period 29 April, ovulation 15 April
    EXPECT_EQ(local(*Period::nextOvulationDate()), "2018-04-15 00:00");
    NotificationInfo test = service().defaultNotificationInfoForPregnancyTest();
    // Nine days after the predicted ovulation of 15 April; the intimacy reminder below comes five
    // days before it. Both offsets come from the service's default settings, so changing those
    // moves these dates.
    EXPECT_EQ(local(*service().pregnancyTestNotificationFireDateUsingNotificationInfo(test)), "2018-04-24 07:00");
    EXPECT_EQ(describe(service().localNotificationParametersForIntimacyFromNotificationInfo(
                  service().defaultNotificationInfoForIntimacy())),
              "2018-04-10 07:00 every 0 x1");
}

TEST_F(FireDateTest, WithoutRecordsNothingFires) {
    // Each of these kinds counts from a period start, and none is stored. The result must be empty
    // rather than a date counted from nothing; the unknown key "Other" ends the same way.
    for (const char* key : {"Period", "Fertility", "Ovulation"})
        EXPECT_EQ(describe(service().localNotificationParametersForPFOFromNotificationInfo(pfo(key, 1))), "none");
    EXPECT_EQ(describe(service().localNotificationParametersForPFOFromNotificationInfo(pfo("Other", 1))), "none");
    EXPECT_EQ(describe(service().localNotificationParametersForFertilityMedicineFromNotificationInfo(window(6, 10, 7))),
              "none");
    EXPECT_EQ(describe(service().localNotificationParametersForTTCMethodWithID("bbt", window(6, -1, 7, 2, "bbt"))), "none");
    EXPECT_EQ(describe(service().localNotificationParametersForPregnancyTestFromNotificationInfo(
                  service().defaultNotificationInfoForPregnancyTest())),
              "none");
    EXPECT_EQ(service().intimacyNotificationFireDateUsingNotificationInfo(service().defaultNotificationInfoForIntimacy()),
              std::nullopt);
    EXPECT_EQ(service().fertilityNotificationEndDateUsingNotificationInfo(window(6, 10, 7)), std::nullopt);
}

} // namespace
} // namespace remindertest
