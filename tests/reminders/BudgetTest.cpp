// The charges of the reminder kinds and the budget of 64.
#include "tests/reminders/ReminderFixture.h"

namespace remindertest {
namespace {

class BudgetTest : public ReminderTest {
protected:
    // Opens a store without any period start, so there is no prediction unless a test adds a start
    // itself.
    void SetUp() override { openStore(); }
};

TEST_F(BudgetTest, ChargesByKind) {
    // The fixture's present must lie between these two moments: the cases below count the later
    // one as still to come and the earlier one as passed.
    const Date later = LocalDate(2018, 4, 3, 9, 0);
    const Date earlier = LocalDate(2018, 4, 2, 8, 0);
    // Builds a reminder that runs over a range of cycle days, from start to end.
    auto dailyManual = [](int type, const char* key, int start, int end) {
        return NotificationInfo{{ni::Type, type}, {ni::Key, key}, {ni::Enabled, true}, {ni::StartDay, start}, {ni::EndDay, end}};
    };
    // A range counts both ends, so 6..10 is 10 - 6 + 1 = 5; a reversed range or a negative end is
    // charged 1. Every x days is charged its count when that is above 0, otherwise 7. An unknown
    // method still costs 1, an unknown type nothing.
    struct Case {
        const char* name;
        NotificationInfo info;
        int charge;
    } cases[] = {
        {"period", pfo("Period", 3), 1},
        {"daily", custom("Daily", "a"), 1},
        {"weekly", custom("Weekly", "a"), 1},
        {"monthly", custom("Monthly", "a"), 1},
        {"every x days without count", everyXDays("a", 3, earlier, -1), 7},
        {"every x days count 3", everyXDays("a", 3, earlier, 3), 3},
        {"every x days count 0", everyXDays("a", 3, earlier, 0), 7},
        {"every x days negative count", everyXDays("a", 3, earlier, -4), 7},
        {"fertility medicine 6..10", dailyManual(4, "", 6, 10), 5},
        {"fertility medicine 10..6", dailyManual(4, "", 10, 6), 1},
        {"fertility medicine to cycle end", dailyManual(4, "", 6, -1), 1},
        {"fertility medicine to ovulation", dailyManual(4, "", 6, -2), 1},
        {"daily manual method 6..10", dailyManual(2, "opk", 6, 10), 5},
        {"daily recurring method 6..10", dailyManual(2, "bbt", 6, 10), 1},
        {"one-time method to come", {{ni::Type, 2}, {ni::Key, "ai"}, {ni::Date, ni::dateValue(later)}}, 1},
        {"one-time method passed", {{ni::Type, 2}, {ni::Key, "ai"}, {ni::Date, ni::dateValue(earlier)}}, 0},
        {"one-time method without date", {{ni::Type, 2}, {ni::Key, "ai"}}, 0},
        {"unknown method", dailyManual(2, "nope", 6, 10), 1},
        {"pregnancy test", service().defaultNotificationInfoForPregnancyTest(), 1},
        {"intimacy without prediction", service().defaultNotificationInfoForIntimacy(), 7},
        {"unknown type", {{ni::Type, 9}}, 0},
        {"no info", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks for the charge alone, without scheduling, so the cases cannot influence one another
        // through the total.
        EXPECT_EQ(service().notificationCountForNotificationInfo(c.info), c.charge);
    }
}

TEST_F(BudgetTest, TotalOfExactlySixtyFourIsAllowedAndOneMoreIsRefused) {
    for (int i = 0; i < 9; ++i) chargeBudget(7, "f" + std::to_string(i)); // 63
    ASSERT_EQ(MNNotification::notificationsTotalCount(), 63);
    // 63 + 1 = 64: the limit itself is still allowed.
    EXPECT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 0)), MNScheduleAccepted);
    EXPECT_EQ(MNNotification::notificationsTotalCount(), 64);

    // 64 + 1 = 65 is refused. One day before is stored as offset -1, which is where the next check
    // looks for a record.
    EXPECT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 1)), MNScheduleRefusedByBudget);
    EXPECT_FALSE(MNNotification::notificationWithType(0, "Period", -1).has_value()) << "nothing is recorded";
    EXPECT_EQ(MNNotification::notificationsTotalCount(), 64);
}

TEST_F(BudgetTest, ResavingAReminderCountsItsOwnChargeOnce) {
    for (int i = 0; i < 8; ++i) chargeBudget(7, "f" + std::to_string(i)); // 56
    NotificationInfo intimacy = service().defaultNotificationInfoForIntimacy();
    intimacy[ni::Enabled] = true;
    // 56 + 7 = 63, and the period reminder below fills the last place.
    ASSERT_EQ(service().scheduleNotificationWithInfo(intimacy), MNScheduleAccepted);
    ASSERT_EQ(MNNotification::notificationsTotalCount(), 63);
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 0)), MNScheduleAccepted);
    ASSERT_EQ(MNNotification::notificationsTotalCount(), 64);
    auto intimacyRecord = MNNotification::notificationWithType(5, "");
    ASSERT_TRUE(intimacyRecord);
    // With no prediction to go by, the record holds the full charge of 7.
    EXPECT_EQ(intimacyRecord->count(), 7);

    // 7 + 64 - 7 = 64.
    intimacy[ni::Time] = timeAt(21);
    // If the old charge were not taken off first, this would be 64 + 7 = 71 and a mere change of
    // time would be refused.
    EXPECT_EQ(service().scheduleNotificationWithInfo(intimacy), MNScheduleAccepted);
    EXPECT_EQ(MNNotification::notificationWithType(5, "")->hhmmss(), 210000);
}

TEST_F(BudgetTest, RefusalLeavesTheEarlierStateOfTheReminderAndSwitchingOffIsNeverRefused) {
    addStart(2018, 3, 23);
    NotificationInfo series = everyXDays("S", 2, LocalDate(2018, 4, 3), 3);
    // The series is charged its count of 3, and eight fillers of 7 add 56, which makes 59.
    ASSERT_EQ(service().scheduleNotificationWithInfo(series), MNScheduleAccepted);
    for (int i = 0; i < 8; ++i) chargeBudget(7, "f" + std::to_string(i)); // 59
    ASSERT_EQ(MNNotification::notificationsTotalCount(), 59);
    const auto before = pending().size();

    NotificationInfo longer = series;
    longer[ni::Count] = 9; // 59 - 3 + 9 = 65
    EXPECT_EQ(service().scheduleNotificationWithInfo(longer), MNScheduleRefusedByBudget);
    // The refused count of 9 must leave no trace: the record still says 3 and the number of
    // pending notifications is the same.
    EXPECT_EQ(MNNotification::notificationWithType(1, "EveryXDays", "S")->count(), 3);
    EXPECT_EQ(pending().size(), before);

    // Copied from the refused version, so it still carries the count of 9. Switched off it is
    // charged 0, and the total falls to 59 - 3 = 56.
    NotificationInfo off = longer;
    off[ni::Enabled] = false;
    EXPECT_EQ(service().scheduleNotificationWithInfo(off), MNScheduleAccepted);
    EXPECT_EQ(MNNotification::notificationWithType(1, "EveryXDays", "S")->count(), 0);
    EXPECT_EQ(MNNotification::notificationsTotalCount(), 56);

    // A reminder switched on for the first time that would pass the budget stays off.
    for (int i = 8; i < 9; ++i) chargeBudget(7, "f" + std::to_string(i)); // 63
    // 63 + 2 = 65, so it is refused, and no record may be left behind, not even one that is
    // switched off.
    NotificationInfo second = everyXDays("T", 2, LocalDate(2018, 4, 3), 2);
    EXPECT_EQ(service().scheduleNotificationWithInfo(second), MNScheduleRefusedByBudget);
    EXPECT_FALSE(MNNotification::notificationWithType(1, "EveryXDays", "T").has_value());
}

TEST_F(BudgetTest, OneTimeMethodWhoseMomentPassedIsChargedNothingAndNeverRefused) {
    for (int i = 0; i < 9; ++i) chargeBudget(7, "f" + std::to_string(i));
    chargeBudget(1, "last"); // 64
    // The moment lies before the fixture's present, so the charge is 0 and 64 + 0 still fits a
    // full budget.
    NotificationInfo passed{{ni::Type, 2}, {ni::Key, "ai"}, {ni::Enabled, true},
                            {ni::Date, ni::dateValue(LocalDate(2018, 4, 1, 10, 0))}};
    EXPECT_EQ(service().scheduleNotificationWithInfo(passed), MNScheduleAccepted);
    // The reminder is recorded all the same, with a charge of 0.
    EXPECT_EQ(MNNotification::notificationWithType(2, "ai")->count(), 0);
}

} // namespace
} // namespace remindertest
