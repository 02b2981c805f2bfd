#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/CyclePredictions.h"
#include "model/DateFunctions.h"
#include "model/Database.h"
#include "model/RecordClassState.h"
#include "model/MNModelChangeDelegate.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

struct AverageCycleResult;

// One dated cycle event of table periods: a period start, a period end, a pregnancy or a
// recorded ovulation.
//
// The class operations answer from the whole table through the class-level handle; the
// starts, ends, starts-with-pregnancies and ovulations lists are read once and kept: a save or
// removal through this class updates them in place, a rollback on the handle or a new handle
// drops them. The prediction operations (CyclePredictions.cpp) are computed afresh on each
// call from those lists and the settings. Main thread only.
class Period : public RecordClassState<Period> {
public:
    enum PeriodType : int { PeriodStart = 0, PeriodEnd = 1, Pregnancy = 3, Ovulation = 4 };

    Period() = default;

    // ---- Class state ----
    // A new handle (or none): the lists of the old one are dropped.
    static void useDatabase(DatabaseHandle db);
    // Drops the cached lists; they are read again on their next use.
    static void clearCache();
    static void resetClassState();

    // Whether the table holds any event.
    static bool hasData();

    // Fills yyyymmdd from the oldest schema's date column, for rows dated after 1970. True when
    // every row was written (also when there was nothing to do or no table at all).
    [[nodiscard]] static bool migrateDatesToMMDDYYYY();

    // ---- Record ----
    void updateWithRS(const ResultSet& rs);

    std::int64_t primaryKey() const { return primaryKey_; }
    bool isPersisted() const { return primaryKey_ != -1; }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    DayKey yyyymmdd() const { return yyyymmdd_; }
    // The first change since loading or saving remembers the key the event had.
    void setYyyymmdd(DayKey key);
    DayKey oldYYYYMMDD() const { return oldYYYYMMDD_; }
    bool hasChangedYYYYMMDD() const { return hasChangedYYYYMMDD_; }
    std::uint64_t changeStatus() const { return changeStatus_; }
    foundation::Date legacyDate() const { return legacyDate_; }

    // The event's day (local midnight, 01:00 where midnight is skipped); none for a key that
    // names no day.
    foundation::OptionalDate date() const;
    // Moves the event to the local day of `date`.
    void setDate(foundation::Date date);
    // The day the event had when it was loaded or last saved; none when there is no such key.
    foundation::OptionalDate oldDate() const;

    // The errors of the last validation; empty when it passed.
    const std::vector<foundation::Error>& errors() const { return errors_; }

    // {"id", "period_type", "yyyymmdd"} for the TTC module.
    nlohmann::json dataToTTCJS() const;
    std::string description() const;

    // ---- Changes ----
    [[nodiscard]] bool save() { return saveAndLogForSync(true); }
    // The flag changes nothing for period events.
    [[nodiscard]] bool saveAndLogForSync(bool logForSync);
    [[nodiscard]] bool remove() { return removeAndLogForSync(true); }
    [[nodiscard]] bool removeAndLogForSync(bool logForSync);
    [[nodiscard]] static bool removeAll();
    // Collects the validation errors (MNErrorDomain) of a new or moved event.
    bool isValid();
    [[nodiscard]] bool saveWithValidation();

    // ---- Lists, ascending by day ----
    static std::vector<Period> allPeriodStartDates();
    static std::vector<Period> allPeriodEndDates();
    static std::vector<Period> allPeriodStartAndPregnancyEndDates();
    static std::vector<Period> allOvulationDates();
    static std::vector<Period> allPregnancyEndDates();
    static std::vector<Period> last24PeriodStartDates();
    // The newest `count` of allPeriodStartAndPregnancyEndDates (all of them when fewer), without
    // copying the rest of a long history.
    static std::vector<Period> newestPeriodStartAndPregnancyEndDates(std::size_t count);
    // The starts on or after the newest pregnancy event (all starts without one).
    static std::vector<Period> allPeriodStartDatesAfterLatestPregnancy();
    static std::set<DayKey> startPeriodsYYYYMMDDSet();
    static nlohmann::json allDataForTTCJS();

    // ---- Lookups on a day ----
    static std::optional<Period> periodStartOnDate(const foundation::OptionalDate& date);
    static std::optional<Period> periodEndOnDate(const foundation::OptionalDate& date);
    static std::optional<Period> ovulationOnDate(const foundation::OptionalDate& date);
    static bool containsPeriodStartDate(const foundation::OptionalDate& date);
    static bool containsPeriodEndDate(const foundation::OptionalDate& date);
    static bool containsOvulationDate(const foundation::OptionalDate& date);
    static bool containsPregnancyEndDate(const foundation::OptionalDate& date);
    static bool containsOvulationForYear(std::int32_t year, std::int32_t month, std::int32_t day);

    // ---- Newest and current events ----
    static std::optional<Period> lastPeriod();
    static std::optional<Period> currentPeriod();
    static foundation::OptionalDate currentCycleDate();
    static std::optional<Period> mostRecentPregnancy();
    static std::optional<Period> lastFinishedPeriod();
    static bool freshFromPregnancy();

    // ---- Navigation by day key ----
    static std::optional<Period> startPeriodBeforeYYYYMMDD(DayKey key);
    static long startPeriodIndexBeforeYYYYMMDD(DayKey key);
    static std::optional<Period> startPeriodBeforeOrOnYYYYMMDD(DayKey key);
    static long startPeriodIndexBeforeOrOnYYYYMMDD(DayKey key);
    static std::optional<Period> startPeriodAfterYYYYMMDD(DayKey key);
    static long startPeriodIndexAfterYYYYMMDD(DayKey key);
    static std::optional<Period> pregnancyPeriodBeforeYYYYMMDD(DayKey key);
    // from <= key < to
    static std::vector<Period> startPeriodsFromYYYYMMDD(DayKey from, DayKey to);
    static std::vector<Period> pregnancyPeriodsFromYYYYMMDD(DayKey from, DayKey to);
    static std::vector<Period> ovulationPeriodsFromYYYYMMDD(DayKey from, DayKey to);
    static std::vector<Period> ovulationPeriodsFromYYYYMMDD(DayKey from);
    static std::vector<Period> ovulationPeriodsBeforeYYYYMMDD(DayKey before);

    // ---- Navigation by date (each date stands for its local day) ----
    static foundation::OptionalDate periodStartDateBeforeDate(const foundation::OptionalDate& date);
    static foundation::OptionalDate periodStartDateOrPregnancyDueDateBeforeDate(const foundation::OptionalDate& date);
    // The start after the one recorded on that day; none when no start is recorded that day.
    static foundation::OptionalDate periodStartDateAfterDate(const foundation::OptionalDate& date);

    // ---- Period ends and their starts ----
    // The earliest recorded end 0 to 26 days after the start and before the next start.
    static foundation::OptionalDate endDateForPeriodStartDate(const foundation::OptionalDate& startDate);
    static std::optional<Period> endPeriodForStartPeriod(const Period& start);
    // The start's end, or a new unstored end on the last day of a default-length period.
    static Period existingOrDefaultEndPeriodForStartPeriod(const Period& start);
    // The days an end of this start may fall on: from the start to the day before the next
    // start or, without one, to the later of `now` and the start.
    struct EndDateRange {
        foundation::OptionalDate earliest;
        foundation::Date latest;
    };
    EndDateRange endDateRange(foundation::Date now) const;

    // ---- This event and its neighbours ----
    bool isCurrentCycle() const;
    std::optional<Period> nextStartPeriod() const;
    std::optional<Period> previousStartPeriod() const;
    bool isCurrentPregnancy() const;
    // Days to the next start; -1 for an event that is not a start, the newest start or a start
    // followed by a pregnancy.
    int cycleLength() const;
    bool isIgnoredDueToCycleLengthOutOfRange() const;

    // ---- Predictions (CyclePredictions.cpp) ----
    static AverageCycleResult averageCycleLengthAndLastPeriodUsedForComputation();
    static int averageCycleLength();
    static std::optional<Period> earliestStartPeriodAffectingComputation();
    static foundation::OptionalDate nextPeriodDate();
    static std::optional<Period> nextPeriod();
    // Empty without a current start.
    static std::vector<foundation::Date> next12PeriodDates();
    // Recorded starts and pregnancy events in that month, then the predicted starts in it.
    static std::vector<foundation::Date> periodStartDatesForMonth(std::int32_t month, std::int32_t year);
    static foundation::OptionalDate periodStartDateOrFutureDateBeforeDate(const foundation::OptionalDate& date);
    static std::int32_t daysLeftUntilNextPeriod();
    static std::optional<OvulationDateAndType> ovulationDateAndTypeForPeriodDate(const foundation::OptionalDate& periodDate);
    static std::optional<OvulationDaysAndType> ovulationDaysAndTypeForPeriodDate(const foundation::OptionalDate& periodDate);
    static foundation::OptionalDate ovulationDateForPeriodDate(const foundation::OptionalDate& periodDate);
    static foundation::OptionalDate ovulationDateForPeriodStartDate(const foundation::OptionalDate& periodDate);
    static foundation::OptionalDate nextOvulationDate();
    static foundation::OptionalDate nextFertileDate();
    static FertileRange nextFertileCDRange();
    static bool isDatePeriodDay(const foundation::OptionalDate& date);
    static bool isDatePeriodDayWithAllowance(const foundation::OptionalDate& date);
    static bool isDatePeriodDayAtAnytimeWithAllowance(const foundation::OptionalDate& date);
    static std::int32_t getPeriodDaysForDate(const foundation::OptionalDate& startDate);
    static std::int32_t getPeriodDaysForDateWithAllowance(const foundation::OptionalDate& startDate);
    static foundation::OptionalDate futureEndDateForPeriodStartDate(const foundation::OptionalDate& startDate);
    static std::int32_t currentCycleDay();
    static std::int32_t daysPassedSinceLastPeriod(const foundation::OptionalDate& date);
    static std::optional<PregnancyDueInfo> pregnancyDueInfo();

private:
    friend struct PeriodLists;

    static void markListsForType(int type);
    // Drops the lists when a unit of work was rolled back on the handle since they were read.
    static void checkLists();
    // Keeps the loaded lists in step with a row just written or deleted.
    static void forgetInLists(std::int64_t primaryKey);
    static void rememberInLists(const Period& stored);

    // Starts (type 0), ends (type 1), starts and pregnancies (types 0 and 3), ovulations
    // (type 4); each ascending by day, events of one day in the order they were stored.
    static std::optional<std::vector<Period>> starts_;
    static std::optional<std::vector<Period>> ends_;
    static std::optional<std::vector<Period>> startsAndPregnancies_;
    static std::optional<std::vector<Period>> ovulations_;
    static inline std::uint64_t listsRollbacks_ = 0;

    std::int64_t primaryKey_ = -1;
    foundation::Date legacyDate_{0};
    DayKey yyyymmdd_ = 0;
    int type_ = PeriodStart;
    bool hasChangedYYYYMMDD_ = false;
    DayKey oldYYYYMMDD_ = 0;
    std::uint64_t changeStatus_ = 0;
    // The type the stored row has, so that a save that changes the type refreshes both lists.
    int storedType_ = -1;
    std::vector<foundation::Error> errors_;
    mutable std::optional<foundation::OptionalDate> cachedDate_;
};

// Defined once the class is complete (some compilers need its size for the default).
inline std::optional<std::vector<Period>> Period::starts_;
inline std::optional<std::vector<Period>> Period::ends_;
inline std::optional<std::vector<Period>> Period::startsAndPregnancies_;
inline std::optional<std::vector<Period>> Period::ovulations_;

// The average cycle and the oldest start whose interval was examined (none when the default
// cycle was used).
struct AverageCycleResult {
    int averageCycleLength = 0;
    std::optional<Period> lastPeriod;
};
