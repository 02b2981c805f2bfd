#pragma once
// What the lifestyle screens announce when they change the day note in memory (or a setting that
// changes how it reads); the Lifestyle tab redraws its rows on each.

inline constexpr const char* MNExerciseNoteChangedNotification = "MNExerciseNoteChangedNotification";
inline constexpr const char* MNNutritionNoteChangedNotification = "MNNutritionNoteChangedNotification";
inline constexpr const char* MNSleepNoteChangedNotification = "MNSleepNoteChangedNotification";
inline constexpr const char* MNWaterNoteChangedNotification = "MNWaterNoteChangedNotification";
inline constexpr const char* MNWaterUnitChangedNotification = "MNWaterUnitChangedNotification";
inline constexpr const char* MNCalorieCalculatorActivatedNotification = "MNCalorieCalculatorActivatedNotification";
