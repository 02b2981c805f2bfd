#pragma once
// The calorie calculator shared by the exercise screens: which body weight it works with and
// what an exercise burns over the minutes typed.

#include <string>

class MNNote2;

// Pounds: the note's own weight when above 0, else the newest weight of the stored notes of the
// 30 days up to the note's day, else 0 (the calculator is then inactive).
float ExerciseCalculatorWeight(const MNNote2& note);
// MET x kilograms x hours in single precision; the minutes are the text's leading number.
float ExerciseCaloriesForMinutesText(float met, const std::string& minutesText, float weightPounds);
