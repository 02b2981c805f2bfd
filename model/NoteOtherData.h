#pragma once
// Values read from and written to the JSON dictionaries of a daily note's other_data column
// (and the same dictionaries in backup documents). Stored dictionaries come from older
// versions, imports and documents, so every reader accepts a value of the wrong JSON kind.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// A number gives its integer part (saturated at the type's limits), true and false give 1 and
// 0, a text its leading integer (0 when it starts with none); anything else gives 0.
std::int64_t JSONLongValue(const nlohmann::json& value);
int JSONIntegerValue(const nlohmann::json& value);
std::uint64_t JSONUnsignedValue(const nlohmann::json& value);
// A number as it is, true and false as 1 and 0, a text its leading decimal number; else 0.
double JSONDoubleValue(const nlohmann::json& value);
float JSONFloatValue(const nlohmann::json& value);
// A text as it is, an integer number as its decimal text; none for anything else.
std::optional<std::string> JSONTextValue(const nlohmann::json& value);

// A single-precision value as the shortest decimal that reads back as the same float, so
// 3.2f is written 3.2 and not 3.200000047683716.
nlohmann::json JSONNumberFromFloat(float value);

// The keys of other_data.
namespace other_data_keys {
inline constexpr const char* TtcOpk = "ttc_opk";
inline constexpr const char* TtcFm = "ttc_fm";
inline constexpr const char* TtcFerning = "ttc_ferning";
inline constexpr const char* TtcOvw = "ttc_ovw";
inline constexpr const char* TtcArtiInsem = "ttc_artiinsem";
inline constexpr const char* TtcIntraInsem = "ttc_intrainsem";
inline constexpr const char* TtcVitro = "ttc_vitro";
inline constexpr const char* PregnancyTest = "pregnancy_test";
inline constexpr const char* TempHHMMSS = "temp_hhmmss";
inline constexpr const char* TempDisregarded = "temp_disregarded";
inline constexpr const char* IntimateProtected = "intimate_protected";
inline constexpr const char* IntimateOrgasm = "intimate_orgasm";
inline constexpr const char* IntimatePosition = "intimate_position";
inline constexpr const char* PregnancyInfo = "pregnancy_info";
inline constexpr const char* ExerciseInfos = "exercise_infos";
inline constexpr const char* NutritionInfos = "nutrition_infos";
inline constexpr const char* SleepInfos = "sleep_infos";
inline constexpr const char* StepInfos = "step_infos";
inline constexpr const char* WaterInfos = "water_infos";
} // namespace other_data_keys
