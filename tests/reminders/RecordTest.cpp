// The reminder table, the record class and the conversions between records and infos.
#include "tests/reminders/ReminderFixture.h"

namespace remindertest {
namespace {

// Follows a reminder through its two forms: the info, a JSON object the service takes and returns,
// and the row of the notifications table that MNNotification loads and saves. The tests hand infos
// to the service, look at the raw columns with SQL through row() and rowCount(), and ask the
// service for the infos again, so that writing and reading back are checked apart. SetUp opens the
// store before any of this, and db() uses the record class's own handle, so both see the same
// rows.
class RecordTest : public ReminderTest {
protected:
    void SetUp() override { openStore(); }
    Database& db() { return *MNNotification::database(); }
    // Gives the first matching row as ten texts in the order of the SELECT, so index 3 is
    // start_day and index 9 is count; no match gives an empty list. The where text goes into the
    // statement as it stands, while values for its ? marks come through args.
    std::vector<std::string> row(const std::string& where, const SqlArgs& args = {}) {
        std::vector<std::string> values;
        ResultSet rs = db().executeQuery(
            "SELECT type, yyyymmdd, hhmmss, start_day, end_day, enabled, key, name, message, count FROM notifications " +
                where,
            args);
        if (!rs.next()) return values;
        // NULL is spelled out so that it can be told from an empty text.
        for (int i = 0; i < rs.columnCount(); ++i) values.push_back(rs.columnIndexIsNull(i) ? "NULL" : rs.stringForColumnIndex(i));
        return values;
    }
    std::int64_t rowCount() {
        ResultSet rs = db().executeQuery("SELECT count(*) FROM notifications");
        // The -1 sets a query that gave no row apart from an empty table, which counts 0.
        return rs.next() ? rs.longForColumnIndex(0) : -1;
    }
};

TEST_F(RecordTest, TableIsCreatedWithTheStatementOfTheReminderTable) {
    // SQLite keeps the text of the CREATE TABLE statement here, so the comparison covers quotes,
    // defaults and column order, and a new column has to be added to the expected text as well.
    ResultSet rs = db().executeQuery("SELECT sql FROM sqlite_master WHERE name='notifications'");
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.stringForColumnIndex(0),
              "CREATE TABLE notifications ('pk' INTEGER PRIMARY KEY, 'type' INTEGER DEFAULT 0, 'yyyymmdd' INTEGER "
              "DEFAULT 0, 'hhmmss' INTEGER DEFAULT 0, 'start_day' INTEGER DEFAULT 0, 'end_day' INTEGER DEFAULT 0, "
              "'enabled' INTEGER DEFAULT 0, 'key' TEXT, 'name' TEXT, 'message' TEXT, 'count' INTEGER DEFAULT 0)");
}

TEST_F(RecordTest, EmptyTableAnswersNothing) {
    EXPECT_EQ(MNNotification::notificationsTotalCount(), 0);
    EXPECT_TRUE(MNNotification::notificationsWithType(0).empty());
    EXPECT_FALSE(MNNotification::notificationWithType(1, "Daily").has_value());
    EXPECT_FALSE(MNNotification::hasEnabledNotificationsWithType(0));
    EXPECT_TRUE(service().customNotificationInfos().empty());
    // A list without reminders comes back empty, but a single info that is not there comes back as
    // JSON null, so is_null() is the test for it.
    EXPECT_TRUE(service().notificationInfoForIntimacy().is_null());
}

TEST_F(RecordTest, PeriodReminderTwoDaysBeforeIsStoredAsTheRowOfItsKind) {
    addStart(2018, 3, 23);
    // The days before are stored negated in start_day: 2 becomes -2, and reading back turns it
    // into 2 again. The time 7:00 is kept as the number 70000.
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 2)), MNScheduleAccepted);
    EXPECT_EQ(row("WHERE type=0"),
              (std::vector<std::string>{"0", "0", "70000", "-2", "0", "1", "Period", "", "", "1"}));
    // Found again only with its own days before.
    EXPECT_FALSE(service().notificationInfoForPFOWithKey("Period", 2).is_null());
    EXPECT_TRUE(service().notificationInfoForPFOWithKey("Period", 3).is_null());
    EXPECT_TRUE(service().notificationInfoForPFOWithKey("Fertility", 2).is_null());

    NotificationInfo info = service().notificationInfoForPFOWithKey("Period", 2);
    EXPECT_EQ(info[ni::Type], 0);
    EXPECT_EQ(info[ni::DaysBefore], 2);
    EXPECT_EQ(info[ni::Enabled], true);
    EXPECT_EQ(TimeKeyFromDate(ni::date(info, ni::Time)), 70000);
}

TEST_F(RecordTest, SwitchingOffNeverDeletesAndAnUnstoredOffReminderStaysUnstored) {
    // True is returned although nothing was stored, so success does not mean that a row exists.
    ASSERT_TRUE(service().recordNotificationWithTypeWithNotificationInfo(pfo("Ovulation", 1, false)));
    EXPECT_EQ(rowCount(), 0);

    ASSERT_TRUE(service().recordNotificationWithTypeWithNotificationInfo(pfo("Ovulation", 1, true, 8)));
    // The row is updated, not removed: the new time 90000 is kept although the reminder is now
    // off, and the count drops to 0.
    ASSERT_TRUE(service().recordNotificationWithTypeWithNotificationInfo(pfo("Ovulation", 1, false, 9)));
    EXPECT_EQ(row("WHERE type=0"),
              (std::vector<std::string>{"0", "0", "90000", "-1", "0", "0", "Ovulation", "", "", "0"}));
}

TEST_F(RecordTest, NullTextsReadBackAsNoneAndAreWrittenBackEmpty) {
    // Inserted with plain SQL because save() writes empty texts, as shown below; key, name and
    // message are left out and have no default, so they are NULL.
    ASSERT_TRUE(db().executeUpdate("INSERT INTO notifications (type, enabled, count) VALUES (5, 1, 7)"));
    auto record = MNNotification::notificationsWithType(5);
    ASSERT_EQ(record.size(), 1u);
    EXPECT_FALSE(record[0].key().has_value());
    EXPECT_FALSE(record[0].name().has_value());
    ASSERT_TRUE(record[0].save());
    EXPECT_EQ(row("WHERE type=5"), (std::vector<std::string>{"5", "0", "0", "0", "0", "1", "", "", "", "7"}));
    // A key stored as NULL is looked up as the empty text, as the intimacy reminder is.
    EXPECT_FALSE(service().notificationInfoForIntimacy().is_null());
}

TEST_F(RecordTest, RemoveForgetsThePrimaryKeyAndRemoveAllEmptiesTheTable) {
    MNNotification n;
    n.setType(3);
    n.setKey("");
    ASSERT_TRUE(n.save());
    // A primary key of -1 marks an object without a row. save() gives it a key and remove() takes
    // the key back, so the object no longer points at the deleted row.
    EXPECT_NE(n.primaryKey(), -1);
    ASSERT_TRUE(n.remove());
    EXPECT_EQ(n.primaryKey(), -1);
    EXPECT_EQ(rowCount(), 0);
    ASSERT_TRUE(service().recordNotificationWithTypeWithNotificationInfo(pfo("Period", 0)));
    ASSERT_TRUE(MNNotification::removeAll());
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(RecordTest, CustomRecordsKeepTheirNameAndEachFrequencyItsFields) {
    NotificationInfo weekly = custom("Weekly", "W");
    // start_day means something else for each of these frequencies: the weekday for Weekly (3),
    // the day of the month for Monthly (31), the interval for EveryXDays (4).
    weekly[ni::DayOfWeek] = 3;
    NotificationInfo monthly = custom("Monthly", "M");
    monthly[ni::DayOfMonth] = 31;
    NotificationInfo every = everyXDays("E", 4, LocalDate(2018, 4, 5), 3);
    NotificationInfo daily = custom("Daily", "D");
    daily.erase(ni::Date); // as older daily alerts were moved over
    NotificationInfo daily2 = custom("Daily", "D2");
    for (auto* info : {&weekly, &monthly, &every, &daily, &daily2})
        ASSERT_TRUE(service().recordNotificationWithTypeWithNotificationInfo(*info));

    EXPECT_EQ(row("WHERE name=?", {"W"}), (std::vector<std::string>{"1", "0", "70000", "3", "0", "1", "Weekly", "W",
                                                                     "Message W", "1"}));
    EXPECT_EQ(row("WHERE name=?", {"M"})[3], "31");
    // Here yyyymmdd holds the first day and count the length of the series; the weekly row above
    // has 0 and 1 there.
    EXPECT_EQ(row("WHERE name=?", {"E"}), (std::vector<std::string>{"1", "20180405", "80000", "4", "0", "1",
                                                                     "EveryXDays", "E", "Pill E", "3"}));
    // The two dailies share type and key and differ by name, so the second did not overwrite the
    // first.
    EXPECT_EQ(MNNotification::notificationsWithType(1, "Daily").size(), 2u);

    std::map<std::string, NotificationInfo> byName;
    // A name that came back twice would shrink the map, so five entries mean five distinct
    // reminders.
    for (auto& info : service().customNotificationInfos()) byName[info[ni::Name]] = info;
    ASSERT_EQ(byName.size(), 5u);
    EXPECT_EQ(byName["W"][ni::DayOfWeek], 3);
    EXPECT_FALSE(byName["W"].contains(ni::Date));
    EXPECT_EQ(byName["M"][ni::DayOfMonth], 31);
    EXPECT_EQ(byName["E"][ni::DayInterval], 4);
    EXPECT_EQ(byName["E"][ni::Count], 3);
    EXPECT_EQ(DayKeyFromDate(ni::date(byName["E"], ni::Date)), 20180405);
    // A reminder stored without a first day gets none made up from day key 0.
    EXPECT_FALSE(byName["D"].contains(ni::Date));
    EXPECT_EQ(byName["D"][ni::Message], "Message D");
}

TEST_F(RecordTest, EveryXDaysRecordWithCountZeroKeepsZeroAndIsChargedSevenWhenSwitchedOn) {
    ASSERT_TRUE(service().recordNotificationWithTypeWithNotificationInfo(everyXDays("E", 3, LocalDate(2018, 4, 1), 0)));
    // Set directly so that the row holds 0 whatever recording made of the 0 passed in; the table
    // has this one row, so no WHERE is needed.
    ASSERT_TRUE(db().executeUpdate("UPDATE notifications SET count=0, enabled=0"));
    NotificationInfo info = service().customNotificationInfos().at(0);
    EXPECT_EQ(info[ni::Count], 0);
    info[ni::Enabled] = true;
    // The stored 0 is shown as it is, but once the info is on it is charged 7, as many as the
    // migration gives a lone every-x-days alert.
    EXPECT_EQ(service().notificationCountForNotificationInfo(info), 7);
}

TEST_F(RecordTest, OneTimeMethodInfoCarriesItsMomentOnlyWhileOnAndToCome) {
    // The cases rest on the fixture's clock, which must stand after 08:59 on 2 April and before
    // 10:30 on 5 April 2018.
    struct Case {
        const char* name;
        bool enabled;
        Date moment;
        bool hasDate;
    } cases[] = {
        {"to come", true, LocalDate(2018, 4, 5, 10, 30, 20), true},
        {"passed", true, LocalDate(2018, 4, 2, 8, 59), false},
        {"off", false, LocalDate(2018, 4, 5, 10, 30), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(MNNotification::removeAll());
        // Switched on in all three cases: the off case needs a row first, which a first write with
        // the reminder off might not create, and is switched off by a second write.
        NotificationInfo info{{ni::Type, 2}, {ni::Key, "iui"}, {ni::Enabled, true}, {ni::Date, ni::dateValue(c.moment)}};
        ASSERT_TRUE(service().recordNotificationWithTypeWithNotificationInfo(info));
        if (!c.enabled) {
            info[ni::Enabled] = false;
            ASSERT_TRUE(service().recordNotificationWithTypeWithNotificationInfo(info));
        }
        auto record = MNNotification::notificationWithType(2, "iui");
        ASSERT_TRUE(record);
        // The row keeps its day in all three cases; it is the reading back into an info that
        // leaves out a moment passed or switched off.
        EXPECT_EQ(record->yyyymmdd(), DayKeyFromDate(c.moment));
        EXPECT_EQ(record->hhmmss() % 100, 0) << "cut to the whole minute";
        NotificationInfo back = service().notificationInfoForTTCMethodWithID("iui");
        EXPECT_EQ(back.contains(ni::Date), c.hasDate);
        EXPECT_FALSE(back.contains(ni::Time));
        if (c.hasDate) {
            EXPECT_EQ(local(*ni::date(back, ni::Date)), "2018-04-05 10:30");
        }
    }
}

TEST_F(RecordTest, DefaultInfosAreOffAtSevenWithTheDaysOfTheirKind) {
    // Compares the time of day alone, whatever date the value carries.
    auto at7 = [](const NotificationInfo& info) { return TimeKeyFromDate(ni::date(info, ni::Time)) == 70000; };
    NotificationInfo p = service().defaultNotificationInfoForForPFOWithKey("Fertility", 4);
    EXPECT_EQ(p[ni::DaysBefore], 4);
    EXPECT_EQ(p[ni::Enabled], false);
    EXPECT_TRUE(at7(p));

    NotificationInfo a = service().defaultNotificationInfoForCustomWithKey("EveryXDays");
    NotificationInfo b = service().defaultNotificationInfoForCustomWithKey("EveryXDays");
    // The name is what tells reminders of one frequency apart, as with the two dailies above, so
    // each call makes a fresh one of 36 characters.
    EXPECT_NE(a[ni::Name], b[ni::Name]);
    EXPECT_EQ(a[ni::Name].get<std::string>().size(), 36u);
    EXPECT_EQ(a[ni::DayInterval], 2);
    // The first day is the present moment itself, not midnight, so this holds only while the clock
    // reads the same in both calls.
    EXPECT_EQ(*ni::date(a, ni::Date), foundation::Clock::now());
    // Weekdays count from 0 and days of the month from 1, so each default is the first of its
    // range.
    EXPECT_EQ(service().defaultNotificationInfoForCustomWithKey("Weekly")[ni::DayOfWeek], 0);
    EXPECT_EQ(service().defaultNotificationInfoForCustomWithKey("Monthly")[ni::DayOfMonth], 1);

    NotificationInfo bbt = service().defaultNotificationInfoForTTCMethodWithID("bbt");
    EXPECT_EQ(bbt[ni::StartDay], 6);
    EXPECT_EQ(bbt[ni::EndDay], -2);
    EXPECT_TRUE(at7(bbt));
    // The whole object is compared: a one-time method starts with neither date nor time, unlike
    // bbt, and a field added to this default would fail here.
    EXPECT_EQ(service().defaultNotificationInfoForTTCMethodWithID("ai"),
              (NotificationInfo{{ni::Type, 2}, {ni::Key, "ai"}, {ni::Enabled, false}}));

    NotificationInfo fm = service().defaultNotificationInfoForFertilityMedicine();
    EXPECT_EQ(fm[ni::StartDay], 6);
    EXPECT_EQ(fm[ni::EndDay], 10);
    EXPECT_EQ(service().defaultNotificationInfoForPregnancyTest()[ni::DaysPastOvulation], 9);
    EXPECT_TRUE(at7(service().defaultNotificationInfoForIntimacy()));
    // The same type as the row inserted by hand in the test of NULL texts, which is why the
    // intimacy lookup finds that row.
    EXPECT_EQ(service().defaultNotificationInfoForIntimacy()[ni::Type], 5);
}

} // namespace
} // namespace remindertest
