#pragma once
// Internal to Period.cpp and CyclePredictions.cpp: the cached lists by reference, and whole-day
// arithmetic on day keys.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "model/Database.h"
#include "model/DateFunctions.h"
#include "model/Period.h"

struct PeriodLists {
    // The cached lists, read on first use. Empty (and not kept) when the table cannot be read.
    static const std::vector<Period>& starts();
    static const std::vector<Period>& ends();
    static const std::vector<Period>& startsAndPregnancies();
    static const std::vector<Period>& ovulations();
    // The newest recorded ovulation before the day, or null.
    static const Period* ovulationBefore(DayKey key);
    // The starts on or after the newest pregnancy event.
    static std::span<const Period> currentStarts();
    // The newest pregnancy event of the cached list, or null.
    static const Period* newestPregnancy();

    // Every row of a query as records; empty when it fails.
    static std::vector<Period> query(const std::string& sql, const SqlArgs& args = {});
    static std::optional<Period> queryFirst(const std::string& sql, const SqlArgs& args = {});

    // The key of the oldest end that belongs to the period starting on `start`: 0 to 26 days
    // after it and before the next start (when `start` is a recorded start).
    static const Period* endForStartKey(DayKey start);
};

// ---- Whole calendar days on day keys ------------------------------------------------------
// A day key names a Gregorian day whatever the zone, so days are counted on the keys
// themselves; a date is rebuilt from a key only at the end (local midnight, or 01:00 where
// midnight is skipped). No offset change can move a day this way.

// Days since 1970-01-01 of the key's day.
std::int64_t DayNumberFromKey(DayKey key);
DayKey DayKeyFromDayNumber(std::int64_t number);
// Whether the key names a day that exists.
bool IsValidDayKey(DayKey key);

inline DayKey DayKeyAddingDays(DayKey key, std::int64_t days) {
    return DayKeyFromDayNumber(DayNumberFromKey(key) + days);
}
inline std::int64_t DaysFromKeyToKey(DayKey from, DayKey to) {
    return DayNumberFromKey(to) - DayNumberFromKey(from);
}
// The local day of `date` as a key; none for no date.
inline std::optional<DayKey> KeyOf(const foundation::OptionalDate& date) {
    if (!date) return std::nullopt;
    return DayKeyFromDate(date);
}
inline foundation::OptionalDate DateOfKey(std::optional<DayKey> key) {
    if (!key) return std::nullopt;
    return DateFromDayKey(*key);
}
