/*
 * Checks the legends dictionary of a month, which gives a day one number that packs the kind of
 * mark, a running day count and fertility bits. Each case of the main table sets up its records
 * and settings, asks for the dictionary, cuts it down to the month's own days and compares the
 * whole map, so an extra mark fails as well as a missing one. In the expected maps run() has to
 * come before orInto() where their days overlap, because run() overwrites what a day holds. The
 * other tests cover clock changes and the choice of day within the month.
 */
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "fertility/MNDataHelper.h"
#include "tests/calendar/CalendarTestFixture.h"

namespace {

using calendartest::CalendarTest;
using calendartest::Key;
using Marks = std::map<int, std::int64_t>;

// All three kinds of period day share the bit 0x1000; 0x400 or 0x800 on top of it tells projected
// and possible days from recorded ones. The day number is added below these: Projected + 3 is
// 0x1403.
constexpr std::int64_t Recorded = 0x1000;
constexpr std::int64_t Projected = 0x1400;
constexpr std::int64_t Possible = 0x1800;
constexpr std::int64_t Fertile = 0x2000;
constexpr std::int64_t Estimated = 0x4000;
constexpr std::int64_t CycleDay = 0x8000;
constexpr std::int64_t OvRecorded = 0x10000;
constexpr std::int64_t OvTTC = 0x20000;

// Days `from` to `to` of the month hold base + n, n counting up from `first`.
void run(Marks& marks, int from, int to, std::int64_t base, std::int64_t first = 1) {
    // run(m, 1, 11, CycleDay, 18) gives the 1st number 18 and the 11th number 28. It assigns, so
    // bits put on a day earlier are lost.
    for (int d = from; d <= to; ++d) marks[d] = base + first + (d - from);
}
void orInto(Marks& marks, std::initializer_list<int> days, std::int64_t bits) {
    for (int d : days) marks[d] |= bits;
}

struct LegendCase {
    const char* name;
    std::function<void()> setup;
    int year;
    int month;
    std::function<Marks()> expected; // the month's own days, exactly
    // Extra checks on the whole dictionary: keys that must hold a value (0: must be absent).
    std::vector<std::pair<std::string, std::int64_t>> otherKeys = {};
};

class CalendarLegendTest : public CalendarTest {};

TEST_F(CalendarLegendTest, MarksOfAMonthFollowTheRecordsAndSettings) {
    const std::vector<LegendCase> cases = {
        {"no start: nothing, also with pregnancy records",
         [] { pregnancy(2018, 3, 10); },
         2018, 3, [] { return Marks{}; }},

        {"recorded five-day period with its end, numbering off",
         [] {
             start(2018, 1, 10);
             end(2018, 1, 14);
         },
         2018, 1,
         [] {
             Marks m;
             run(m, 10, 14, Recorded);
             // The window of the projected start of 7 February reaches into January.
             orInto(m, {19, 20, 21, 22, 23, 25}, Fertile);
             // 10 January + 28 days is 7 February, and 14 days before that is the 24th. The
             // fertile days are the five before it and the one after.
             orInto(m, {24}, Estimated);
             return m;
         }},

        {"open newest period within its allowance runs through today (its 7th day)",
         [] {
             // The setting holds one less than the length: 4 stands for five days here, as 59
             // stands for a 60-day cycle further down.
             defaults().setInteger(PeriodDaysKey, 4); // five days
             start(2018, 3, 27);                      // today, 2 April, is its 7th day
         },
         2018, 3,
         [] {
             Marks m;
             run(m, 27, 31, Recorded);
             orInto(m, {8, 9, 10, 11, 12, 14}, Fertile);
             orInto(m, {13}, Estimated);
             return m;
         }},

        {"the allowance run goes on into the next month, then the projected period",
         [] {
             defaults().setInteger(PeriodDaysKey, 4);
             start(2018, 3, 27);
         },
         2018, 4,
         [] {
             Marks m;
             // 27 March is day 1, so 1 April is day 6: past the five days of the setting it is
             // only a possible day. The run stops at today, day 7.
             run(m, 1, 2, Possible, 6);
             run(m, 24, 28, Projected);
             orInto(m, {5, 6, 7, 8, 9, 11}, Fertile);
             orInto(m, {10}, Estimated);
             return m;
         }},

        {"estimated ovulation 14 days before a start on the 20th",
         [] { start(2018, 3, 20); },
         2018, 3,
         [] {
             Marks m;
             run(m, 20, 23, Recorded);
             orInto(m, {1, 2, 3, 4, 5, 7}, Fertile);
             orInto(m, {6}, Estimated);
             // The window of the projected start of 17 April.
             orInto(m, {29, 30, 31}, Fertile);
             return m;
         }},

        {"a 16-day ovulation setting moves the window back into the previous month",
         [] {
             defaults().setInteger(DefaultOvulationKey, 3); // 16 days
             start(2018, 3, 20);
         },
         2018, 3,
         [] {
             Marks m;
             run(m, 20, 23, Recorded);
             // 16 days before the 20th is the 4th. Two of the five days before it, 27 and 28
             // February, fall into the previous month and are looked up as other keys.
             orInto(m, {1, 2, 3, 5}, Fertile);
             orInto(m, {4}, Estimated);
             orInto(m, {27, 28, 29, 30, 31}, Fertile); // 1 April is the next ovulation
             return m;
         },
         {{"02.27.2018", Fertile}, {"02.28.2018", Fertile}}},

        {"a recorded ovulation marks its own day",
         [] {
             start(2018, 2, 20);
             ovulation(2018, 3, 8);
             start(2018, 3, 22);
         },
         2018, 3,
         [] {
             Marks m;
             run(m, 22, 25, Recorded);
             orInto(m, {3, 4, 5, 6, 7, 9}, Fertile);
             // The 8th is also 14 days before the next start, so the day alone would not show
             // which source was used: the bit must be the recorded one, and Estimated must be
             // missing.
             orInto(m, {8}, OvRecorded);
             return m;
         }},

        {"TTC mode marks the cycle's master ovulation",
         [] {
             useTTC(true, false);
             start(2018, 2, 20);
             ttcResult(Key(2018, 2, 20), Key(2018, 3, 6));
             start(2018, 3, 22);
         },
         2018, 3,
         [] {
             Marks m;
             run(m, 22, 25, Recorded);
             orInto(m, {1, 2, 3, 4, 5, 7}, Fertile);
             // Counting back 14 days from 22 March would give the 8th; the stored result puts
             // ovulation on the 6th, and the fertile days move with it.
             orInto(m, {6}, OvTTC);
             return m;
         }},

        {"FertilityModeKey hides every fertile and ovulation mark",
         [] {
             defaults().setBool(FertilityModeKey, true);
             useTTC(true, false);
             start(2018, 2, 20);
             ovulation(2018, 3, 8);
             ttcResult(Key(2018, 2, 20), Key(2018, 3, 6));
             start(2018, 3, 22);
         },
         2018, 3,
         [] {
             Marks m;
             run(m, 22, 25, Recorded);
             return m;
         }},

        {"numbering on: the previous cycle's days, then the start restarts at 1",
         [] {
             defaults().setBool(enableCDNumberKey, true);
             start(2018, 2, 12);
             start(2018, 3, 12);
         },
         2018, 3,
         [] {
             Marks m;
             run(m, 1, 11, CycleDay, 18); // 12 February is cycle day 1
             run(m, 12, 15, Recorded);
             // One count runs through period and cycle days: four period days, then 5 on the 16th.
             run(m, 16, 31, CycleDay, 5);
             // The projected start of 9 April: its window lies on numbered days.
             orInto(m, {21, 22, 23, 24, 25, 27}, Fertile);
             // The 26th is cycle day 15 and holds CycleDay, 15 and Estimated together, 0xC00F.
             orInto(m, {26}, Estimated);
             return m;
         }},

        {"numbering on, last start of the list: period and cycle days, 60 in all",
         [] {
             defaults().setBool(enableCDNumberKey, true);
             defaults().setInteger(DefaultCycleKey, 59); // 60-day cycles: no other start nearby
             start(2016, 2, 1);
         },
         2016, 2,
         [] {
             Marks m;
             run(m, 1, 4, Recorded);
             run(m, 5, 29, CycleDay, 5);
             return m;
         },
         {{"03.31.2016", CycleDay + 60}, {"04.01.2016", 0}}},

        {"numbering from a start years back: no number above 511",
         [] {
             defaults().setBool(enableCDNumberKey, true);
             start(2016, 10, 16); // 10 March 2018 is its 511th day
             start(2018, 3, 20);
         },
         2018, 3,
         [] {
             Marks m;
             // 502 on the 1st makes the 10th number 511. The 11th to the 19th would be 512 to 520
             // and have no entry at all, which the exact comparison checks.
             run(m, 1, 10, CycleDay, 502);
             orInto(m, {1, 2, 3, 4, 5, 7}, Fertile);
             orInto(m, {6}, Estimated);
             run(m, 20, 23, Recorded);
             run(m, 24, 31, CycleDay, 5);
             orInto(m, {29, 30, 31}, Fertile);
             return m;
         }},

        {"numbering from a start eight years back writes no number at all",
         [] {
             defaults().setBool(enableCDNumberKey, true);
             start(2010, 1, 1);
             start(2018, 3, 15);
         },
         2018, 3,
         [] {
             Marks m;
             orInto(m, {2}, Fertile);
             orInto(m, {1}, Estimated);
             run(m, 15, 18, Recorded);
             run(m, 19, 31, CycleDay, 5);
             orInto(m, {24, 25, 26, 27, 28, 30}, Fertile);
             orInto(m, {29}, Estimated);
             return m;
         },
         {{"02.24.2018", Fertile}, {"02.01.2018", 0}}},

        {"a previous month's start whose allowance run ends on its last day is in the list",
         [] {
             // The run touches the last day of January, so the dictionary for February keeps
             // January keys too, which the month's own days leave out and the other keys check.
             start(2018, 1, 28);
             end(2018, 1, 31);
         },
         2018, 2,
         [] {
             Marks m;
             run(m, 25, 28, Projected);
             orInto(m, {6, 7, 8, 9, 10, 12}, Fertile);
             orInto(m, {11}, Estimated);
             return m;
         },
         {{"01.31.2018", Recorded + 4}, {"01.28.2018", Recorded + 1}}},

        {"a previous month's start whose run ends before its last day is not",
         [] {
             // One day earlier than above, the run is over before the month's last day, and its
             // key must be missing. The start still counts for the projection: 27 January + 28
             // days is 24 February.
             start(2018, 1, 27);
             end(2018, 1, 30);
         },
         2018, 2,
         [] {
             Marks m;
             run(m, 24, 27, Projected);
             orInto(m, {5, 6, 7, 8, 9, 11}, Fertile);
             orInto(m, {10}, Estimated);
             return m;
         },
         {{"01.30.2018", 0}}},

        {"a pregnancy record is no start: no run, and no projection after it",
         [] {
             start(2018, 1, 5);
             pregnancy(2018, 3, 10);
         },
         2018, 3, [] { return Marks{}; }},
    };

    for (const LegendCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetCalendarSettings();
        c.setup();
        const LegendsDictionary dict = legends(c.year, c.month);
        const Marks got = daysOf(dict, c.year, c.month);
        const Marks want = c.expected();
        EXPECT_EQ(got, want) << "got:  " << describe(got) << "\nwant: " << describe(want);
        for (const auto& [key, value] : c.otherKeys) {
            auto it = dict.find(key);
            // The text after << is evaluated only when the check fails, and then the iterator
            // points to an entry, so end() is not dereferenced.
            if (value == 0)
                EXPECT_EQ(it, dict.end()) << key << " holds " << hex(it->second);
            else if (it == dict.end())
                ADD_FAILURE() << key << " has no entry";
            else
                EXPECT_EQ(hex(it->second), hex(value)) << key;
        }
        // Goes over the whole dictionary, so days of the neighbouring months are covered too.
        if (defaults().boolForKey(FertilityModeKey)) {
            for (const auto& [key, value] : dict)
                EXPECT_EQ(value & (Fertile | Estimated | OvRecorded | OvTTC), 0) << key;
        }
        // The case is picked by its name: renaming it would drop this check without a failure.
        if (std::string(c.name).starts_with("no start")) {
            EXPECT_TRUE(dict.empty());
        }
    }
}

// The projected period falls on the day the prediction gives, whatever the clock changes
// between the newest recorded start and it.
TEST_F(CalendarLegendTest, ProjectedPeriodKeepsItsDayAcrossClockChanges) {
    struct ZoneCase {
        const char* zone;
        DayKey start;
        int year;
        int month;
        int projectedDay;
    };
    // Each start is 28 days before the projected day. Counting 28 times 24 hours from midnight in
    // New York would end at 23:00 on 10 November, because 4 November has 25 hours there.
    const ZoneCase cases[] = {
        {"Europe/Berlin", Key(2021, 3, 1), 2021, 3, 29},      // summer time from 28 March
        {"America/Sao_Paulo", Key(2018, 10, 14), 2018, 11, 11}, // summer time from 4 November
        {"America/Sao_Paulo", Key(2018, 10, 7), 2018, 11, 4},   // 4 November has no midnight
        {"America/New_York", Key(2018, 10, 14), 2018, 11, 11},  // winter time from 4 November
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.zone);
        // Declared before the record is added, since dates are worked out in the current zone; its
        // scope is one round of the loop.
        testsupport::ScopedTimeZone zone(c.zone);
        resetCalendarSettings();
        add(Period::PeriodStart, c.start);
        ASSERT_EQ(periodtest::KeyOfDate(Period::nextPeriodDate()), Key(c.year, c.month, c.projectedDay));

        const Marks got = daysOf(legends(c.year, c.month), c.year, c.month);
        ASSERT_TRUE(got.count(c.projectedDay)) << describe(got);
        EXPECT_EQ(hex(got.at(c.projectedDay)), hex(Projected + 1)) << describe(got);
        // 0x1000 is set for recorded, projected and possible days alike, so this one test rules
        // out a period day of any kind.
        EXPECT_EQ(got.count(c.projectedDay - 1) ? got.at(c.projectedDay - 1) & 0x1000 : 0, 0)
            << "the day before is no period day: " << describe(got);
        ASSERT_TRUE(got.count(c.projectedDay + 2));
        EXPECT_EQ(hex(got.at(c.projectedDay + 2)), hex(Projected + 3));
    }
}

TEST_F(CalendarLegendTest, AnyDayOfTheMonthGivesTheSameMarks) {
    start(2018, 3, 20);
    const LegendsDictionary mid = legends(2018, 3);
    EXPECT_EQ(MNDataHelper::legendsDictionaryForDate(testsupport::LocalDate(2018, 3, 1, 0, 0, 0)), mid);
    EXPECT_EQ(MNDataHelper::legendsDictionaryForDate(testsupport::LocalDate(2018, 3, 31, 23, 59, 59)), mid);
    EXPECT_EQ(MNDataHelper::legendKey(3, 7, 2021), "03.07.2021");
}

} // namespace
