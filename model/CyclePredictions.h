#pragma once
// The answers of the cycle predictions (class operations of Period).

#include <cstdint>
#include <limits>

#include "platform/foundation/Date.h"

// How the ovulation day of a cycle was found.
enum OvulationKind : int {
    OvulationKindDefault = 0,  // the period start minus the ovulation setting
    OvulationKindRecorded = 1, // an ovulation the user recorded
    OvulationKindTTC = 2,      // the day the TTC module chose
};

struct OvulationDateAndType {
    foundation::Date date;
    int type = OvulationKindDefault;
};

struct OvulationDaysAndType {
    std::int32_t days = 0; // from the ovulation to the period start
    int type = OvulationKindDefault;
};

// A run of cycle days (cycle day 1 is the day of the current start).
struct FertileRange {
    static constexpr std::uint64_t NotFoundLocation =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

    std::uint64_t location = NotFoundLocation;
    std::uint64_t length = std::numeric_limits<std::uint64_t>::max();

    static FertileRange notFound() { return {}; }
    bool found() const { return location != NotFoundLocation; }
    bool operator==(const FertileRange&) const = default;
};

struct PregnancyDueInfo {
    foundation::Date dueDate;
    std::int32_t daysLeftToBaby = 0;     // negative once the due date has passed
    std::int32_t pregnancyTotalDays = 0; // 280 - daysLeftToBaby, never below 0
    std::int32_t week = 0;
    std::int32_t day = 0;
    std::int32_t trimester = 1;
};
