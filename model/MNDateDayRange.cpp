/*
 * Keeps a start date and a day count as the source of truth and derives the end from them again
 * after construction and after each move, so the length in days stays fixed.
 */
#include "model/MNDateDayRange.h"

#include "model/DateFunctions.h"

MNDateDayRange::MNDateDayRange(foundation::Date startDate, uint64_t days)
    : startDate_(startDate), days_(days) {
    computeEnd();
}

MNDateDayRange MNDateDayRange::dateDayRangeWithStartDate(foundation::Date startDate, uint64_t days) {
    return MNDateDayRange(startDate, days);
}

bool MNDateDayRange::intersectsWith(const MNDateDayRange& other) const {
    const DayKey start = DayKeyFromDate(startDate_);
    const DayKey end = DayKeyFromDate(endDate_);
    const DayKey otherStart = DayKeyFromDate(other.startDate_);
    const DayKey otherEnd = DayKeyFromDate(other.endDate_);
    // Two empty ranges never meet, but an empty one inside a longer one does: keys 5 to 5 against
    // 3 to 8 pass the first test.
    return (start >= otherStart && start < otherEnd) || (otherStart >= start && otherStart < end);
}

int32_t MNDateDayRange::daysBehind(const MNDateDayRange& other) const {
    return DaysBetweenDates(startDate_, other.startDate_);
}

void MNDateDayRange::moveForwardBy(int32_t days) {
    startDate_ = DateByAddingDaysKeepingLocalTime(startDate_, days);
    computeEnd();
}

void MNDateDayRange::moveBackwardBy(int32_t days) {
    // Widened before negation, because negating the smallest int32_t would overflow.
    startDate_ = DateByAddingDaysKeepingLocalTime(startDate_, -static_cast<int64_t>(days));
    computeEnd();
}

void MNDateDayRange::computeEnd() {
    endDate_ = DateByAddingDaysKeepingLocalTime(startDate_, static_cast<int64_t>(days_));
}
