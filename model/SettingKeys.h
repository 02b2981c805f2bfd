#pragma once
// Names of the user-default keys. Each subsystem adds the keys it reads and writes.

// Registered at every launch (see RegisteredDefaults.h).
constexpr const char* PeriodDaysKey = "PeriodDaysKey";           // period length minus one
constexpr const char* DefaultCycleKey = "DefaultCycleKey";       // default cycle length minus one
constexpr const char* DefaultOvulationKey = "DefaultOvulationKey"; // index into OvulationMap()
constexpr const char* DefaultMinCycleKey = "DefaultMinCycleKey";
constexpr const char* DefaultMaxCycleKey = "DefaultMaxCycleKey";
constexpr const char* FertilityModeKey = "FertilityModeKey";
// Hides the home screen's cycle-day strip.
constexpr const char* disableCDOnHomepageKey = "disableCDOnHomepageKey";
constexpr const char* IntimacyModeKey = "IntimacyModeKey";
constexpr const char* backupScheduleKey = "backupScheduleKey";
constexpr const char* SleepGoalKey = "SleepGoalKey";             // seconds
constexpr const char* CalorieIntakeGoalKey = "CalorieIntakeGoalKey"; // kilocalories, floating-point
constexpr const char* StepsGoalKey = "StepsGoalKey";
constexpr const char* WaterIntakeGoalKey = "WaterIntakeGoalKey";
constexpr const char* Skin_type_key = "Skin_type_key";

// The preferred languages, first one first.
constexpr const char* AppleLanguagesKey = "AppleLanguages";

// Settings mirrored into the database's db_info table (see DBInfo).
constexpr const char* PregnancyModeEnabledKey = "PregnancyModeEnabledKey";
constexpr const char* AlwaysDefaultCycleKey = "AlwaysDefaultCycleKey";
constexpr const char* TempUnitKey = "TempUnitKey";               // 1 Fahrenheit, 0 Celsius
constexpr const char* WeightUnitKey = "WeightUnitKey";           // 0 pounds, 1 kilograms
constexpr const char* HasNoneDefaultMaxCycleKey = "HasNoneDefaultMaxCycleKey";
constexpr const char* WaterIntakeUnitKey = "WaterIntakeUnitKey"; // 0 fluid ounces, 1 millilitres
constexpr const char* WeightGoalKey = "WeightGoalKey";           // pounds, floating-point
constexpr const char* HeightKey = "HeightKey";                   // inches, floating-point
constexpr const char* HideSocialTabKey = "HideSocialTabKey";
// Set while data is imported from the free edition; such an import keeps its own tab setting.
constexpr const char* IsImportingFromLiteKey = "IsImportingFromLiteKey";
// Set when HideSocialTabKey was taken from a database; the home screen redraws its tabs.
constexpr const char* didHideSocialValueChangedKey = "didHideSocialValueChangedKey";
// The older contacts-based sync: on, and which way (non-zero: pull the partner's data).
constexpr const char* SyncOptionKey = "SyncOptionKey";
constexpr const char* CompanionPushPullKey = "CompanionPushPullKey";

// TTC flags of the user's own data and of a partner's data shown in companion mode.
constexpr const char* TTCModeKey = "TTCModeKey";
constexpr const char* CompanionTTCModeKey = "CompanionTTCModeKey";
constexpr const char* TTCPredictUsingLutealKey = "TTCPredictUsingLutealKey";
constexpr const char* CompanionTTCPredictUsingLutealKey = "CompanionTTCPredictUsingLutealKey";
// The application mode: 0 standard, 1 companion, 2 sharing with a partner.
constexpr const char* MNApplicationModeKey = "MNApplicationMode";
// Local changes not yet uploaded to the partner.
constexpr const char* uploadDataRequestCountKey = "uploadDataRequestCount";

// Reminders: set once the alert settings of older versions have been moved into records.
constexpr const char* migratedOldPeriodAlerts = "migratedOldPeriodAlerts";
// Alert settings of older versions, read once and removed: whether the alert was on, and its
// days before with their times ("%@AlertKey", "%@AlertSchedKey" of the prefixes Period,
// Fertile and Ovulation); the custom alerts repeating every x days.
constexpr const char* PeriodAlertKey = "PeriodAlertKey";
constexpr const char* FertileAlertKey = "FertileAlertKey";
constexpr const char* OvulationAlertKey = "OvulationAlertKey";
constexpr const char* PeriodAlertSchedKey = "PeriodAlertSchedKey";
constexpr const char* FertileAlertSchedKey = "FertileAlertSchedKey";
constexpr const char* OvulationAlertSchedKey = "OvulationAlertSchedKey";
constexpr const char* xAlertArraysKey = "xAlertArraysKey";

// Calendar, countdown and account texts.
constexpr const char* enableCDNumberKey = "enableCDNumberKey";           // number the cycle days in the calendar
constexpr const char* lastAccountStatusKey = "lastAccountStatus";        // MNAccountStatus, kept across launches
constexpr const char* lastSharedDataRestoredNameKey = "lastSharedDataRestoredName"; // partner copy in the store
