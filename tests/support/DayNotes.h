#pragma once
// One way for a test to write a day's note straight through the record, as PeriodEvents.h
// writes the period table's events.

#include <functional>

#include <gtest/gtest.h>

#include "model/DateFunctions.h"
#include "model/MNNote2.h"

namespace testsupport {

// The note of day `key` (yyyymmdd) as `fill` sets it, not yet saved.
inline MNNote2 dayNote(DayKey key, const std::function<void(MNNote2&)>& fill = {}) {
    MNNote2 note;
    note.setYyyymmdd(key);
    if (fill) fill(note);
    return note;
}

// Whether the note's save went through: for tests that stop on a refused save.
inline bool saveDayNote(DayKey key, const std::function<void(MNNote2&)>& fill = {}) {
    return dayNote(key, fill).save();
}

} // namespace testsupport
