#pragma once
#include <cstdint>

#include "platform/foundation/Date.h"

// A range of whole days that the scrolling chart screens move. The end is exclusive and always
// lies `days` local calendar days after the start, at the same local time of day.
class MNDateDayRange {
public:
    MNDateDayRange(foundation::Date startDate, uint64_t days);
    static MNDateDayRange dateDayRangeWithStartDate(foundation::Date startDate, uint64_t days);

    // Overlap by day keys, ends exclusive.
    bool intersectsWith(const MNDateDayRange& other) const;
    // Calendar days from this range's start to the other's (positive when the other starts later).
    int32_t daysBehind(const MNDateDayRange& other) const;
    void moveForwardBy(int32_t days);
    void moveBackwardBy(int32_t days);

    foundation::Date startDate() const { return startDate_; }
    uint64_t days() const { return days_; }
    foundation::Date endDate() const { return endDate_; }

private:
    void computeEnd();

    foundation::Date startDate_;
    uint64_t days_;
    foundation::Date endDate_;
};
