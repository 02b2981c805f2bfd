#pragma once

#include "model/DateFunctions.h"

namespace testsupport {

// The key the store files a calendar day under.
inline DayKey Key(int year, int month, int day) { return static_cast<DayKey>(year) * 10000 + month * 100 + day; }

// The zones that jumped over a whole day when they moved across the date line, and that day.
struct SkippedDay {
    const char* zone;
    int year, month, skipped;
};
inline constexpr SkippedDay kSkippedDays[] = {
    {"Pacific/Apia", 2011, 12, 30},
    {"Pacific/Fakaofo", 2011, 12, 30},
    {"Pacific/Kanton", 1994, 12, 31},
    {"Pacific/Kiritimati", 1994, 12, 31},
    {"Pacific/Kwajalein", 1993, 8, 21},
};

}  // namespace testsupport
