// The calendar's per-day marks of one month.
//
// Every date that Period answers (recorded or predicted) stands for its local day, so each is
// turned into its day key at once and all counting is done on whole civil days. No date is read
// in a fixed offset and no day is made by adding seconds, so a change of daylight saving time
// between the newest start and a predicted one cannot move a mark.

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "fertility/MNDataHelper.h"
#include "model/DateFunctions.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Date;
using foundation::OptionalDate;

namespace {

// Cycle days are drawn in 9 bits; a longer run shows no number rather than a wrong one.
constexpr std::int64_t kLargestShownNumber = 511;
// The run of the last start in the list while cycle days are numbered.
constexpr std::int64_t kLastRunDays = 60;
// Bits that a later run leaves standing: period, fertile and estimated ovulation.
constexpr std::int64_t kKeptBits = 0x7000;

// ---- Civil days on day keys ------------------------------------------------------------------

struct Day {
    int year;
    int month;
    int day;
};

Day DayOfKey(DayKey key) {
    return {static_cast<int>(key / 10000), static_cast<int>(key / 100 % 100), static_cast<int>(key % 100)};
}

DayKey KeyOfDay(const Day& d) { return static_cast<DayKey>(d.year) * 10000 + d.month * 100 + d.day; }

// Days since 1970-01-01 of a Gregorian day.
std::int64_t DayNumber(DayKey key) {
    const Day d = DayOfKey(key);
    const std::int64_t y = d.year - (d.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

DayKey KeyOfDayNumber(std::int64_t number) {
    const std::int64_t z = number + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return KeyOfDay({year, month, day});
}

DayKey AddDays(DayKey key, std::int64_t days) { return KeyOfDayNumber(DayNumber(key) + days); }
std::int64_t DaysFrom(DayKey from, DayKey to) { return DayNumber(to) - DayNumber(from); }

// Months counted from year 0, so that neighbouring months differ by one across a year's end.
std::int64_t MonthIndex(DayKey key) {
    const Day d = DayOfKey(key);
    return static_cast<std::int64_t>(d.year) * 12 + (d.month - 1);
}

void PreviousMonth(int month, int year, int* outMonth, int* outYear) {
    *outMonth = month == 1 ? 12 : month - 1;
    *outYear = month == 1 ? year - 1 : year;
}

void NextMonth(int month, int year, int* outMonth, int* outYear) {
    *outMonth = month == 12 ? 1 : month + 1;
    *outYear = month == 12 ? year + 1 : year;
}

std::vector<DayKey> KeysOf(const std::vector<Date>& dates) {
    std::vector<DayKey> keys;
    keys.reserve(dates.size());
    for (const Date& date : dates) keys.push_back(DayKeyFromDate(date));
    return keys;
}

OptionalDate DateOf(DayKey key) { return DateFromDayKey(key); }

class LegendBuilder {
public:
    LegendBuilder(int month, int year) : month_(month), year_(year) {
        const auto& defaults = foundation::UserDefaults::standard();
        numbering_ = defaults.boolForKey(enableCDNumberKey);
        hideFertility_ = defaults.boolForKey(FertilityModeKey);
    }

    LegendsDictionary build(DayKey newestRecordedStart) {
        std::vector<DayKey> monthStarts = KeysOf(Period::periodStartDatesForMonth(month_, year_));
        std::vector<DayKey> list = startList(monthStarts);
        if (numbering_) numberDaysBeforeFirstStart(monthStarts, newestRecordedStart);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const DayKey next = i + 1 < list.size() ? list[i + 1] : 0;
            markRun(list[i], next);
            if (!hideFertility_) markFertileWindow(list[i]);
        }
        return std::move(legends_);
    }

private:
    void set(DayKey key, std::int64_t value) {
        const Day d = DayOfKey(key);
        legends_[MNDataHelper::legendKey(d.month, d.day, d.year)] = value;
    }
    std::int64_t& entry(DayKey key) {
        const Day d = DayOfKey(key);
        return legends_[MNDataHelper::legendKey(d.month, d.day, d.year)];
    }

    // The starts whose runs or fertile windows can reach the month: the previous month's starts
    // whose allowance runs to its end, the month's own, and the next month's.
    std::vector<DayKey> startList(const std::vector<DayKey>& monthStarts) const {
        std::vector<DayKey> list;
        int pm = 0, py = 0, nm = 0, ny = 0;
        PreviousMonth(month_, year_, &pm, &py);
        NextMonth(month_, year_, &nm, &ny);
        for (DayKey start : KeysOf(Period::periodStartDatesForMonth(pm, py))) {
            const std::int64_t allowance = Period::getPeriodDaysForDateWithAllowance(DateOf(start));
            if (MonthIndex(AddDays(start, allowance)) != MonthIndex(start)) list.push_back(start);
        }
        list.insert(list.end(), monthStarts.begin(), monthStarts.end());
        for (DayKey start : KeysOf(Period::periodStartDatesForMonth(nm, ny))) list.push_back(start);

        if (list.empty()) return list;
        // Only the pregnancies among the list's own days matter.
        const auto [lowest, highest] = std::minmax_element(list.begin(), list.end());
        std::set<DayKey> pregnancies;
        for (const Period& pregnancy : Period::pregnancyPeriodsFromYYYYMMDD(*lowest, AddDays(*highest, 1)))
            pregnancies.insert(pregnancy.yyyymmdd());
        std::erase_if(list, [&](DayKey key) { return pregnancies.count(key) != 0; });
        return list;
    }

    // The cycle days of the month before its first start, counted from the recorded start before.
    // Only the month's own days are written, so a start years back costs nothing.
    void numberDaysBeforeFirstStart(const std::vector<DayKey>& monthStarts, DayKey newestRecordedStart) {
        const DayKey firstOfMonth = KeyOfDay({year_, month_, 1});
        const DayKey lastOfMonth = KeyOfDay({year_, month_, DaysInMonth(month_, year_)});
        const DayKey first = monthStarts.empty() ? AddDays(lastOfMonth, 1) : monthStarts.front();

        const OptionalDate previous = Period::periodStartDateOrPregnancyDueDateBeforeDate(DateOf(first));
        if (!previous || !Period::containsPeriodStartDate(previous)) return;
        const DayKey p = DayKeyFromDate(previous);

        // The days from p up to, not including, the end day; p itself always.
        DayKey end = first;
        const int average = Period::averageCycleLength();
        if (average != 0) {
            end = std::min(end, AddDays(newestRecordedStart, average));
        } else {
            const Date now = foundation::Clock::now();
            const DayKey today = DayKeyFromDate(now);
            const OptionalDate todayStart = DateFromDayKey(today);
            end = std::min(end, todayStart && *todayStart < now ? AddDays(today, 1) : today);
        }
        const DayKey last = std::max(p, AddDays(end, -1));

        const DayKey from = std::max(p, firstOfMonth);
        const DayKey to = std::min(last, lastOfMonth);
        if (from > to) return;
        std::int64_t n = DaysFrom(p, from) + 1;
        for (DayKey day = from; day <= to && n <= kLargestShownNumber; day = AddDays(day, 1), ++n)
            set(day, CalendarLegendCycleDay + n);
    }

    // The period days of the start, then (with numbering) its cycle days up to the next start.
    void markRun(DayKey start, DayKey nextStart) {
        const OptionalDate startDate = DateOf(start);
        const bool recorded = Period::containsPeriodStartDate(startDate);
        const std::int64_t allowance = Period::getPeriodDaysForDateWithAllowance(startDate);
        const std::int64_t length = Period::getPeriodDaysForDate(startDate);

        std::int64_t run = allowance;
        if (numbering_) run = nextStart != 0 ? DaysFrom(start, nextStart) : kLastRunDays;

        const std::int64_t lastMonth = MonthIndex(start) + 1;
        const std::int64_t periodFlag = recorded ? CalendarLegendPeriodDay
                                                 : CalendarLegendPeriodDay | CalendarLegendProjected;
        for (std::int64_t k = 0; k < run; ++k) {
            const DayKey day = AddDays(start, k);
            // Nothing is written beyond the month after the start's.
            if (MonthIndex(day) > lastMonth) break;
            std::int64_t flag = CalendarLegendCycleDay;
            if (k < length)
                flag = periodFlag;
            else if (k < allowance)
                flag = CalendarLegendPeriodDay | CalendarLegendPossiblePeriodDay;
            std::int64_t& value = entry(day);
            value = (flag | (value & kKeptBits)) + (k + 1);
        }
    }

    // The ovulation day of the cycle that ends at the start, the five days before it and the day
    // after it.
    void markFertileWindow(DayKey start) {
        const auto ovulation = Period::ovulationDaysAndTypeForPeriodDate(DateOf(start));
        if (!ovulation) return;
        std::int64_t ovulationBit = CalendarLegendOvulationEstimated;
        if (ovulation->type == OvulationKindRecorded) ovulationBit = CalendarLegendOvulationRecorded;
        if (ovulation->type == OvulationKindTTC) ovulationBit = CalendarLegendOvulationTTC;
        for (std::int64_t j = 0; j < 7; ++j) {
            const DayKey day = AddDays(start, -static_cast<std::int64_t>(ovulation->days) + 1 - j);
            entry(day) |= j == 1 ? ovulationBit : CalendarLegendFertile;
        }
    }

    int month_;
    int year_;
    bool numbering_ = false;
    bool hideFertility_ = false;
    LegendsDictionary legends_;
};

} // namespace

std::string MNDataHelper::legendKey(int month, int day, int year) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", month, day, year);
    return buffer;
}

LegendsDictionary MNDataHelper::legendsDictionaryForDate(Date date) {
    const std::optional<Period> newest = Period::lastPeriod();
    if (!newest) return {};
    int year = 0, month = 0;
    DateGetYearMonthDay(date, &year, &month, nullptr);
    return LegendBuilder(month, year).build(newest->yyyymmdd());
}
