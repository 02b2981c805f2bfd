#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/DateFunctions.h"
#include "model/Database.h"
#include "model/MNModelChangeDelegate.h"
#include "platform/foundation/Date.h"

// One dated cycle event of table periods: a period start, a period end, a pregnancy or a
// recorded ovulation.
class Period {
public:
    enum PeriodType : int { PeriodStart = 0, PeriodEnd = 1, Pregnancy = 3, Ovulation = 4 };

    Period() = default;

    // ---- Class state ----
    static void useDatabase(DatabaseHandle db) { db_ = std::move(db); }
    static const DatabaseHandle& database() { return db_; }
    static void setDelegate(std::shared_ptr<MNModelChangeDelegate> delegate) { delegate_ = std::move(delegate); }
    static const std::shared_ptr<MNModelChangeDelegate>& delegate() { return delegate_; }
    // Drops the cached lists; they are read again on their next use.
    static void clearCache();
    static void resetClassState();

    // Whether the table holds any event.
    static bool hasData();

    // Fills yyyymmdd from the oldest schema's date column, for rows dated after 1970. True when
    // every row was written (also when there was nothing to do or no table at all).
    static bool migrateDatesToMMDDYYYY();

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

private:
    static inline DatabaseHandle db_;
    static inline std::shared_ptr<MNModelChangeDelegate> delegate_;
    // Starts (type 0), ends (type 1) with the set of their days, starts and pregnancies.
    static inline std::optional<std::vector<Period>> starts_;
    static inline std::optional<std::vector<Period>> ends_;
    static inline std::set<DayKey> endDays_;
    static inline std::optional<std::vector<Period>> startsAndPregnancies_;

    std::int64_t primaryKey_ = -1;
    foundation::Date legacyDate_{0};
    DayKey yyyymmdd_ = 0;
    int type_ = PeriodStart;
    bool hasChangedYYYYMMDD_ = false;
    DayKey oldYYYYMMDD_ = 0;
    std::uint64_t changeStatus_ = 0;
};
