/*
 * Picks the body weight to calculate with and converts typed minutes and pounds to the hours and
 * kilograms CaloriesBurned takes, so "30" becomes 0.5 hours.
 */
#include "health/MNExerciseCalculator.h"

#include "model/MNNote2.h"
#include "model/TextFunctions.h"
#include "model/TextValues.h"

float ExerciseCalculatorWeight(const MNNote2& note) {
    if (note.weight() > 0) return note.weight();
    const auto day = note.date();
    return day ? MNNote2::recentWeightOnOrBeforeDate(*day) : 0.0f;
}

float ExerciseCaloriesForMinutesText(float met, const std::string& minutesText, float weightPounds) {
    const float hours = TextFloatValue(minutesText) / 60.0f;
    return CaloriesBurned(met, PoundsToKilograms(weightPounds), hours);
}
