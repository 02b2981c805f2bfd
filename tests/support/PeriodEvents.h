#pragma once
// One way for a test to write an event of the period table (a start, an end, an ovulation or a
// pregnancy day) straight through the record, without the checks a screen makes first.

#include <gtest/gtest.h>

#include "model/DateFunctions.h"
#include "model/Period.h"
#include "platform/foundation/Date.h"

namespace testsupport {

// The event of `type` on day `key` (yyyymmdd), not yet saved.
inline Period periodEvent(int type, DayKey key) {
    Period p;
    p.setType(type);
    p.setYyyymmdd(key);
    return p;
}

// Whether the event's save went through: for writers that report rather than fail the test.
inline bool savePeriodEvent(int type, DayKey key) { return periodEvent(type, key).save(); }

// The event saved, as saved; a refused save fails the test.
inline Period addPeriodEvent(int type, DayKey key) {
    Period p = periodEvent(type, key);
    EXPECT_TRUE(p.save()) << "event " << type << " on " << key;
    return p;
}

// The same on the day of `day`.
inline Period addPeriodEvent(int type, foundation::Date day) {
    Period p;
    p.setType(type);
    p.setDate(day);
    EXPECT_TRUE(p.save()) << "event " << type << " on " << day.timeIntervalSince1970();
    return p;
}

} // namespace testsupport
