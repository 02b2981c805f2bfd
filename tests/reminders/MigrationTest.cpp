// Moving the alert settings of older versions into reminder records.
#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/reminders/ReminderFixture.h"

namespace remindertest {
namespace {

using nlohmann::json;

// Checks migrateOldAlerts against the two places where the older settings live: the stored
// defaults and the pending notifications. A test seeds one or both, calls the migration, then
// compares the MNNotification rows and the requests now pending at the center. The
// migratedOldPeriodAlerts flag ties the runs together: it is set once the records are written, and
// while it is set a further call changes nothing. A run whose writes fail leaves the flag unset
// and the old settings and requests in place, so a later call can start over.
class MigrationTest : public ReminderTest {
protected:
    void SetUp() override { openStore(); }
    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

    // The ampm part is 0 before noon and 1 after it, beside an hour on the twelve-hour clock:
    // 12:30 with 0 is stored as 3000 (00:30), 12:30 with 1 as 123000, and 9:05 with 1 as 210500.
    static json content(int day, int hour, int minute, int ampm) {
        return {{"dayComponent", day}, {"hourComponent", hour}, {"minuteComponent", minute}, {"ampmComponent", ampm}};
    }
    // An old custom alert as a pending notification of the older version.
    static void oldPendingAlert(int frequency, const std::string& id, json contentValue, const std::string& body) {
        notifications::Request r;
        // The same date, hour and weekly repeat serve whatever the frequency, so a record with the
        // right time must have it from contentKey: the monthly alert comes out at 21:05, not at
        // 8:00.
        r.fireDate = LocalDate(2018, 4, 10, 8);
        r.repeat = notifications::Repeat::Week;
        r.alertBody = body;
        r.userInfo = {{"customKey", true}, {"indexKey", frequency}, {"uniqueIDKey", id}, {"contentKey", contentValue}};
        center().schedule(r);
    }
    // Here the day component holds the interval in days, and the text and the first day travel
    // inside the entry, where an old pending alert has its text in the body of the request.
    static json everyXEntry(const std::string& id, int interval, Date first) {
        return {{"customKey", true},         {"indexKey", 3},
                {"uniqueIDKey", id},         {"contentKey", content(interval, 8, 15, 0)},
                {"alertBodyKey", "Pill " + id}, {"startDateKey", ni::dateValue(first)}};
    }
    // Puts the fields of a custom record on one line, so a mismatch shows them together; a NULL
    // text and an empty one look alike here.
    static std::vector<std::string> customRows() {
        std::vector<std::string> rows;
        for (auto& r : MNNotification::notificationsWithType(1)) {
            rows.push_back(r.key().value_or("") + " " + r.name().value_or("") + " " + r.message().value_or("") +
                           " day " + std::to_string(r.startDay()) + " at " + std::to_string(r.hhmmss()) + " from " +
                           std::to_string(r.yyyymmdd()) + " count " + std::to_string(r.count()));
        }
        // Sorted so that the expected lists do not rest on the order in which the table gives its
        // rows.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

TEST_F(MigrationTest, OldPeriodAlertsBecomeRecordsWithOnePendingNotificationEach) {
    addStart(2018, 3, 23); // next period 20 April
    defaults().setBool(PeriodAlertKey, true);
    // The key is the number of days before, and the value lends just its time of day: "3" becomes
    // start day -3 at 80000. The keys "9", "-1" and "x" yield no record and do not hold up the
    // others.
    defaults().setObject(PeriodAlertSchedKey, {{"1", ni::dateValue(LocalDate(2001, 1, 1, 8))},
                                               {"3", ni::dateValue(LocalDate(2001, 1, 1, 8))},
                                               {"9", ni::dateValue(LocalDate(2001, 1, 1, 8))},
                                               {"-1", ni::dateValue(LocalDate(2001, 1, 1, 8))},
                                               {"x", ni::dateValue(LocalDate(2001, 1, 1, 8))}});
    // A kind that is switched off gets no record even though it has a schedule; its two settings
    // are removed all the same.
    defaults().setBool(FertileAlertKey, false);
    defaults().setObject(FertileAlertSchedKey, {{"2", ni::dateValue(LocalDate(2001, 1, 1, 8))}});
    defaults().setBool(OvulationAlertKey, true);
    defaults().setObject(OvulationAlertSchedKey, {{"0", ni::dateValue(LocalDate(2001, 1, 1, 20, 30))}});

    service().migrateOldAlerts();

    std::vector<std::string> rows;
    for (auto& r : MNNotification::notificationsWithType(0))
        rows.push_back(r.key().value_or("") + " " + std::to_string(r.startDay()) + " " + std::to_string(r.hhmmss()) +
                       (r.enabled() ? " on" : " off"));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Ovulation 0 203000 on", "Period -1 80000 on", "Period -3 80000 on"}));
    // Counted back from 20 April, three days before is the 17th and one day before the 19th. The
    // ovulation falls 14 days before the period, on the 6th, at its own 20:30.
    EXPECT_EQ(pendingTimes(pending()),
              (std::vector<std::string>{"2018-04-06 20:30", "2018-04-17 08:00", "2018-04-19 08:00"}));
    for (const char* key : {PeriodAlertKey, PeriodAlertSchedKey, FertileAlertKey, FertileAlertSchedKey,
                            OvulationAlertKey, OvulationAlertSchedKey})
        EXPECT_FALSE(defaults().hasStoredValue(key)) << key;
    EXPECT_TRUE(defaults().boolForKey(migratedOldPeriodAlerts));
}

TEST_F(MigrationTest, OldCustomAlertsBecomeRecordsAndReplaceTheOldNotifications) {
    // The older weekday 2 becomes day 1 in the record, while the monthly day 15 stays 15.
    oldPendingAlert(1, "mon-am", content(2, 12, 30, 0), "Weekly AM");
    oldPendingAlert(1, "mon-pm", content(2, 12, 30, 1), "Weekly PM");
    oldPendingAlert(2, "month", content(15, 9, 5, 1), "Monthly");
    // A daily alert has a whole date as its content instead of components: its 6:45 survives as
    // 64500, and the day in 2010 is dropped, hence "from 0".
    oldPendingAlert(0, "day", ni::dateValue(LocalDate(2010, 6, 1, 6, 45)), "Daily");
    // Frequency 3 is read from the list under xAlertArraysKey. This alert is not in that list, so
    // it leaves no record.
    oldPendingAlert(3, "skipped", content(3, 8, 0, 0), "Every x from the list only");
    notifications::Request unrelated;
    // Type 9 is none of the old alerts, yet this request goes too: the loop below expects type 1
    // of whatever is still pending.
    unrelated.fireDate = LocalDate(2018, 5, 1, 8);
    unrelated.userInfo = {{"type", 9}};
    center().schedule(unrelated);
    // An interval of 0 is raised to 1, so x2 comes out with day 1.
    defaults().setObject(xAlertArraysKey, json::array({everyXEntry("x1", 3, LocalDate(2018, 4, 1)),
                                                      everyXEntry("x2", 0, LocalDate(2018, 4, 1))}));

    service().migrateOldAlerts();

    EXPECT_EQ(customRows(), (std::vector<std::string>{
                                "Daily day Daily day 0 at 64500 from 0 count 1",
                                "EveryXDays x1 Pill x1 day 3 at 81500 from 20180401 count 7",
                                "EveryXDays x2 Pill x2 day 1 at 81500 from 20180401 count 7",
                                "Monthly month Monthly day 15 at 210500 from 0 count 1",
                                "Weekly mon-am Weekly AM day 1 at 3000 from 0 count 1",
                                "Weekly mon-pm Weekly PM day 1 at 123000 from 0 count 1",
                            }));
    EXPECT_FALSE(defaults().hasStoredValue(xAlertArraysKey));

    // Every old notification is gone; the new ones carry the new infos.
    std::map<std::string, int> byName;
    for (auto& r : pending()) {
        EXPECT_EQ(ni::integer(r.userInfo, ni::Type, -1), 1) << r.userInfo.dump();
        byName[ni::string(r.userInfo, ni::Name)]++;
    }
    EXPECT_EQ(byName, (std::map<std::string, int>{{"day", 1}, {"month", 1}, {"mon-am", 1}, {"mon-pm", 1},
                                                  {"x1", 7}, {"x2", 7}}));
}

TEST_F(MigrationTest, EveryXDaysAlertsShareFortySixNotificationsButEachKeepsOne) {
    struct Case {
        int alerts;
        // 46 divided by the number of alerts, rounded down and held between 1 and 7: 46/10 gives 4
        // and 46/23 gives 2, while 46/1 is cut to 7 and 46/50 is raised from 0 to 1. Fifty alerts
        // therefore take 50 notifications, more than the shared 46.
        int each;
    } cases[] = {{1, 7}, {6, 7}, {10, 4}, {23, 2}, {50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alerts);
        EXPECT_TRUE(MNNotification::removeAll());
        // With the flag of the previous case still set, the next case would migrate nothing.
        defaults().removeObjectForKey(migratedOldPeriodAlerts);
        json list = json::array();
        for (int i = 0; i < c.alerts; ++i) list.push_back(everyXEntry("a" + std::to_string(i), 5, LocalDate(2018, 4, 1)));
        defaults().setObject(xAlertArraysKey, list);
        service().migrateOldAlerts();
        auto records = MNNotification::notificationsWithType(1, "EveryXDays");
        ASSERT_EQ(records.size(), static_cast<std::size_t>(c.alerts));
        for (auto& r : records) EXPECT_EQ(r.count(), c.each);
    }
}

TEST_F(MigrationTest, SecondRunChangesNothing) {
    addStart(2018, 3, 23);
    defaults().setBool(PeriodAlertKey, true);
    defaults().setObject(PeriodAlertSchedKey, {{"2", ni::dateValue(LocalDate(2001, 1, 1, 8))}});
    oldPendingAlert(1, "w", content(2, 8, 0, 0), "Weekly");
    service().migrateOldAlerts();
    auto rowsBefore = customRows();
    auto pendingBefore = pendingTimes(pending());
    // One from the period alert two days before, one from the weekly alert.
    ASSERT_EQ(pendingBefore.size(), 2u);

    // Settings of the older version that turn up again are left alone.
    defaults().setBool(PeriodAlertKey, true);
    defaults().setObject(PeriodAlertSchedKey, {{"4", ni::dateValue(LocalDate(2001, 1, 1, 8))}});
    service().migrateOldAlerts();
    EXPECT_EQ(customRows(), rowsBefore);
    EXPECT_EQ(MNNotification::notificationsWithType(0).size(), 1u);
    EXPECT_EQ(pendingTimes(pending()), pendingBefore);
}

TEST_F(MigrationTest, FreshInstallationOnlyClearsPendingNotificationsAndSetsTheFlag) {
    notifications::Request stray;
    stray.fireDate = LocalDate(2018, 5, 1, 8);
    center().schedule(stray);
    service().migrateOldAlerts();
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(MNNotification::notificationsWithType(0).empty());
    EXPECT_TRUE(MNNotification::notificationsWithType(1).empty());
    EXPECT_TRUE(defaults().boolForKey(migratedOldPeriodAlerts));
}

TEST_F(MigrationTest, AFailedWriteKeepsTheOldSettingsForTheNextLaunch) {
    defaults().setBool(PeriodAlertKey, true);
    defaults().setObject(PeriodAlertSchedKey, {{"2", ni::dateValue(LocalDate(2001, 1, 1, 8))}});
    oldPendingAlert(1, "w", content(2, 8, 0, 0), "Weekly");
    defaults().setObject(xAlertArraysKey, json::array({everyXEntry("x", 3, LocalDate(2018, 4, 1))}));

    // useDatabase replaces the handle the record class works with, so the writable one is kept
    // here for the second try.
    DatabaseHandle writable = MNNotification::database();
    MNNotification::useDatabase(Database::open(store().currentDBPath(), Database::OpenMode::ReadOnly));
    service().migrateOldAlerts();
    EXPECT_FALSE(defaults().boolForKey(migratedOldPeriodAlerts));
    EXPECT_TRUE(defaults().hasStoredValue(PeriodAlertSchedKey));
    EXPECT_TRUE(defaults().hasStoredValue(xAlertArraysKey));
    EXPECT_EQ(pending().size(), 1u) << "the old notification stays";

    MNNotification::useDatabase(writable);
    service().migrateOldAlerts();
    EXPECT_TRUE(defaults().boolForKey(migratedOldPeriodAlerts));
    // One period row and the two custom ones, w and x: the failed run left no rows behind that the
    // second could double.
    EXPECT_EQ(MNNotification::notificationsWithType(0).size(), 1u);
    EXPECT_EQ(customRows().size(), 2u);
}

} // namespace
} // namespace remindertest
