#pragma once
// The records of the charts' road: three period starts (the middle one with its end) and forty
// days of notes up to 10 April 2015 with weight, temperature, symptoms, moods and steps. The
// store must be open.

#include <cmath>
#include <string>
#include <vector>

#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/Symptom.h"
#include "tests/support/PeriodEvents.h"

namespace chartsroad {

inline bool recordFortyDays() {
    for (auto [type, key] : {std::pair{0, 20150210}, {0, 20150310}, {1, 20150314}, {0, 20150407}}) {
        if (!testsupport::savePeriodEvent(type, key)) return false;
    }
    const std::vector<std::string> symptoms{"Cramps", "Headache", "Bloating", "Fatigue", "Backache"};
    const std::vector<std::string> moods{"Happy", "Calm", "Tired", "Irritable", "Energetic"};
    const foundation::Date first = *DateFromDayKey(20150302);
    for (int i = 0; i < 40; ++i) {
        MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(DateByAddingDaysKeepingLocalTime(first, i));
        note.setWeight(static_cast<float>(142.0 + 1.5 * std::sin(i / 4.0) - i * 0.03));
        note.setTemperature(static_cast<float>(i % 28 < 14 ? 36.3 + 0.05 * (i % 3) : 36.75 + 0.05 * (i % 2)));
        note.addSymptom(Symptom::symptomWithName(symptoms[static_cast<std::size_t>(i % 3)]), i % 3);
        if (i % 4 == 0) note.addSymptom(Symptom::symptomWithName(symptoms[3 + static_cast<std::size_t>(i % 2)]), 1);
        note.addMood(Mood::moodWithName(moods[static_cast<std::size_t>(i % 2)]));
        if (i % 5 == 0) note.addMood(Mood::moodWithName(moods[2 + static_cast<std::size_t>(i % 3)]));
        const std::int64_t steps = 5200 + (i * 733) % 4100;
        note.editOrAddIfNoneExistsStepWithType(1, steps, static_cast<float>(steps) / 2100.0f);
        if (!note.save()) return false;
    }
    return true;
}

} // namespace chartsroad
