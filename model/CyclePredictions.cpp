// The cycle predictions: class operations of Period, computed afresh on every call from the
// cached period lists, the ovulation results and the settings. All arithmetic is in whole
// calendar days on day keys; dates are rebuilt from keys only for the answer.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

#include "model/DBInfo.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/PeriodLists.h"
#include "model/SettingKeys.h"
#include "model/TTCSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Date;
using foundation::OptionalDate;

namespace {

constexpr int kFallbackCycleLength = 28;
// An open period may run this many days past the default period length.
constexpr std::int64_t kAllowanceDays = 7;
// The fertile window: five days before the ovulation through the day after it.
constexpr std::int64_t kFertileDaysBeforeOvulation = 5;
constexpr std::int64_t kFertileWindowDays = 7;
constexpr std::int64_t kPregnancyDays = 280;

DayKey todayKey() { return DayKeyFromDate(foundation::Clock::now()); }

// D, the default cycle length. A stored length below one day (a restored or partner document
// can carry one) would stall every stepping loop, so it counts as 28.
int defaultCycleLength() {
    const int length = DBInfo::defaultCycleLength();
    return length < 1 ? kFallbackCycleLength : length;
}

// L, the default period length.
std::int64_t defaultPeriodLength() { return DBInfo::defaultPeriodLength(); }

struct KeyAndType {
    DayKey key;
    int type;
};

// The answers one operation needs, each worked out once per call.
class Reckoner {
public:
    std::span<const Period> current() {
        if (!current_) current_ = PeriodLists::currentStarts();
        return *current_;
    }

    AverageCycleResult average() {
        if (average_) return *average_;
        AverageCycleResult result;
        std::span<const Period> starts = current();
        if (starts.empty()) return *(average_ = result);
        const int fallback = defaultCycleLength();
        result.averageCycleLength = fallback;
        if (DBInfo::alwaysUseDefaultCycleLength()) return *(average_ = result);

        // The newest three intervals that lie in the valid range; the others are left out.
        std::int64_t sum = 0;
        int taken = 0;
        std::size_t stop = 0;
        for (std::size_t i = starts.size() - 1; i >= 1; --i) {
            const std::int64_t interval = DaysFromKeyToKey(starts[i - 1].yyyymmdd(), starts[i].yyyymmdd());
            if (interval >= std::numeric_limits<int>::min() && interval <= std::numeric_limits<int>::max() &&
                DBInfo::isCycleLengthWithinValidRange(static_cast<int>(interval))) {
                sum += interval;
                if (++taken == 3) {
                    stop = i - 1;
                    break;
                }
            }
        }
        if (taken == 0) return *(average_ = result);
        const auto rounded = static_cast<std::int64_t>(std::llround(static_cast<double>(sum) / taken));
        // Starts logged on one day with a minimum of 0 average to nothing; predict with D then.
        result.averageCycleLength = rounded < 1 ? fallback : static_cast<int>(rounded);
        result.lastPeriod = starts[stop];
        return *(average_ = result);
    }

    // Never below one day while there is a current start.
    std::int64_t averageDays() { return average().averageCycleLength; }

    std::optional<DayKey> nextPeriodKey() {
        if (nextComputed_) return next_;
        nextComputed_ = true;
        std::span<const Period> starts = current();
        if (starts.empty()) return next_ = std::nullopt;
        const DayKey start = starts.back().yyyymmdd();
        if (TTCSettings::enabledPredictPeriodsUsingLutealLength()) {
            if (auto master = masterOvulation(start)) return next_ = DayKeyAddingDays(*master, ovulationDays());
        }
        return next_ = DayKeyAddingDays(start, averageDays());
    }

    // O, the days from ovulation to the next period start.
    std::int64_t ovulationDays() {
        if (!ovulationDays_) ovulationDays_ = DBInfo::defaultOvulationDays();
        return *ovulationDays_;
    }

    static std::optional<DayKey> masterOvulation(DayKey cycle) {
        auto record = MNOvulation::ovulationWithCycle(cycle);
        if (!record || record->ovMaster() < 1 || !IsValidDayKey(record->ovMaster())) return std::nullopt;
        return record->ovMaster();
    }

    // The recorded or predicted start before the day x.
    std::optional<DayKey> startOrFutureStartBefore(DayKey x) {
        const std::vector<Period>& starts = PeriodLists::starts();
        if (starts.empty()) return std::nullopt;
        const DayKey newest = starts.back().yyyymmdd();
        // On the newest start's own day the start that precedes it is the one before it, as for
        // every older start; the newest start itself does not precede its own day.
        if (x <= newest) {
            auto before = Period::startPeriodBeforeYYYYMMDD(x);
            if (!before) return std::nullopt;
            return before->yyyymmdd();
        }
        auto next = nextPeriodKey();
        if (!next || x <= *next) return newest;
        // The last of next, next + a, next + 2a, ... that lies before x.
        const std::int64_t gap = DaysFromKeyToKey(*next, x);
        const std::int64_t step = averageDays();
        return DayKeyAddingDays(*next, (gap - 1) / step * step);
    }

    // The recorded ovulation of the cycle that ends at the start p.
    std::optional<DayKey> recordedOvulationBefore(DayKey p) {
        const Period* newest = PeriodLists::ovulationBefore(p);
        if (!newest) return std::nullopt;
        const DayKey v = newest->yyyymmdd();
        auto before = startOrFutureStartBefore(p);
        if (before && v <= *before) return std::nullopt; // it belongs to an earlier cycle
        return v;
    }

    KeyAndType ovulationOfCycleEndingAt(DayKey p) {
        if (TTCSettings::enabledTTCMode()) {
            std::optional<DayKey> reference = nextPeriodKey();
            if (!reference) {
                const std::vector<Period>& list = PeriodLists::startsAndPregnancies();
                if (!list.empty()) reference = list.back().yyyymmdd();
            }
            if (reference && p <= *reference) {
                if (auto start = Period::startPeriodBeforeYYYYMMDD(p))
                    if (auto master = masterOvulation(start->yyyymmdd())) return {*master, OvulationKindTTC};
            }
        }
        if (auto recorded = recordedOvulationBefore(p)) return {*recorded, OvulationKindRecorded};
        return {DayKeyAddingDays(p, -ovulationDays()), OvulationKindDefault};
    }

    std::optional<DayKey> nextFertileKey() {
        auto next = nextPeriodKey();
        if (!next) return std::nullopt;
        return DayKeyAddingDays(ovulationOfCycleEndingAt(*next).key, -kFertileDaysBeforeOvulation);
    }

private:
    std::optional<std::span<const Period>> current_;
    std::optional<AverageCycleResult> average_;
    bool nextComputed_ = false;
    std::optional<DayKey> next_;
    std::optional<std::int64_t> ovulationDays_;
};

// Days an open period starting on `start` covers: L, or up to L + 7 days while today is within
// the allowance of the newest start.
std::int64_t openPeriodDays(DayKey start, bool newestStart) {
    const std::int64_t length = defaultPeriodLength();
    if (!newestStart) return length;
    const std::int64_t cycleDay = DaysFromKeyToKey(start, todayKey()) + 1;
    return cycleDay >= length && cycleDay <= length + kAllowanceDays ? cycleDay : length;
}

// Whether x lies in the period starting on `start`, ending on its recorded end or after
// `openDays` days.
bool periodCovers(const Period& start, DayKey x, std::int64_t openDays) {
    if (x < start.yyyymmdd()) return false;
    if (const Period* end = PeriodLists::endForStartKey(start.yyyymmdd())) return x <= end->yyyymmdd();
    return DaysFromKeyToKey(start.yyyymmdd(), x) < openDays;
}

std::int32_t clampDays(std::int64_t days) {
    if (days > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (days < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(days);
}

} // namespace

// ---- Average and next starts ------------------------------------------------------------------

AverageCycleResult Period::averageCycleLengthAndLastPeriodUsedForComputation() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return Reckoner().average();
}

int Period::averageCycleLength() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return Reckoner().average().averageCycleLength;
}

std::optional<Period> Period::earliestStartPeriodAffectingComputation() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return Reckoner().average().lastPeriod;
}

OptionalDate Period::nextPeriodDate() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return DateOfKey(Reckoner().nextPeriodKey());
}

std::optional<Period> Period::nextPeriod() {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto key = Reckoner().nextPeriodKey();
    if (!key) return std::nullopt;
    Period next;
    next.setType(PeriodStart);
    next.setYyyymmdd(*key);
    return next;
}

std::vector<Date> Period::next12PeriodDates() {
    MENOLIA_ASSERT_MAIN_THREAD();
    Reckoner reckoner;
    std::vector<Date> dates;
    auto next = reckoner.nextPeriodKey();
    if (!next) return dates;
    const std::int64_t step = reckoner.averageDays();
    for (int i = 0; i < 12; ++i)
        if (auto date = DateFromDayKey(DayKeyAddingDays(*next, i * step))) dates.push_back(*date);
    return dates;
}

std::vector<Date> Period::periodStartDatesForMonth(std::int32_t month, std::int32_t year) {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::vector<Date> dates;
    // Months are counted from year 0 so that month 13 or 0 rolls into the next or previous year.
    const std::int64_t wanted = static_cast<std::int64_t>(year) * 12 + (month - 1);
    auto monthOf = [](DayKey key) { return key / 10000 * 12 + (key / 100 % 100 - 1); };

    const std::vector<Period>& list = PeriodLists::startsAndPregnancies();
    // Straight to the month's first entry: day keys sort by month.
    auto firstEntry = std::partition_point(list.begin(), list.end(),
                                      [&](const Period& entry) { return monthOf(entry.yyyymmdd()) < wanted; });
    for (auto it = firstEntry; it != list.end(); ++it) {
        const std::int64_t entryMonth = monthOf(it->yyyymmdd());
        if (entryMonth > wanted) return dates;
        if (auto date = it->date()) dates.push_back(*date);
    }
    if (list.empty() || list.back().type() == Pregnancy) return dates;

    Reckoner reckoner;
    auto next = reckoner.nextPeriodKey();
    if (!next) return dates;
    const std::int64_t step = reckoner.averageDays();
    const std::int64_t wantedYear = wanted >= 0 ? wanted / 12 : (wanted - 11) / 12;
    const std::int64_t wantedMonth = wanted - wantedYear * 12 + 1;
    const std::int64_t first = DayNumberFromKey(wantedYear * 10000 + wantedMonth * 100 + 1);
    const std::int64_t last = first + DaysInMonth(static_cast<int>(wantedMonth), static_cast<int>(wantedYear)) - 1;
    std::int64_t day = DayNumberFromKey(*next);
    // Straight to the first predicted start on or after the month's first day.
    if (day < first) day += (first - day + step - 1) / step * step;
    for (; day <= last; day += step)
        if (auto date = DateFromDayKey(DayKeyFromDayNumber(day))) dates.push_back(*date);
    return dates;
}

OptionalDate Period::periodStartDateOrFutureDateBeforeDate(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return std::nullopt;
    return DateOfKey(Reckoner().startOrFutureStartBefore(DayKeyFromDate(date)));
}

std::int32_t Period::daysLeftUntilNextPeriod() {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto next = Reckoner().nextPeriodKey();
    if (!next) return 0;
    return clampDays(DaysFromKeyToKey(todayKey(), *next));
}

// ---- Ovulation and fertile window -------------------------------------------------------------

std::optional<OvulationDateAndType> Period::ovulationDateAndTypeForPeriodDate(const OptionalDate& periodDate) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!periodDate) return std::nullopt;
    KeyAndType found = Reckoner().ovulationOfCycleEndingAt(DayKeyFromDate(periodDate));
    auto date = DateFromDayKey(found.key);
    if (!date) return std::nullopt;
    return OvulationDateAndType{*date, found.type};
}

std::optional<OvulationDaysAndType> Period::ovulationDaysAndTypeForPeriodDate(const OptionalDate& periodDate) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!periodDate) return std::nullopt;
    const DayKey period = DayKeyFromDate(periodDate);
    KeyAndType found = Reckoner().ovulationOfCycleEndingAt(period);
    return OvulationDaysAndType{clampDays(DaysFromKeyToKey(found.key, period)), found.type};
}

OptionalDate Period::ovulationDateForPeriodDate(const OptionalDate& periodDate) {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto found = ovulationDateAndTypeForPeriodDate(periodDate);
    if (!found) return std::nullopt;
    return found->date;
}

OptionalDate Period::ovulationDateForPeriodStartDate(const OptionalDate& periodDate) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!periodDate) return std::nullopt;
    return DateOfKey(Reckoner().recordedOvulationBefore(DayKeyFromDate(periodDate)));
}

OptionalDate Period::nextOvulationDate() {
    MENOLIA_ASSERT_MAIN_THREAD();
    Reckoner reckoner;
    auto next = reckoner.nextPeriodKey();
    if (!next) return std::nullopt;
    return DateFromDayKey(reckoner.ovulationOfCycleEndingAt(*next).key);
}

OptionalDate Period::nextFertileDate() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return DateOfKey(Reckoner().nextFertileKey());
}

FertileRange Period::nextFertileCDRange() {
    MENOLIA_ASSERT_MAIN_THREAD();
    Reckoner reckoner;
    auto fertile = reckoner.nextFertileKey();
    if (!fertile) return FertileRange::notFound();
    const std::int64_t k = DaysFromKeyToKey(reckoner.current().back().yyyymmdd(), *fertile);
    if (k >= -1) return {static_cast<std::uint64_t>(k + 1), static_cast<std::uint64_t>(kFertileWindowDays)};
    // A window that opens before the cycle: the part from cycle day 0 on.
    if (k >= -kFertileWindowDays) return {0, static_cast<std::uint64_t>(k + kFertileWindowDays + 1)};
    return FertileRange::notFound();
}

// ---- Period days ------------------------------------------------------------------------------

bool Period::isDatePeriodDay(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& starts = PeriodLists::starts();
    if (!date || starts.empty()) return false;
    return periodCovers(starts.back(), DayKeyFromDate(date), defaultPeriodLength());
}

bool Period::isDatePeriodDayWithAllowance(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& starts = PeriodLists::starts();
    if (!date || starts.empty()) return false;
    return periodCovers(starts.back(), DayKeyFromDate(date), defaultPeriodLength() + kAllowanceDays);
}

bool Period::isDatePeriodDayAtAnytimeWithAllowance(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return false;
    const DayKey x = DayKeyFromDate(date);
    const long index = startPeriodIndexBeforeOrOnYYYYMMDD(x);
    if (index < 0) return false;
    const std::vector<Period>& starts = PeriodLists::starts();
    const Period& start = starts[static_cast<std::size_t>(index)];
    const bool newest = static_cast<std::size_t>(index) + 1 == starts.size();
    return periodCovers(start, x, openPeriodDays(start.yyyymmdd(), newest));
}

std::int32_t Period::getPeriodDaysForDate(const OptionalDate& startDate) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!startDate) return 0;
    const DayKey start = DayKeyFromDate(startDate);
    if (const Period* end = PeriodLists::endForStartKey(start)) return clampDays(DaysFromKeyToKey(start, end->yyyymmdd()) + 1);
    return clampDays(defaultPeriodLength());
}

std::int32_t Period::getPeriodDaysForDateWithAllowance(const OptionalDate& startDate) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!startDate) return 0;
    const DayKey start = DayKeyFromDate(startDate);
    if (const Period* end = PeriodLists::endForStartKey(start)) return clampDays(DaysFromKeyToKey(start, end->yyyymmdd()) + 1);
    const std::vector<Period>& starts = PeriodLists::starts();
    const bool newest = !starts.empty() && starts.back().yyyymmdd() == start;
    return clampDays(openPeriodDays(start, newest));
}

OptionalDate Period::futureEndDateForPeriodStartDate(const OptionalDate& startDate) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!startDate) return std::nullopt;
    return DateFromDayKey(DayKeyAddingDays(DayKeyFromDate(startDate), getPeriodDaysForDate(startDate)));
}

// ---- Cycle day and pregnancy ------------------------------------------------------------------

std::int32_t Period::currentCycleDay() {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::span<const Period> current = PeriodLists::currentStarts();
    if (current.empty()) return 0;
    return clampDays(DaysFromKeyToKey(current.back().yyyymmdd(), todayKey()) + 1);
}

std::int32_t Period::daysPassedSinceLastPeriod(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::span<const Period> current = PeriodLists::currentStarts();
    if (!date || current.empty()) return 0;
    return clampDays(DaysFromKeyToKey(current.back().yyyymmdd(), DayKeyFromDate(date)));
}

std::optional<PregnancyDueInfo> Period::pregnancyDueInfo() {
    MENOLIA_ASSERT_MAIN_THREAD();
    const Period* pregnancy = PeriodLists::newestPregnancy();
    if (!pregnancy) return std::nullopt;
    auto due = pregnancy->date();
    if (!due) return std::nullopt;
    PregnancyDueInfo info;
    info.dueDate = *due;
    const std::int64_t daysLeft = DaysFromKeyToKey(todayKey(), pregnancy->yyyymmdd());
    const std::int64_t total = std::max<std::int64_t>(0, kPregnancyDays - daysLeft);
    info.daysLeftToBaby = clampDays(daysLeft);
    info.pregnancyTotalDays = clampDays(total);
    info.week = clampDays(total / 7);
    info.day = clampDays(total % 7);
    info.trimester = total < 98 ? 1 : total < 196 ? 2 : 3;
    return info;
}
