/*
 * Checks how a Period is written, changed and removed, by comparing three things after each step:
 * the rows in the periods table, the calls logged by a recording delegate, and the class-wide
 * lists of dates. The base fixture opens the store, then SetUp installs a new recorder for the
 * test. The shorthand helpers such as start() go through the same save() as the code under test,
 * so they also log calls. Tests that look at later calls alone therefore clear the log first.
 */
#include "tests/model/PeriodTestFixture.h"

namespace periodtest {
namespace {

using Calls = std::vector<std::string>;

class PeriodRecordTest : public PeriodTest {
protected:
    // The test keeps its own pointer next to the one handed to Period, so it can read and clear
    // the log while the delegate is in use.
    std::shared_ptr<PeriodRecordingDelegate> recorder = std::make_shared<PeriodRecordingDelegate>();
    void SetUp() override {
        PeriodTest::SetUp();
        // The delegate is set for the whole class, not for one record. Setting it after the base
        // SetUp keeps whatever opening the store does out of the log.
        Period::setDelegate(recorder);
    }
    // COUNT(*) yields one row even for an empty table, so -1 means that the query itself failed
    // and can't pass for zero rows.
    static std::int64_t rowCount() {
        ResultSet rs = db().executeQuery("SELECT COUNT(*) FROM periods");
        return rs.next() ? rs.longForColumnIndex(0) : -1;
    }
};

TEST_F(PeriodRecordTest, SaveUpdateAndRemoveWalkTheChangeStatusesAndTellTheDelegate) {
    Period p;
    EXPECT_EQ(p.primaryKey(), -1);
    EXPECT_FALSE(p.isPersisted());
    EXPECT_EQ(p.type(), Period::PeriodStart);
    EXPECT_EQ(p.yyyymmdd(), 0);
    // The status is 0 before any write, 1 after the insert, 2 after an update and 3 after the
    // removal.
    EXPECT_EQ(p.changeStatus(), 0u);
    EXPECT_FALSE(p.date().has_value());

    p.setDate(testsupport::LocalDate(2018, 5, 1, 15, 30));
    EXPECT_EQ(p.yyyymmdd(), 20180501);
    EXPECT_EQ(*p.date(), Day(2018, 5, 1)); // the local midnight, not the time given
    ASSERT_TRUE(p.save());
    EXPECT_TRUE(p.isPersisted());
    EXPECT_EQ(p.changeStatus(), 1u);
    EXPECT_EQ(recorder->calls, (Calls{"willSave:20180501", "didSave:20180501"}));
    {
        ResultSet rs = db().executeQuery("SELECT * FROM periods WHERE pk=?", {p.primaryKey()});
        ASSERT_TRUE(rs.next());
        // The date column holds 0.0 although a date was set: the day is stored in yyyymmdd alone,
        // here 2018 * 10000 + 5 * 100 + 1.
        EXPECT_EQ(rs.doubleForColumn("date"), 0.0);
        EXPECT_EQ(rs.longForColumn("yyyymmdd"), 20180501);
        EXPECT_EQ(rs.intForColumn("type"), 0);
    }

    // Kept to show that the second save updates the same row instead of adding another.
    const std::int64_t pk = p.primaryKey();
    p.setDate(Day(2018, 5, 3));
    ASSERT_TRUE(p.save());
    EXPECT_EQ(p.primaryKey(), pk);
    EXPECT_EQ(p.changeStatus(), 2u);
    EXPECT_EQ(Period::periodStartOnDate(Day(2018, 5, 3))->primaryKey(), pk);

    recorder->calls.clear();
    ASSERT_TRUE(p.remove());
    // Removal gives the key back its unsaved value, but the object keeps its day, which is why
    // didRemove can still report 20180503.
    EXPECT_EQ(p.primaryKey(), -1);
    EXPECT_EQ(p.changeStatus(), 3u);
    EXPECT_EQ(recorder->calls, (Calls{"willRemove:20180503", "didRemove:20180503"}));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(Period::hasData());
}

TEST_F(PeriodRecordTest, FailedWriteLeavesTheRecordAsItWasAndSkipsDidSave) {
    // Dropping the table makes the write itself fail. willSave comes before the write and is
    // logged all the same, while didSave needs a successful write.
    ASSERT_TRUE(db().executeUpdate("DROP TABLE periods"));
    Period p;
    p.setYyyymmdd(20180501);
    EXPECT_FALSE(p.save());
    EXPECT_EQ(p.primaryKey(), -1);
    EXPECT_EQ(p.changeStatus(), 0u);
    EXPECT_TRUE(p.hasChangedYYYYMMDD());
    EXPECT_EQ(recorder->calls, (Calls{"willSave:20180501"}));
}

TEST_F(PeriodRecordTest, OldDayKeyFollowsLoadAndSave) {
    start(2018, 5, 1);
    Period loaded = *Period::periodStartOnDate(Day(2018, 5, 1));
    EXPECT_EQ(loaded.oldYYYYMMDD(), 20180501);
    // The flag is true right after loading, although old and current day are equal, so it can't be
    // read as a comparison of the two keys.
    EXPECT_TRUE(loaded.hasChangedYYYYMMDD());

    // Two changes without a save between them: the old key stays at the loaded day, 1 May, and
    // does not move to 3 May. The save below makes 4 May the new old key.
    loaded.setDate(Day(2018, 5, 3));
    loaded.setDate(Day(2018, 5, 4));
    EXPECT_EQ(loaded.oldYYYYMMDD(), 20180501);
    EXPECT_EQ(*loaded.oldDate(), Day(2018, 5, 1));
    ASSERT_TRUE(loaded.save());
    EXPECT_FALSE(loaded.hasChangedYYYYMMDD());

    loaded.setDate(Day(2018, 5, 6));
    EXPECT_EQ(loaded.oldYYYYMMDD(), 20180504);

    Period fresh;
    EXPECT_FALSE(fresh.oldDate().has_value());
    fresh.setYyyymmdd(20180707);
    EXPECT_EQ(fresh.oldYYYYMMDD(), 20180707); // a new event remembers its first day
}

TEST_F(PeriodRecordTest, RemovingAnEventThatWasNeverStoredChangesNothing) {
    start(2018, 3, 1);
    Period never;
    // The unsaved event has the same day as the stored start, so a removal that matched by day
    // rather than by primary key would hit the wrong row.
    never.setYyyymmdd(20180301);
    // Without a table any statement would fail: a true answer shows none ran.
    ASSERT_TRUE(db().executeUpdate("ALTER TABLE periods RENAME TO periods_kept"));
    // Comparing the count also catches a statement that failed while remove() still answered true.
    const auto failures = db().failureCount();
    EXPECT_TRUE(never.remove());
    EXPECT_EQ(db().failureCount(), failures);
    EXPECT_EQ(never.primaryKey(), -1);
    EXPECT_EQ(never.changeStatus(), 0u);
    // Both entries come from start() above; the removal adds none.
    EXPECT_EQ(recorder->calls, (Calls{"willSave:20180301", "didSave:20180301"}));
    ASSERT_TRUE(db().executeUpdate("ALTER TABLE periods_kept RENAME TO periods"));
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(PeriodRecordTest, RemoveAllDeletesEveryRowAndReloadsTheLists) {
    start(2018, 3, 1);
    end(2018, 3, 4);
    pregnancy(2018, 12, 1);
    // Reading the lists before the removal fills them, so the checks afterwards would notice a
    // list that was not reloaded.
    ASSERT_EQ(Period::allPeriodStartDates().size(), 1u);
    ASSERT_EQ(Period::allPeriodEndDates().size(), 1u);
    // Two entries: the start and the pregnancy. The period end is not part of this list.
    ASSERT_EQ(Period::allPeriodStartAndPregnancyEndDates().size(), 2u);
    recorder->calls.clear();

    EXPECT_TRUE(Period::removeAll());
    EXPECT_EQ(recorder->calls, (Calls{"willRemoveAll", "didRemoveAll"}));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(Period::allPeriodStartDates().empty());
    EXPECT_TRUE(Period::allPeriodEndDates().empty());
    EXPECT_FALSE(Period::containsPeriodEndDate(Day(2018, 3, 4)));
    EXPECT_TRUE(Period::allPeriodStartAndPregnancyEndDates().empty());
}

TEST_F(PeriodRecordTest, CachedListsFollowEverySaveAndRemove) {
    Period s = start(2018, 3, 1);
    ASSERT_EQ(keysOf(Period::allPeriodStartDates()), (std::vector<DayKey>{20180301}));
    Period e = end(2018, 3, 5);
    ASSERT_TRUE(Period::containsPeriodEndDate(Day(2018, 3, 5)));
    pregnancy(2018, 3, 20);
    EXPECT_EQ(keysOf(Period::allPeriodStartAndPregnancyEndDates()), (std::vector<DayKey>{20180301, 20180320}));

    // The returned copy carries its primary key, so this save moves the existing row, and 1 March
    // must vanish from the list.
    s.setDate(Day(2018, 3, 2));
    ASSERT_TRUE(s.save());
    EXPECT_EQ(keysOf(Period::allPeriodStartDates()), (std::vector<DayKey>{20180302}));
    // A stored event that changes its type leaves its old list as well.
    e.setType(Period::PeriodStart);
    ASSERT_TRUE(e.save());
    EXPECT_FALSE(Period::containsPeriodEndDate(Day(2018, 3, 5)));
    EXPECT_EQ(keysOf(Period::allPeriodStartDates()), (std::vector<DayKey>{20180302, 20180305}));
    ASSERT_TRUE(e.remove());
    EXPECT_EQ(keysOf(Period::allPeriodStartDates()), (std::vector<DayKey>{20180302}));
}

TEST_F(PeriodRecordTest, DescriptionAndModuleRows) {
    Period p = add(Period::Ovulation, 20180415);
    // The description prints the time in UTC: local midnight on 15 April is 04:00 there, as the
    // test zone is four hours behind.
    EXPECT_EQ(p.description(), "Period {pk: " + std::to_string(p.primaryKey()) +
                                   ", type: 4, date: 2018-04-15 04:00:00 +0000, yyyymmdd: 20180415}");
    start(2018, 3, 30);
    nlohmann::json rows = Period::allDataForTTCJS();
    ASSERT_EQ(rows.size(), 2u);
    // This start was saved second but comes first, so the rows do not follow the order of
    // insertion.
    EXPECT_EQ(rows[0]["yyyymmdd"], 20180330);
    EXPECT_EQ(rows[0]["period_type"], 0);
    EXPECT_EQ(rows[1], (nlohmann::json{{"id", p.primaryKey()}, {"period_type", 4}, {"yyyymmdd", 20180415}}));
}

TEST_F(PeriodRecordTest, DayWithoutMidnightStandsAtOneInTheMorning) {
    // On this day the clocks in São Paulo went from 00:00 straight to 01:00, so the day begins at
    // 01:00.
    testsupport::ScopedTimeZone zone("America/Sao_Paulo");
    Period p = start(2018, 11, 4);
    Period loaded = *Period::lastPeriod();
    EXPECT_EQ(*loaded.date(), testsupport::LocalDate(2018, 11, 4, 1, 0, 0));
    EXPECT_EQ(DayKeyFromDate(loaded.date()), 20181104);
    // The lookup goes by calendar day: 23:00 matches an event that stands at 01:00.
    EXPECT_TRUE(Period::containsPeriodStartDate(testsupport::LocalDate(2018, 11, 4, 23, 0, 0)));
}

} // namespace
} // namespace periodtest
