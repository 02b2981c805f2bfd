/*
 * Checks the period predictions against seven worked examples whose dates can be followed by hand.
 * Each example is a pair of functions in a table: one arranges records, settings or the current
 * day through the fixture's helpers, the other asks Period and compares. The loop at the end calls
 * resetData before each pair, so that no example builds on another's records. Within an example
 * the expected dates hang together: the average gives the next period, that gives the ovulation,
 * and that the fertile days.
 */
#include <functional>

#include "tests/model/PeriodTestFixture.h"

namespace periodtest {
namespace {

using Keys = std::vector<DayKey>;

class PredictionExamplesTest : public PeriodTest {
protected:
    // Intervals of 28, 29 and 29 days: 86 / 3 is 28.67, for which the examples expect 29. Examples
    // 1, 2, 5 and 6 start from these records, so a date changed here shifts the expected days of
    // all four.
    static void firstExampleStarts() {
        start(2018, 1, 3);
        start(2018, 1, 31);
        start(2018, 3, 1);
        start(2018, 3, 30);
    }
    // The days from `from` on for which `question` holds, stopping at the first that fails.
    static Keys daysWhile(DayKey from, const std::function<bool(Date)>& question) {
        Keys days;
        // Steps by calendar day at the same local time, so a change of the clocks neither repeats
        // nor skips a day. Only a failing question ends the loop, so pass one that does turn
        // false.
        for (DayKey key = from; question(*DateFromDayKey(key)); key = DayKeyFromDate(DateByAddingDaysKeepingLocalTime(*DateFromDayKey(key), 1)))
            days.push_back(key);
        return days;
    }
};

// Registered settings (L 4, D 28, O 14, valid 10 to 60), TTC off, no pregnancy unless stated.
TEST_F(PredictionExamplesTest, WorkedExamples) {
    struct Example {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> verify;
    };
    const Example examples[] = {
        {"1: four starts, average of three intervals",
         [] {
             firstExampleStarts();
         },
         [] {
             AverageCycleResult average = Period::averageCycleLengthAndLastPeriodUsedForComputation();
             EXPECT_EQ(average.averageCycleLength, 29);
             ASSERT_TRUE(average.lastPeriod.has_value());
             // The oldest start the average reaches back to, not the latest one: all three
             // intervals lie within 10 to 60.
             EXPECT_EQ(average.lastPeriod->yyyymmdd(), 20180103);
             EXPECT_EQ(Period::earliestStartPeriodAffectingComputation()->yyyymmdd(), 20180103);
             EXPECT_EQ(KeyOfDate(Period::nextPeriodDate()), 20180428);
             EXPECT_EQ(Period::nextPeriod()->yyyymmdd(), 20180428);
             EXPECT_FALSE(Period::nextPeriod()->isPersisted());
             Keys twelve = keysOf(Period::next12PeriodDates());
             ASSERT_EQ(twelve.size(), 12u);
             // Steps of 29 days, the first counted from 30 March.
             EXPECT_EQ(Keys(twelve.begin(), twelve.begin() + 4), (Keys{20180428, 20180527, 20180625, 20180724}));
             auto ovulation = Period::ovulationDateAndTypeForPeriodDate(Day(2018, 4, 28));
             ASSERT_TRUE(ovulation.has_value());
             // 28 April less the registered 14 days.
             EXPECT_EQ(DayKeyFromDate(ovulation->date), 20180414);
             EXPECT_EQ(ovulation->type, OvulationKindDefault);
             EXPECT_EQ(KeyOfDate(Period::nextOvulationDate()), 20180414);
             EXPECT_EQ(KeyOfDate(Period::nextFertileDate()), 20180409);
             EXPECT_EQ(Period::nextFertileCDRange(), (FertileRange{11, 7}));
             // Day 4 counted from 30 March as day 1, and 26 days before 28 April: both put the
             // current day at 2 April.
             EXPECT_EQ(Period::currentCycleDay(), 4);
             EXPECT_EQ(Period::daysLeftUntilNextPeriod(), 26);
             EXPECT_EQ(daysWhile(20180330, Period::isDatePeriodDay), (Keys{20180330, 20180331, 20180401, 20180402}));
             EXPECT_FALSE(Period::isDatePeriodDay(Day(2018, 3, 29)));
             Keys allowance = daysWhile(20180330, Period::isDatePeriodDayWithAllowance);
             // Seven days beyond the four of the period length, 11 in all.
             EXPECT_EQ(allowance.back(), 20180409);
             EXPECT_EQ(allowance.size(), 11u);
         }},
        {"2: an interval below the minimum is left out",
         [] {
             firstExampleStarts();
             start(2018, 4, 5);
         },
         [] {
             EXPECT_EQ(Period::averageCycleLength(), 29);
             EXPECT_EQ(Period::earliestStartPeriodAffectingComputation()->yyyymmdd(), 20180103);
             // The 6 days from 30 March to 5 April stay out of the average, yet the prediction
             // counts from the new start: 5 April plus 29 days.
             EXPECT_EQ(KeyOfDate(Period::nextPeriodDate()), 20180504);
         }},
        {"3: an interval above the maximum leaves the default",
         [] {
             start(2018, 1, 1);
             start(2018, 3, 15);
         },
         [] {
             AverageCycleResult average = Period::averageCycleLengthAndLastPeriodUsedForComputation();
             // 1 January to 15 March is 73 days, over the maximum of 60, which leaves no interval
             // to average. The default 28 is used, and 15 March plus 28 days is 12 April.
             EXPECT_EQ(average.averageCycleLength, 28);
             EXPECT_FALSE(average.lastPeriod.has_value());
             EXPECT_EQ(KeyOfDate(Period::nextPeriodDate()), 20180412);
         }},
        {"4: an open period with the allowance",
         [] {
             start(2018, 4, 1);
             setToday(2018, 4, 7);
         },
         [] {
             // The current day lies within the allowance, which runs to 11 April, so the open
             // period reaches up to today.
             EXPECT_EQ(daysWhile(20180401, Period::isDatePeriodDayAtAnytimeWithAllowance),
                       (Keys{20180401, 20180402, 20180403, 20180404, 20180405, 20180406, 20180407}));
             EXPECT_EQ(Period::getPeriodDaysForDateWithAllowance(Day(2018, 4, 1)), 7);
             EXPECT_EQ(Period::getPeriodDaysForDate(Day(2018, 4, 1)), 4);
             EXPECT_EQ(daysWhile(20180401, Period::isDatePeriodDayWithAllowance).back(), 20180411);
             // Two days past the allowance the same record falls back to its four days.
             setToday(2018, 4, 13);
             EXPECT_EQ(daysWhile(20180401, Period::isDatePeriodDayAtAnytimeWithAllowance),
                       (Keys{20180401, 20180402, 20180403, 20180404}));
             EXPECT_EQ(Period::getPeriodDaysForDateWithAllowance(Day(2018, 4, 1)), 4);
         }},
        {"5: TTC with luteal prediction",
         [] {
             firstExampleStarts();
             useTTC(true, true);
             ttcResult(20180330, 20180415);
         },
         [] {
             // The TTC result of 15 April takes the place of the computed 14 April, and the period
             // follows it by 14 days.
             EXPECT_EQ(KeyOfDate(Period::nextPeriodDate()), 20180429);
             EXPECT_EQ(KeyOfDate(Period::nextOvulationDate()), 20180415);
             auto ovulation = Period::ovulationDateAndTypeForPeriodDate(Period::nextPeriodDate());
             ASSERT_TRUE(ovulation.has_value());
             EXPECT_EQ(DayKeyFromDate(ovulation->date), 20180415);
             EXPECT_EQ(ovulation->type, OvulationKindTTC);
         }},
        {"6: a recorded ovulation",
         [] {
             firstExampleStarts();
             ovulation(2018, 4, 12);
         },
         [] {
             auto ovulation = Period::ovulationDateAndTypeForPeriodDate(Day(2018, 4, 28));
             ASSERT_TRUE(ovulation.has_value());
             EXPECT_EQ(DayKeyFromDate(ovulation->date), 20180412);
             EXPECT_EQ(ovulation->type, OvulationKindRecorded);
             auto days = Period::ovulationDaysAndTypeForPeriodDate(Day(2018, 4, 28));
             ASSERT_TRUE(days.has_value());
             // 12 to 28 April: the recorded day overrides the registered 14.
             EXPECT_EQ(days->days, 16);
             EXPECT_EQ(days->type, OvulationKindRecorded);
             EXPECT_EQ(KeyOfDate(Period::ovulationDateForPeriodStartDate(Day(2018, 4, 28))), 20180412);
         }},
        {"7: pregnancy",
         [] {
             pregnancy(2018, 10, 1);
             setToday(2018, 5, 1);
         },
         [] {
             auto info = Period::pregnancyDueInfo();
             ASSERT_TRUE(info.has_value());
             EXPECT_EQ(DayKeyFromDate(info->dueDate), 20181001);
             EXPECT_EQ(info->daysLeftToBaby, 153);
             // 280 less the 153 days left; 127 is 18 * 7 + 1, hence week 18, day 1.
             EXPECT_EQ(info->pregnancyTotalDays, 127);
             EXPECT_EQ(info->week, 18);
             EXPECT_EQ(info->day, 1);
             EXPECT_EQ(info->trimester, 2);
         }},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(example.name);
        resetData();
        example.arrange();
        // A failed ASSERT returns from its lambda only, so the remaining examples still run.
        example.verify();
    }
}

} // namespace
} // namespace periodtest
