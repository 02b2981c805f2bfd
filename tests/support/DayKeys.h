#pragma once

#include "model/DateFunctions.h"

namespace testsupport {

// The key the store files a calendar day under.
inline DayKey Key(int year, int month, int day) { return static_cast<DayKey>(year) * 10000 + month * 100 + day; }

}  // namespace testsupport
