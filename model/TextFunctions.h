#pragma once
// Display texts of note values, number and unit texts, unit conversions and small parsers
// shared by every subsystem.

#include <map>
#include <optional>
#include <string>
#include <vector>

// ---- Display texts of note values (through the string table) -------------------------------

std::string CervixPositionName(int value);  // 0 None, 1 Low, 2 Med, 3 High
std::string CervixTextureName(int value);   // 0 None, 1 Firm, 2 Med, 3 Soft
std::string CervixOpeningName(int value);   // 0 None, 1 Closed, 2 Med, 3 Open
// The names of the values that are 1 or more, joined by ", ".
std::string CervixObservationSummary(int position, int texture, int opening);
// All three names joined by ", "; nothing when all three are below 1.
std::optional<std::string> CervixObservationTriple(int position, int texture, int opening);
std::string CervicalMucusName(int value);
std::string CervicalMucusShortName(int value);
std::string IntimacyProtectionName(int value);
std::string IntimacyOrgasmName(int value);
std::string IntimacyPositionName(int value);
// Index = stored value; not translated.
std::vector<std::string> PregnancyTestResultNames();

namespace text_functions_detail {
template <typename Item>
const auto* entryOf(const Item& item) {
    if constexpr (requires { item.get(); }) return item.get();      // smart pointers
    else if constexpr (requires { *item; }) return &*item;          // plain pointers
    else return &item;
}
template <typename Entry>
bool isHidden(const Entry& entry) {
    if constexpr (requires { entry.hidden(); }) return entry.hidden() != 0;
    else return entry.hidden != 0;
}
} // namespace text_functions_detail

// True when any catalogue entry (symptom, mood, pill) of the list is not hidden.
template <typename List>
bool HasVisibleItem(const List& list) {
    for (const auto& item : list) {
        const auto* entry = text_functions_detail::entryOf(item);
        if (entry && !text_functions_detail::isHidden(*entry)) return true;
    }
    return false;
}

// ---- Number and unit texts -----------------------------------------------------------------

std::string TemperatureValueString(float value); // "0" or "%.2f"
std::string WeightValueString(float value);      // "0" or "%.1f"
std::string HeightValueString(float value);      // "0" or "%.1f"
// "1 lb 8 oz", "8 lbs 0 oz": ounces that round up to 16 carry into the pounds.
std::string PoundsOuncesString(float pounds);
// Whole pounds and rounded ounces (the ounces may round to 16). Out-parameters may be null.
void SplitPoundsOunces(float pounds, int* wholePounds, int* ounces);
// 5' 5" for 65.4 inches.
std::string FeetInchesString(float inches);
void SplitFeetInches(int inches, int* feet, int* remainingInches);
// The unit as is for a count of 1, else with "s" added.
std::string PluralizeUnlessOne(long count, const std::string& unit);
std::string PluralizeIf(const std::string& text, bool plural);
std::string WaterUnitName(int unit);  // 0 "fl oz", 1 "ml"
std::string WeightUnitName(int unit); // 0 "lbs", 1 "kg"
// One text per number from `from` to `to`, made from `formatOne` for 1 and `formatOther`
// otherwise; the number stands where the format has %d (or %ld, %i, %u, %@).
std::vector<std::string> NumberedLabelList(int from, int to, const std::string& formatOne,
                                           const std::string& formatOther);

// ---- Unit conversions ----------------------------------------------------------------------

float CelsiusToFahrenheit(float celsius);
float FahrenheitToCelsius(float fahrenheit);
float PoundsToKilograms(float pounds);
float KilogramsToPounds(float kilograms);
float PoundsOuncesToPounds(int pounds, int ounces);
float InchesToCentimeters(float inches);
float CentimetersToInches(float centimeters);
float KilometersToMiles(float kilometers);
int FluidOuncesToCups(int fluidOunces);
float CupsToFluidOunces(float cups);
float CupsToMilliliters(float cups);
// MET value x body weight in kilograms x hours.
float CaloriesBurned(float met, float kilograms, float hours);
bool IsNearlyEqual(double a, double b, double tolerance);
// Halves away from zero.
double RoundToDecimalPlaces(int places, double value);

// ---- Source and kind names -----------------------------------------------------------------

std::string NutritionSourceName(int sourceType); // 2 "Health App", 3 "Fitbit"
std::string StepsSourceName(int sourceType);
std::string LifestyleKindName(int kind);         // 0 exercise ... 4 distance
std::string ChartKindName(int chartType);        // 0 ttc ... 4 step

// ---- Links, addresses and lookups ----------------------------------------------------------

// Every "[key]" replaced by its value, key by key.
std::string ReplaceLinkPlaceholders(const std::string& text,
                                    const std::map<std::string, std::string>& values);
// Percent-escapes everything but letters, digits, "-", "." and "_" (UTF-8); the empty text
// when the text is not valid UTF-8.
std::string URLEscapedString(const std::string& text);
// "a=1&b=2" -> {a: 1, b: 2}; pieces without exactly one "=" are left out; no decoding.
std::map<std::string, std::string> ParseQueryString(const std::string& query);
// The part after the last "." of a quick-action type: viewcalendar 1, addnote 2,
// addperiodstart 3, addperiodend 4, anything else 0.
int QuickActionTypeFromShortcutType(const std::string& shortcutType);
