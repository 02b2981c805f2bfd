/*
 * Checks what Period's class-wide queries answer over a history that each test builds record by
 * record: lists of starts, pregnancies and ovulations, neighbours of a day, the end matched to a
 * start, and cycle lengths. Results are mostly compared as yyyymmdd day keys. Records pile up
 * within a test, so an expectation holds only at its place in the sequence; moving a start or a
 * pregnancy up or down changes the answers after it.
 */
#include "tests/model/PeriodTestFixture.h"

namespace periodtest {
namespace {

using Keys = std::vector<DayKey>;

class PeriodQueriesTest : public PeriodTest {};

TEST_F(PeriodQueriesTest, Last24StartsAreTheNewestInAscendingOrder) {
    DayKey key = 20150105;
    Keys all;
    for (int i = 0; i < 30; ++i) {
        add(Period::PeriodStart, key);
        // The step goes through a date because keys are not evenly spaced: 20150105 plus 29 as a
        // number would be 20150134, while 29 days later is 20150203.
        all.push_back(key);
        key = DayKeyFromDate(DateByAddingDaysKeepingLocalTime(*DateFromDayKey(key), 29));
    }
    // Thirty starts less the newest 24 leaves six to skip, and the rest must stay in ascending
    // order.
    EXPECT_EQ(keysOf(Period::last24PeriodStartDates()), Keys(all.begin() + 6, all.end()));
    EXPECT_EQ(keysOf(Period::allPeriodStartDates()), all);
    EXPECT_EQ(Period::startPeriodsYYYYMMDDSet().size(), 30u);
}

TEST_F(PeriodQueriesTest, PregnancySplitsTheHistory) {
    start(2017, 1, 10);
    start(2017, 2, 8);
    pregnancy(2017, 11, 1);
    // The pregnancy is now the newest record, so there is no current period or cycle, yet
    // lastPeriod and lastFinishedPeriod still look past it to the February start. That start
    // counts as finished although no end was recorded.
    EXPECT_TRUE(Period::freshFromPregnancy());
    EXPECT_FALSE(Period::currentPeriod().has_value());
    EXPECT_FALSE(Period::currentCycleDate().has_value());
    EXPECT_EQ(Period::lastPeriod()->yyyymmdd(), 20170208);
    EXPECT_EQ(Period::lastFinishedPeriod()->yyyymmdd(), 20170208);

    start(2017, 11, 1); // on the pregnancy's very day: after it
    EXPECT_FALSE(Period::freshFromPregnancy());
    EXPECT_EQ(keysOf(Period::allPeriodStartDatesAfterLatestPregnancy()), Keys{20171101});
    // There are four records by now. A count of 3 drops the oldest, 20170110; a count of 10 is
    // more than there are and answers all four; 0 answers none. 20171101 appears twice, once for
    // the pregnancy and once for the start.
    for (const auto& [count, keys] : {std::pair<std::size_t, Keys>{0, {}}, {3, {20170208, 20171101, 20171101}},
                                      {10, {20170110, 20170208, 20171101, 20171101}}}) {
        SCOPED_TRACE(count);
        const std::vector<Period> newest = Period::newestPeriodStartAndPregnancyEndDates(count);
        EXPECT_EQ(keysOf(newest), keys);
        // Without this guard the empty answer for a count of 0 would make size() - 2 wrap round to
        // a huge index.
        if (newest.size() >= 2) {
            EXPECT_EQ(newest[newest.size() - 2].type(), Period::Pregnancy) << "the pregnancy first on its day";
        }
    }
    EXPECT_EQ(Period::currentPeriod()->yyyymmdd(), 20171101);
    EXPECT_EQ(Period::mostRecentPregnancy()->yyyymmdd(), 20171101);
    EXPECT_TRUE(Period::currentPeriod()->isCurrentCycle());
    // "Before" leaves out the day itself, so this is the start of 20170208, whose cycle is over.
    EXPECT_FALSE(Period::startPeriodBeforeYYYYMMDD(20171101)->isCurrentCycle());

    Period older = *Period::pregnancyPeriodBeforeYYYYMMDD(20180101);
    EXPECT_EQ(older.yyyymmdd(), 20171101);
    EXPECT_FALSE(older.isCurrentPregnancy());
    defaults().setBool(PregnancyModeEnabledKey, true);
    // The same object answers differently once the setting is on, so the answer depends on the
    // setting at the time of the call and not on when the record was read.
    EXPECT_TRUE(older.isCurrentPregnancy());
    EXPECT_TRUE(Period::containsPregnancyEndDate(Day(2017, 11, 1)));
    EXPECT_FALSE(Period::containsPregnancyEndDate(Day(2017, 2, 8)));
    EXPECT_EQ(keysOf(Period::pregnancyPeriodsFromYYYYMMDD(20170101, 20180101)), Keys{20171101});
    EXPECT_EQ(keysOf(Period::allPregnancyEndDates()), Keys{20171101});
}

// Before and After leave out the day asked about; BeforeOrOn takes it in. Indexes count the starts
// in ascending order from 0, and -1 means that there is no such start.
TEST_F(PeriodQueriesTest, NavigationByDayKey) {
    start(2018, 1, 1);
    start(2018, 2, 1);
    start(2018, 3, 1);
    EXPECT_EQ(Period::startPeriodBeforeYYYYMMDD(20180201)->yyyymmdd(), 20180101);
    EXPECT_EQ(Period::startPeriodIndexBeforeYYYYMMDD(20180201), 0);
    EXPECT_EQ(Period::startPeriodBeforeOrOnYYYYMMDD(20180201)->yyyymmdd(), 20180201);
    EXPECT_EQ(Period::startPeriodIndexBeforeOrOnYYYYMMDD(20180201), 1);
    EXPECT_EQ(Period::startPeriodAfterYYYYMMDD(20180201)->yyyymmdd(), 20180301);
    EXPECT_EQ(Period::startPeriodIndexAfterYYYYMMDD(20180201), 2);
    EXPECT_EQ(Period::startPeriodIndexBeforeYYYYMMDD(20180101), -1);
    EXPECT_EQ(Period::startPeriodIndexAfterYYYYMMDD(20180301), -1);
    EXPECT_FALSE(Period::startPeriodAfterYYYYMMDD(20180301).has_value());
    // The range takes in its first day and leaves out its last: ending at 20180201 drops the
    // February start, while ending at 20180302 keeps the one on 1 March.
    EXPECT_EQ(keysOf(Period::startPeriodsFromYYYYMMDD(20180101, 20180201)), Keys{20180101});
    EXPECT_EQ(keysOf(Period::startPeriodsFromYYYYMMDD(20180101, 20180302)), (Keys{20180101, 20180201, 20180301}));

    Period middle = *Period::periodStartOnDate(Day(2018, 2, 1));
    EXPECT_EQ(middle.nextStartPeriod()->yyyymmdd(), 20180301);
    EXPECT_EQ(middle.previousStartPeriod()->yyyymmdd(), 20180101);
    EXPECT_FALSE(Period::lastPeriod()->nextStartPeriod().has_value());

    EXPECT_EQ(KeyOfDate(Period::periodStartDateBeforeDate(Day(2018, 2, 1))), 20180101);
    EXPECT_EQ(KeyOfDate(Period::periodStartDateBeforeDate(Day(2018, 2, 2))), 20180201);
    EXPECT_FALSE(Period::periodStartDateBeforeDate(Day(2018, 1, 1)).has_value());
    EXPECT_EQ(KeyOfDate(Period::periodStartDateAfterDate(Day(2018, 2, 1))), 20180301);
    // Unlike the query for the date before, which accepts 2 February and answers the 1st, this one
    // needs a day that is itself a start, so it answers nothing although March follows.
    EXPECT_FALSE(Period::periodStartDateAfterDate(Day(2018, 2, 2)).has_value()); // no start that day
    EXPECT_FALSE(Period::periodStartDateAfterDate(Day(2018, 3, 1)).has_value()); // the newest

    // Added last, so that the expectations above see starts only. 20 February is now nearer to 1
    // March than the start of 1 February is.
    pregnancy(2018, 2, 20);
    EXPECT_EQ(KeyOfDate(Period::periodStartDateOrPregnancyDueDateBeforeDate(Day(2018, 3, 1))), 20180220);
}

TEST_F(PeriodQueriesTest, RecordedOvulationQueries) {
    ovulation(2018, 3, 14);
    ovulation(2018, 4, 12);
    EXPECT_TRUE(Period::containsOvulationForYear(2018, 4, 12));
    EXPECT_FALSE(Period::containsOvulationForYear(2018, 4, 13));
    EXPECT_FALSE(Period::containsOvulationForYear(-1, 4, 12));
    // Asked at 18:00: the time of day does not matter, only the day.
    EXPECT_TRUE(Period::containsOvulationDate(testsupport::LocalDate(2018, 3, 14, 18, 0)));
    EXPECT_EQ(Period::ovulationOnDate(Day(2018, 3, 14))->type(), Period::Ovulation);
    // The end of the range is left out, so 12 April is missing here; the call below gives no end
    // and finds it.
    EXPECT_EQ(keysOf(Period::ovulationPeriodsFromYYYYMMDD(20180314, 20180412)), Keys{20180314});
    EXPECT_EQ(keysOf(Period::ovulationPeriodsFromYYYYMMDD(20180315)), Keys{20180412});
    EXPECT_EQ(keysOf(Period::ovulationPeriodsBeforeYYYYMMDD(20180412)), Keys{20180314});
    EXPECT_EQ(keysOf(Period::allOvulationDates()), (Keys{20180314, 20180412}));
}

// Which end belongs to the period that starts on 1 March 2018.
TEST_F(PeriodQueriesTest, EndBelongsToTheStartWithin26DaysAndBeforeTheNextStart) {
    struct Case {
        const char* name;
        Keys ends;
        DayKey nextStart; // 0: none
        DayKey expected;  // 0: none
    };
    // The limits are tested from both sides: 1 March plus 26 days is 27 March, which is taken, and
    // the 28th is not. An end on the next start's day is refused, while one the day before is
    // taken.
    const Case cases[] = {
        {"no ends", {}, 0, 0},
        {"same day", {20180301}, 0, 20180301},
        {"26 days after", {20180327}, 0, 20180327},
        {"27 days after", {20180328}, 0, 0},
        {"the earlier of two in range", {20180305, 20180310}, 0, 20180305},
        {"one before the start is not its end", {20180225, 20180306}, 0, 20180306},
        {"on the next start's day", {20180320}, 20180320, 0},
        {"the day before the next start", {20180319}, 20180320, 20180319},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows run in one test, so without this the ends and starts of earlier rows would
        // still be there to be matched.
        resetData();
        Period s = start(2018, 3, 1);
        if (c.nextStart) add(Period::PeriodStart, c.nextStart);
        for (DayKey e : c.ends) add(Period::PeriodEnd, e);
        // The date query and the record query must agree, with 0 standing for no end in both. The
        // third query always answers an end, so only isPersisted tells a recorded one from a
        // default.
        EXPECT_EQ(KeyOfDate(Period::endDateForPeriodStartDate(Day(2018, 3, 1))), c.expected);
        auto record = Period::endPeriodForStartPeriod(s);
        EXPECT_EQ(record ? record->yyyymmdd() : 0, c.expected);
        Period endOrDefault = Period::existingOrDefaultEndPeriodForStartPeriod(s);
        EXPECT_EQ(endOrDefault.type(), Period::PeriodEnd);
        if (c.expected) {
            EXPECT_EQ(endOrDefault.yyyymmdd(), c.expected);
            EXPECT_TRUE(endOrDefault.isPersisted());
        } else {
            EXPECT_EQ(endOrDefault.yyyymmdd(), 20180304); // the fourth day of a default period
            EXPECT_FALSE(endOrDefault.isPersisted());
        }
    }
}

// A cycle runs from one start to the next: 3 February to 5 March is 25 days to the end of February
// plus 5, so 30. -1 means that there is no length, as for an end record, a start followed by a
// pregnancy, or the newest start.
TEST_F(PeriodQueriesTest, CycleLengthAndTheValidRange) {
    Period first = start(2018, 1, 1);
    Period second = start(2018, 1, 6);   // 5 days: below the minimum of 10
    Period third = start(2018, 2, 3);    // 28 days
    Period fourth = start(2018, 3, 5);
    pregnancy(2018, 3, 20);
    Period closing = end(2018, 1, 4);
    EXPECT_EQ(first.cycleLength(), 5);
    EXPECT_TRUE(first.isIgnoredDueToCycleLengthOutOfRange());
    EXPECT_EQ(second.cycleLength(), 28);
    EXPECT_FALSE(second.isIgnoredDueToCycleLengthOutOfRange());
    EXPECT_EQ(third.cycleLength(), 30);
    EXPECT_EQ(fourth.cycleLength(), -1); // followed by a pregnancy
    // -1 is below the minimum of 10 too, but a missing length does not count as out of range.
    EXPECT_FALSE(fourth.isIgnoredDueToCycleLengthOutOfRange());
    EXPECT_EQ(closing.cycleLength(), -1);
    Period newest = start(2018, 6, 1);
    EXPECT_EQ(newest.cycleLength(), -1);
}

TEST_F(PeriodQueriesTest, QueriesWithoutADatabaseAnswerNothing) {
    // A start is recorded first, so that an answer still drawn from the old database or from the
    // cache would show up as data below.
    start(2018, 3, 1);
    Period::useDatabase(nullptr);
    // Drops anything remembered from before, so the answers below reflect the missing database and
    // not earlier reads.
    Period::clearCache();
    EXPECT_TRUE(Period::allPeriodStartDates().empty());
    EXPECT_FALSE(Period::hasData());
    EXPECT_FALSE(Period::nextPeriodDate().has_value());
    EXPECT_EQ(Period::averageCycleLength(), 0);
    Period p;
    EXPECT_FALSE(p.save());
}

} // namespace
} // namespace periodtest
