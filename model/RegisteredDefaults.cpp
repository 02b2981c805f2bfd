/*
 * Builds the default settings and the ovulation table once each, on first use, and hands the
 * settings to the user defaults.
 */
#include "model/RegisteredDefaults.h"

#include <nlohmann/json.hpp>

#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"

const nlohmann::json& RegisteredDefaultSettings() {
    static const nlohmann::json defaults = {
        {PeriodDaysKey, 3},
        {DefaultCycleKey, 27},
        {DefaultOvulationKey, 1},
        {DefaultMinCycleKey, 10},
        {DefaultMaxCycleKey, 60},
        {FertilityModeKey, false},
        {IntimacyModeKey, false},
        {backupScheduleKey, 2},
        {SleepGoalKey, 28800},
        {CalorieIntakeGoalKey, 2000.0},
        {StepsGoalKey, 5000},
        {WaterIntakeGoalKey, 64},
        {Skin_type_key, "Nature Girl"},
    };
    return defaults;
}

void RegisterDefaultSettings() { foundation::UserDefaults::standard().registerDefaults(RegisteredDefaultSettings()); }

const std::vector<std::string>& OvulationMap() {
    // The setting stores a position, so moving an entry changes what stored values mean. The order
    // is not numeric: index 0 gives "13", index 7 gives "1" and index 19 gives "20".
    static const std::vector<std::string> table = {
        "13", "14", "15", "16", "17", "18", "19", "1",  "2",  "3",
        "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "20",
        "21", "22", "23", "24", "25", "26", "27", "28", "29", "30",
    };
    return table;
}
