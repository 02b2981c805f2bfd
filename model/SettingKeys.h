#pragma once
// Names of the user-default keys. Each subsystem adds the keys it reads and writes.

// Registered at every launch (see RegisteredDefaults.h).
constexpr const char* PeriodDaysKey = "PeriodDaysKey";           // period length minus one
constexpr const char* DefaultCycleKey = "DefaultCycleKey";       // default cycle length minus one
constexpr const char* DefaultOvulationKey = "DefaultOvulationKey"; // index into OvulationMap()
constexpr const char* DefaultMinCycleKey = "DefaultMinCycleKey";
constexpr const char* DefaultMaxCycleKey = "DefaultMaxCycleKey";
constexpr const char* FertilityModeKey = "FertilityModeKey";
constexpr const char* IntimacyModeKey = "IntimacyModeKey";
constexpr const char* backupScheduleKey = "backupScheduleKey";
constexpr const char* SleepGoalKey = "SleepGoalKey";             // seconds
constexpr const char* CalorieIntakeGoalKey = "CalorieIntakeGoalKey"; // kilocalories, floating-point
constexpr const char* StepsGoalKey = "StepsGoalKey";
constexpr const char* WaterIntakeGoalKey = "WaterIntakeGoalKey";
constexpr const char* Skin_type_key = "Skin_type_key";

// The preferred languages, first one first.
constexpr const char* AppleLanguagesKey = "AppleLanguages";
