/*
 * Checks the predictions derived from recorded events: average cycle, next period, ovulation,
 * fertile window, countdowns and due date. The tests store a few starts, fix today, and compare
 * the answers with days counted by hand. They concentrate on the edges: no history, a pregnancy
 * between starts, settings out of range, cycles of zero length, and time zones where a midnight is
 * missing or a day is an hour short. Loops over cases reset the store and settings each time, so
 * no case depends on the one before.
 */
#include "tests/model/PeriodTestFixture.h"

namespace periodtest {
namespace {

using Keys = std::vector<DayKey>;

class PredictionEdgeTest : public PeriodTest {};

TEST_F(PredictionEdgeTest, NoStartsMeansNoPrediction) {
    // A pregnancy alone gives no cycle to count from, so the answers are empty or zero even though
    // the table has a row.
    pregnancy(2018, 10, 1);
    EXPECT_FALSE(Period::nextPeriodDate().has_value());
    EXPECT_FALSE(Period::nextPeriod().has_value());
    EXPECT_TRUE(Period::next12PeriodDates().empty());
    EXPECT_FALSE(Period::nextOvulationDate().has_value());
    EXPECT_FALSE(Period::nextFertileDate().has_value());
    EXPECT_EQ(Period::averageCycleLength(), 0);
    EXPECT_FALSE(Period::earliestStartPeriodAffectingComputation().has_value());
    EXPECT_EQ(Period::currentCycleDay(), 0);
    EXPECT_EQ(Period::daysLeftUntilNextPeriod(), 0);
    EXPECT_EQ(Period::daysPassedSinceLastPeriod(Day(2018, 4, 2)), 0);
    EXPECT_EQ(Period::nextFertileCDRange(), FertileRange::notFound());
    // The not-found range uses the largest signed 64-bit value as location and the largest
    // unsigned one as length. Test for it before calculating with either.
    EXPECT_EQ(Period::nextFertileCDRange().location, 0x7fffffffffffffffULL);
    EXPECT_EQ(Period::nextFertileCDRange().length, ~0ULL);
    EXPECT_FALSE(Period::isDatePeriodDay(Day(2018, 4, 2)));
    EXPECT_FALSE(Period::isDatePeriodDayAtAnytimeWithAllowance(Day(2018, 4, 2)));
    EXPECT_FALSE(Period::periodStartDateOrFutureDateBeforeDate(Day(2018, 4, 2)).has_value());
    // The month list also shows recorded pregnancy dates, and nothing is predicted after this one.
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(10, 2018)), Keys{20181001});
    EXPECT_TRUE(Period::periodStartDatesForMonth(11, 2018).empty());
}

TEST_F(PredictionEdgeTest, AverageCycleLength) {
    struct Case {
        const char* name;
        Keys starts;
        bool alwaysDefault;
        // The setting holds the length minus one: 27 stands for 28 days and 30 for 31.
        long defaultCycleKey;
        int average;
        DayKey lastPeriod; // 0: none
    };
    // Third case: 1 to 29 January is 28 days and on to 27 February 29, so the mean of 28.5 rounds
    // up to 29. Fourth case: the intervals are 40, 28, 28 and 28 days; all four would average 31,
    // but the oldest is left out, giving 28. Fifth case: the interval of 365 days is not averaged,
    // yet its start is still the one returned.
    const Case cases[] = {
        {"one start", {20180301}, false, 27, 28, 0},
        {"one start, default 31", {20180301}, false, 30, 31, 0},
        {"28 and 29 round up", {20180101, 20180129, 20180227}, false, 27, 29, 20180101},
        {"only the newest three of four valid", {20171001, 20171110, 20171208, 20180105, 20180202}, false, 27, 28, 20171110},
        {"a skipped oldest interval still names the oldest start", {20170101, 20180101, 20180129}, false, 27, 28, 20170101},
        {"always the default", {20180101, 20180122, 20180212}, true, 29, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetData();
        for (DayKey key : c.starts) add(Period::PeriodStart, key);
        defaults().setBool(AlwaysDefaultCycleKey, c.alwaysDefault);
        defaults().setInteger(DefaultCycleKey, c.defaultCycleKey);
        AverageCycleResult result = Period::averageCycleLengthAndLastPeriodUsedForComputation();
        EXPECT_EQ(result.averageCycleLength, c.average);
        EXPECT_EQ(result.lastPeriod ? result.lastPeriod->yyyymmdd() : 0, c.lastPeriod);
        // The next period is the newest start plus the average in calendar days. The key is taken
        // apart by division: 20180227 gives 2018, 2 and 27, and 29 days later is 28 March.
        EXPECT_EQ(KeyOfDate(Period::nextPeriodDate()),
                  DayKeyFromDate(DateByAddingDaysKeepingLocalTime(Day(c.starts.back() / 10000, c.starts.back() / 100 % 100,
                                                                      c.starts.back() % 100),
                                                                  c.average)));
    }
}

TEST_F(PredictionEdgeTest, PregnancyAfterTheLastStartStopsPredicting) {
    start(2018, 1, 3);
    start(2018, 1, 31);
    pregnancy(2018, 2, 20);
    EXPECT_FALSE(Period::nextPeriodDate().has_value());
    EXPECT_EQ(Period::currentCycleDay(), 0);
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(1, 2018)), (Keys{20180103, 20180131}));
    // The pregnancy itself is listed in its month, while March stays empty because prediction has
    // stopped.
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(2, 2018)), Keys{20180220});
    EXPECT_TRUE(Period::periodStartDatesForMonth(3, 2018).empty());
    // The first start after it begins a new history.
    start(2018, 3, 25);
    // The 53 days from 31 January to 25 March span the pregnancy and are not averaged. The missing
    // earliest start below shows that 28 is the default here and not the January interval, which
    // happens to be 28 days too. 25 March + 28 days is 22 April.
    EXPECT_EQ(Period::averageCycleLength(), 28);
    EXPECT_FALSE(Period::earliestStartPeriodAffectingComputation().has_value());
    EXPECT_EQ(KeyOfDate(Period::nextPeriodDate()), 20180422);
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(3, 2018)), Keys{20180325});
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(4, 2018)), Keys{20180422});
}

TEST_F(PredictionEdgeTest, CountdownMovesWithTodayAndANewStart) {
    start(2018, 2, 4);
    start(2018, 3, 4); // next predicted 1 April
    setToday(2018, 3, 31);
    EXPECT_EQ(Period::daysLeftUntilNextPeriod(), 1);
    // The start counts as day 1, so 27 days after 4 March is cycle day 28. The count of days
    // passed below starts at 0 and ignores the time of day.
    EXPECT_EQ(Period::currentCycleDay(), 28);
    EXPECT_EQ(Period::daysPassedSinceLastPeriod(testsupport::LocalDate(2018, 3, 31, 23, 59)), 27);
    setToday(2018, 4, 5);
    // An overdue period counts on below zero instead of stopping at it.
    EXPECT_EQ(Period::daysLeftUntilNextPeriod(), -4);
    // A start today, the day before the predicted one: the prediction moves a cycle on.
    setToday(2018, 3, 31);
    start(2018, 3, 31);
    // The intervals are now 28 and 27 days; 27.5 rounds up to 28, and 31 March + 28 days is 28
    // April.
    EXPECT_EQ(KeyOfDate(Period::nextPeriodDate()), 20180428);
    EXPECT_EQ(Period::currentCycleDay(), 1);
}

TEST_F(PredictionEdgeTest, StartsOfAMonthAndTheStartBeforeADate) {
    start(2018, 1, 3);
    start(2018, 1, 31);
    start(2018, 3, 1);
    // The intervals are 28, 29 and 29 days, a mean of 28.67. From 28 April the predicted starts
    // follow every 29 days: 27 May, 25 June, 24 July and so on to 16 December and 14 January.
    start(2018, 3, 30); // average 29, next 28 April
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(1, 2018)), (Keys{20180103, 20180131}));
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(3, 2018)), (Keys{20180301, 20180330}));
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(4, 2018)), Keys{20180428});
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(7, 2018)), Keys{20180724});
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(12, 2018)), (Keys{20181216}));
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(13, 2018)), (Keys{20190114})); // rolls into January
    // Predictions run forward from the newest start; months before the first one stay empty.
    EXPECT_TRUE(Period::periodStartDatesForMonth(12, 2017).empty());

    struct Case {
        DayKey date;
        DayKey expected;
    };
    // The answer lies strictly before the given day. Past the newest start the predicted ones
    // count as well: 28 April still gives 30 March, and 29 April gives 28 April.
    const Case cases[] = {
        {20180103, 0},        // before every start
        {20180215, 20180131}, // between recorded starts
        {20180330, 20180301}, // the newest start itself: the one before it
        {20180331, 20180330},
        {20180428, 20180330}, // on the predicted start
        {20180429, 20180428},
        {20180527, 20180428},
        {20180528, 20180527},
        {20300101, 0},        // checked below
    };
    for (const Case& c : cases) {
        // An expected 0 marks a day that the separate checks after the loop deal with.
        if (!c.expected) continue;
        SCOPED_TRACE(c.date);
        EXPECT_EQ(KeyOfDate(Period::periodStartDateOrFutureDateBeforeDate(DateFromDayKey(c.date))), c.expected);
    }
    EXPECT_FALSE(Period::periodStartDateOrFutureDateBeforeDate(Day(2018, 1, 3)).has_value());
    // Far ahead: the last predicted start before it, one step at a time would land there too.
    DayKey far = KeyOfDate(Period::periodStartDateOrFutureDateBeforeDate(Day(2030, 1, 1)));
    // A gap divisible by 29 puts the result on the row of predicted starts. A distance of 1 to 29
    // days from the given date then makes it the last of them before that date.
    std::int64_t gap = DaysBetweenDates(Day(2018, 4, 28), *DateFromDayKey(far));
    EXPECT_EQ(gap % 29, 0);
    EXPECT_LT(far, 20300101);
    EXPECT_GE(DaysBetweenDates(*DateFromDayKey(far), Day(2030, 1, 1)), 1);
    EXPECT_LE(DaysBetweenDates(*DateFromDayKey(far), Day(2030, 1, 1)), 29);
}

TEST_F(PredictionEdgeTest, OvulationRulesFallBackInOrder) {
    start(2018, 1, 3);
    start(2018, 1, 31);
    start(2018, 3, 1);
    start(2018, 3, 30); // next 28 April
    useTTC(true, false);
    // Takes the day on which a cycle ends, that is the next start, and asks for the ovulation
    // within that cycle.
    auto at = [](DayKey period) { return Period::ovulationDateAndTypeForPeriodDate(DateFromDayKey(period)); };

    // TTC on without a result for the cycle: the default rule.
    EXPECT_EQ(DayKeyFromDate(at(20180428)->date), 20180414);
    EXPECT_EQ(at(20180428)->type, OvulationKindDefault);
    // A recorded ovulation comes next.
    ovulation(2018, 4, 13);
    EXPECT_EQ(DayKeyFromDate(at(20180428)->date), 20180413);
    EXPECT_EQ(at(20180428)->type, OvulationKindRecorded);
    // The module's choice first; only the cycle's own recorded start counts.
    ttcResult(20180330, 20180416);
    EXPECT_EQ(DayKeyFromDate(at(20180428)->date), 20180416);
    EXPECT_EQ(at(20180428)->type, OvulationKindTTC);
    // Without luteal prediction the next period stays on the average.
    EXPECT_EQ(KeyOfDate(Period::nextPeriodDate()), 20180428);
    // Beyond the next period the module's result no longer applies.
    EXPECT_EQ(at(20180527)->type, OvulationKindDefault);
    EXPECT_EQ(DayKeyFromDate(at(20180527)->date), 20180513);
    // TTC off: the module's result is not consulted, nor is the luteal setting.
    useTTC(false, true);
    // With the module's result out of play the recorded ovulation of 13 April applies again, ahead
    // of the default rule.
    EXPECT_EQ(at(20180428)->type, OvulationKindRecorded);
    EXPECT_EQ(KeyOfDate(Period::nextPeriodDate()), 20180428);
}

TEST_F(PredictionEdgeTest, RecordedOvulationBelongsToItsOwnCycle) {
    start(2018, 3, 1);
    start(2018, 3, 30);
    ovulation(2018, 3, 20); // in the cycle that ended on 30 March
    // This query answers from recorded ovulations alone and stays empty without one.
    // ovulationDateForPeriodDate below falls back to the default rule: 27 April minus 14 days is
    // 13 April.
    EXPECT_FALSE(Period::ovulationDateForPeriodStartDate(Day(2018, 4, 27)).has_value());
    // The cycle that ends at the newest start is the one before it.
    EXPECT_EQ(KeyOfDate(Period::ovulationDateForPeriodStartDate(Day(2018, 3, 30))), 20180320);
    EXPECT_EQ(KeyOfDate(Period::periodStartDateOrFutureDateBeforeDate(Day(2018, 3, 30))), 20180301);
    EXPECT_EQ(KeyOfDate(Period::ovulationDateForPeriodDate(Day(2018, 4, 27))), 20180413);
    // On the start's own day it opens the new cycle, so it is not the ovulation of the one ending
    // on 27 April either.
    ovulation(2018, 3, 30);
    EXPECT_FALSE(Period::ovulationDateForPeriodStartDate(Day(2018, 4, 27)).has_value());
}

// The fertile window against a short predicted cycle; O = 14.
TEST_F(PredictionEdgeTest, FertileRangeIsCutAtCycleDayZero) {
    struct Case {
        long cycleLength;
        FertileRange expected;
    };
    // k is the cycle length minus 19, and the window covers cycle days k + 1 to k + 7 with those
    // below 0 cut off. For 17 days that is -1 to 5, which leaves 0 to 5, six days. For 12 days
    // just day 0 is left, and for 11 days nothing.
    const Case cases[] = {
        {28, {10, 7}},                 // k = 9: cycle days 10 to 16
        {18, {0, 7}},                  // k = -1: cycle days 0 to 6
        {17, {0, 6}},                  // k = -2
        {12, {0, 1}},                  // k = -7
        {11, FertileRange::notFound()}, // k = -8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycleLength);
        resetData();
        start(2018, 3, 30);
        defaults().setBool(AlwaysDefaultCycleKey, true);
        // Written as length minus one, and used because the always-default setting is on.
        defaults().setInteger(DefaultCycleKey, c.cycleLength - 1);
        EXPECT_EQ(Period::nextFertileCDRange(), c.expected);
    }
}

TEST_F(PredictionEdgeTest, PregnancyDueInfoAtTheEdges) {
    pregnancy(2019, 1, 27);
    setToday(2018, 4, 2); // 300 days before
    auto info = Period::pregnancyDueInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->daysLeftToBaby, 300);
    // Days so far are 280 minus the days left. Here 280 - 300 would be -20, and the result is held
    // at 0.
    EXPECT_EQ(info->pregnancyTotalDays, 0);
    EXPECT_EQ(info->week, 0);
    EXPECT_EQ(info->day, 0);
    EXPECT_EQ(info->trimester, 1);
    setToday(2019, 2, 3);
    info = Period::pregnancyDueInfo();
    EXPECT_EQ(info->daysLeftToBaby, -7);
    // Past the due date the count goes on: 280 + 7 = 287 days, exactly 41 weeks.
    EXPECT_EQ(info->pregnancyTotalDays, 287);
    EXPECT_EQ(info->week, 41);
    EXPECT_EQ(info->trimester, 3);
}

TEST_F(PredictionEdgeTest, OvulationSettingOutsideTheTableCountsAsFourteen) {
    start(2018, 3, 30);
    // The setting is an index into a table, not a number of days. These three lie outside it, so
    // 14 applies: 30 March + 28 days is 27 April, and 14 days before that is 13 April.
    for (long index : {-1L, 30L, 1000L}) {
        defaults().setInteger(DefaultOvulationKey, index);
        EXPECT_EQ(KeyOfDate(Period::nextOvulationDate()), 20180413) << index;
    }
    defaults().setInteger(DefaultOvulationKey, 0); // "13"
    // Index 0 means 13 days, one day later than the fallback.
    EXPECT_EQ(KeyOfDate(Period::nextOvulationDate()), 20180414);
}

// The prediction operations, all asked once; none may hang on odd settings.
void askEverything() {
    // The results are dropped on purpose, since what matters here is that each call returns.
    Period::averageCycleLengthAndLastPeriodUsedForComputation();
    Period::earliestStartPeriodAffectingComputation();
    Period::nextPeriod();
    Period::next12PeriodDates();
    for (int year = 2017; year <= 2020; ++year)
        for (int month = 1; month <= 12; ++month) Period::periodStartDatesForMonth(month, year);
    // A day before all starts, today, a later one and one more than twenty years ahead, where a
    // search that advances by zero days would never arrive.
    for (DayKey key : {20170101, 20180402, 20190601, 20400101}) {
        auto date = DateFromDayKey(key);
        Period::periodStartDateOrFutureDateBeforeDate(date);
        Period::ovulationDateAndTypeForPeriodDate(date);
        Period::ovulationDaysAndTypeForPeriodDate(date);
        Period::ovulationDateForPeriodStartDate(date);
        Period::isDatePeriodDay(date);
        Period::isDatePeriodDayWithAllowance(date);
        Period::isDatePeriodDayAtAnytimeWithAllowance(date);
        Period::getPeriodDaysForDate(date);
        Period::getPeriodDaysForDateWithAllowance(date);
        Period::futureEndDateForPeriodStartDate(date);
        Period::daysPassedSinceLastPeriod(date);
    }
    Period::daysLeftUntilNextPeriod();
    Period::nextOvulationDate();
    Period::nextFertileDate();
    Period::nextFertileCDRange();
    Period::currentCycleDay();
    Period::pregnancyDueInfo();
}

TEST_F(PredictionEdgeTest, DegenerateCycleLengthsStillPredictPromptly) {
    struct Case {
        const char* name;
        Keys starts;
        long defaultCycleKey;
        long minimum;
        bool alwaysDefault;
        int average;
    };
    // A stored default of -1 means a length of 0 days, and -30 means -29; both are replaced by 28.
    // Two starts on one day make an interval of 0, which a minimum of 0 or less lets through, so
    // the average is 0 and the default takes over: 27 + 1 = 28 or 34 + 1 = 35. Without starts the
    // average stays 0.
    const Case cases[] = {
        {"stored default -1, one start", {20180330}, -1, 10, false, 28},
        {"stored default -1, always the default", {20180301, 20180330}, -1, 10, true, 28},
        {"stored default -30", {20180330}, -30, 10, false, 28},
        {"0-day average from starts on one day", {20180330, 20180330}, 27, 0, false, 28},
        {"0-day average with a default of 35", {20180330, 20180330, 20180330}, 34, 0, false, 35},
        {"0-day average and a stored default -1", {20180330, 20180330}, -1, -5, false, 28},
        {"stored default -1 without any start", {}, -1, 10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetData();
        for (DayKey key : c.starts) add(Period::PeriodStart, key);
        defaults().setInteger(DefaultCycleKey, c.defaultCycleKey);
        defaults().setInteger(DefaultMinCycleKey, c.minimum);
        defaults().setBool(AlwaysDefaultCycleKey, c.alwaysDefault);
        {
            // The block limits the guard to the calls in it: leaving the block stops the watchdog,
            // and the checks below are not timed.
            Watchdog guard(std::chrono::seconds(10), c.name);
            askEverything();
        }
        EXPECT_EQ(Period::averageCycleLength(), c.average);
        if (c.starts.empty()) {
            EXPECT_FALSE(Period::nextPeriodDate().has_value());
            continue;
        }
        // The newest start, 30 March, is three days before today, so a cycle of 28 days leaves 25.
        EXPECT_EQ(Period::daysLeftUntilNextPeriod(), c.average - 3); // from 2 April
        // One start falls in June for both lengths: 22 June with 28 days, 8 June with 35.
        EXPECT_EQ(Period::periodStartDatesForMonth(6, 2018).size(), 1u);
        EXPECT_EQ(KeyOfDate(Period::periodStartDateOrFutureDateBeforeDate(Day(2018, 3, 31))), 20180330);
    }
}

// A zone whose midnight is skipped on the day of a start: the predicted days stand at local
// midnight, at 01:00 only on the day that has no midnight.
TEST_F(PredictionEdgeTest, SaoPauloStartsAroundTheSkippedMidnight) {
    // The zone must be set before the events are stored and dates are built, because day keys and
    // local midnights depend on it.
    testsupport::ScopedTimeZone zone("America/Sao_Paulo");
    start(2018, 9, 9);
    start(2018, 10, 7);
    setToday(2018, 10, 20);
    // 7 October + 28 days is 4 November, whose midnight does not exist.
    ASSERT_TRUE(Period::nextPeriodDate().has_value());
    EXPECT_EQ(*Period::nextPeriodDate(), testsupport::LocalDate(2018, 11, 4, 1, 0, 0));
    EXPECT_EQ(KeyOfDate(Period::nextPeriodDate()), 20181104);
    EXPECT_EQ(Period::daysLeftUntilNextPeriod(), 15);
    std::vector<Date> twelve = Period::next12PeriodDates();
    ASSERT_EQ(twelve.size(), 12u);
    // One cycle after the 01:00 start the date is back at midnight; the odd hour must not carry
    // over into later predictions.
    EXPECT_EQ(twelve[1], testsupport::LocalDate(2018, 12, 2, 0, 0, 0));
    EXPECT_EQ(keysOf(Period::periodStartDatesForMonth(11, 2018)), Keys{20181104});
    EXPECT_EQ(Period::periodStartDatesForMonth(11, 2018)[0], testsupport::LocalDate(2018, 11, 4, 1, 0, 0));

    // The start on 4 November itself: everything after it at midnight again.
    start(2018, 11, 4);
    setToday(2018, 11, 6);
    EXPECT_EQ(Period::currentCycleDay(), 3);
    EXPECT_EQ(*Period::currentCycleDate(), testsupport::LocalDate(2018, 11, 4, 1, 0, 0));
    EXPECT_EQ(*Period::nextPeriodDate(), testsupport::LocalDate(2018, 12, 2, 0, 0, 0));
    // 14 days before 2 December is 18 November. The fertile window opens five days earlier, on 13
    // November, which is cycle day 10 and agrees with the range below.
    EXPECT_EQ(*Period::nextOvulationDate(), testsupport::LocalDate(2018, 11, 18, 0, 0, 0));
    EXPECT_EQ(*Period::nextFertileDate(), testsupport::LocalDate(2018, 11, 13, 0, 0, 0));
    EXPECT_EQ(Period::nextFertileCDRange(), (FertileRange{10, 7}));
    // This end is exclusive: the period covers 4 to 7 November, so 23:30 on the 7th is inside and
    // 00:30 on the 8th is not. The default end event below stands on the 7th, the last day itself.
    EXPECT_EQ(*Period::futureEndDateForPeriodStartDate(Period::currentCycleDate()),
              testsupport::LocalDate(2018, 11, 8, 0, 0, 0));
    EXPECT_TRUE(Period::isDatePeriodDay(testsupport::LocalDate(2018, 11, 7, 23, 30)));
    EXPECT_FALSE(Period::isDatePeriodDay(testsupport::LocalDate(2018, 11, 8, 0, 30)));
    Period end = Period::existingOrDefaultEndPeriodForStartPeriod(*Period::lastPeriod());
    EXPECT_EQ(end.yyyymmdd(), 20181107);
    EXPECT_EQ(*end.date(), testsupport::LocalDate(2018, 11, 7, 0, 0, 0));
}

TEST_F(PredictionEdgeTest, BerlinPredictionAcrossTheSpringChange) {
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    start(2018, 2, 12);
    start(2018, 3, 12);
    setToday(2018, 3, 24);
    // 12 March + 28 days crosses 25 March, when the clocks go forward.
    EXPECT_EQ(*Period::nextPeriodDate(), testsupport::LocalDate(2018, 4, 9, 0, 0, 0));
    EXPECT_EQ(KeyOfDate(Period::nextPeriodDate()), 20180409);
    EXPECT_EQ(*Period::nextOvulationDate(), testsupport::LocalDate(2018, 3, 26, 0, 0, 0));
    EXPECT_EQ(Period::daysLeftUntilNextPeriod(), 16);
    setToday(2018, 4, 8);
    EXPECT_EQ(Period::currentCycleDay(), 28);
    EXPECT_EQ(Period::daysLeftUntilNextPeriod(), 1);
    // 9 April + 28 days is 7 May, the last predicted start before 8 May.
    EXPECT_EQ(KeyOfDate(Period::periodStartDateOrFutureDateBeforeDate(Day(2018, 5, 8))), 20180507);
    // A period that runs over the change keeps its calendar days.
    start(2018, 3, 23);
    end(2018, 3, 26);
    // Both ends count, so 23 to 26 March is four days, though just 71 hours lie between the two
    // midnights. Dividing hours by 24 would lose a day.
    EXPECT_EQ(Period::getPeriodDaysForDate(Day(2018, 3, 23)), 4);
    EXPECT_TRUE(Period::isDatePeriodDayAtAnytimeWithAllowance(testsupport::LocalDate(2018, 3, 26, 23, 0)));
    EXPECT_FALSE(Period::isDatePeriodDayAtAnytimeWithAllowance(testsupport::LocalDate(2018, 3, 27, 0, 30)));
}

} // namespace
} // namespace periodtest
