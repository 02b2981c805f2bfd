/*
 * Turns stored note values and measurements into display texts, converts units, and takes apart
 * small strings such as queries and quick-action types. The functions keep no state, so they can
 * be called in any order. Value names come from constant tables indexed by the stored number, read
 * through one helper that translates and one that does not; both answer a value outside the table
 * with the empty text. Number texts are built from split or rounded parts, and the rounding
 * happens at a chosen step so that no part overflows into the next unit.
 */
#include "model/TextFunctions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/foundation/Strings.h"
#include "platform/foundation/Utf8.h"

using foundation::Localized;

namespace {

// The localized name at `value`, or the empty text outside the table.
template <size_t N>
std::string localizedName(const char* const (&names)[N], int value) {
    // A null entry marks a number inside the table that has no name, such as 0 for intimacy
    // protection; it reads as the empty text, just like a number out of range.
    if (value < 0 || static_cast<size_t>(value) >= N || names[value] == nullptr) return "";
    return Localized(names[value]);
}

// The name at `value`, not translated, or the empty text outside the table.
template <size_t N>
std::string plainName(const char* const (&names)[N], int value) {
    if (value < 0 || static_cast<size_t>(value) >= N || names[value] == nullptr) return "";
    return names[value];
}

// The buffer bounds the output: longer text would be cut, not written past the end. The callers
// pass floats, and even the largest float with two decimals needs only about 43 characters.
std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The format with its number conversion replaced by n; "%%" becomes "%".
std::string formatWithNumber(const std::string& format, long n) {
    // No entry is the beginning of another, so their order does not change which one matches.
    static const char* const conversions[] = {"%ld", "%li", "%lu", "%d", "%i", "%u", "%@"};
    std::string out;
    bool used = false;
    for (size_t i = 0; i < format.size();) {
        // Tested before the conversions, so the second "%" of a pair never starts one: "%%d"
        // becomes "%d" and not "%" with the number.
        if (format.compare(i, 2, "%%") == 0) {
            out += '%';
            i += 2;
            continue;
        }
        bool replaced = false;
        // Only the first conversion takes the number. Later ones are copied as they stand, so "%d
        // of %d" with 3 gives "3 of %d".
        if (!used && format[i] == '%') {
            for (const char* conversion : conversions) {
                const std::string c = conversion;
                if (format.compare(i, c.size(), c) == 0) {
                    out += std::to_string(n);
                    i += c.size();
                    used = replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += format[i++];
    }
    return out;
}

// Keeps empty parts and always returns at least one: "a&&b" gives "a", "" and "b", and the empty
// text gives one empty part. ParseQueryString relies on these exact counts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

// ---- Display texts of note values ----

std::string CervixPositionName(int value) {
    static const char* const names[] = {"None", "Low", "Med", "High"};
    return localizedName(names, value);
}

std::string CervixTextureName(int value) {
    static const char* const names[] = {"None", "Firm", "Med", "Soft"};
    return localizedName(names, value);
}

std::string CervixOpeningName(int value) {
    static const char* const names[] = {"None", "Closed", "Med", "Open"};
    return localizedName(names, value);
}

std::string CervixObservationSummary(int position, int texture, int opening) {
    std::string summary;
    auto add = [&summary](int value, const std::string& name) {
        // A value below 1 adds neither name nor comma, so "None" never shows up here: position 2,
        // texture 0 and opening 3 give "Med, Open" before translation.
        if (value < 1) return;
        if (!summary.empty()) summary += ", ";
        summary += name;
    };
    add(position, CervixPositionName(position));
    add(texture, CervixTextureName(texture));
    add(opening, CervixOpeningName(opening));
    return summary;
}

std::optional<std::string> CervixObservationTriple(int position, int texture, int opening) {
    // Once one value is set, the unset ones are kept as "None" so that each name keeps its place:
    // 1, 0, 0 gives "Low, None, None" before translation.
    if (position < 1 && texture < 1 && opening < 1) return std::nullopt;
    return CervixPositionName(position) + ", " + CervixTextureName(texture) + ", " +
           CervixOpeningName(opening);
}

std::string CervicalMucusName(int value) {
    static const char* const names[] = {"None",
                                        "Dry (Not Fertile)",
                                        "Sticky (Not Fertile)",
                                        "Creamy (Possibly Fertile)",
                                        "Watery (Fertile)",
                                        "Egg White (Very Fertile)"};
    return localizedName(names, value);
}

std::string CervicalMucusShortName(int value) {
    static const char* const names[] = {"None", "Dry", "Sticky", "Creamy", "Watery", "Egg White"};
    return localizedName(names, value);
}

std::string IntimacyProtectionName(int value) {
    // Value 0 has no name and gives the empty text, unlike the cervix and mucus tables, whose 0 is
    // "None".
    static const char* const names[] = {nullptr, "protected", "unprotected"};
    return localizedName(names, value);
}

std::string IntimacyOrgasmName(int value) {
    static const char* const names[] = {nullptr, "orgasm", "no orgasm"};
    return localizedName(names, value);
}

std::string IntimacyPositionName(int value) {
    static const char* const names[] = {nullptr, "bottom", "on top", "in front"};
    return localizedName(names, value);
}

std::vector<std::string> PregnancyTestResultNames() {
    return {"None", "Negative", "Positive"};
}

// ---- Number and unit texts ----

std::string TemperatureValueString(float value) {
    return value == 0 ? "0" : formatted("%.2f", value);
}

std::string WeightValueString(float value) {
    return value == 0 ? "0" : formatted("%.1f", value);
}

std::string HeightValueString(float value) {
    return value == 0 ? "0" : formatted("%.1f", value);
}

void SplitPoundsOunces(float pounds, int* wholePounds, int* ounces) {
    // The cast cuts toward zero, so both parts carry the sign of the input: -1.5 gives -1 and -8.
    // For 7.99 the remainder 0.99 * 16 = 15.84 rounds to 16; the carry is left to the caller.
    const int whole = static_cast<int>(pounds);
    if (wholePounds) *wholePounds = whole;
    if (ounces) *ounces = static_cast<int>(std::lround((pounds - static_cast<float>(whole)) * 16));
}

std::string PoundsOuncesString(float pounds) {
    if (pounds == 0) return "0 lbs 0 oz";
    int whole = 0, ounces = 0;
    SplitPoundsOunces(pounds, &whole, &ounces);
    // 7.99 lb rounds to 16 oz: show it as the next pound.
    if (ounces >= 16) {
        ++whole;
        ounces = 0;
    } else if (ounces <= -16) {
        // The same carry for negative weights: -7.99 splits into -7 and -16 and is shown as -8 and
        // 0.
        --whole;
        ounces = 0;
    }
    // Only exactly 1 takes "lb"; 0.5 gives "0 lbs 8 oz".
    return std::to_string(whole) + " " + (whole == 1 ? "lb" : "lbs") + " " +
           std::to_string(ounces) + " oz";
}

std::string FeetInchesString(float inches) {
    if (inches == 0) return "0' 0\"";
    int feet = 0, rest = 0;
    // Rounding to whole inches comes before the split, so the remainder stays below 12: 71.6
    // becomes 72 and shows as 6 feet 0. Splitting first would show 5 feet 12.
    SplitFeetInches(static_cast<int>(std::lround(inches)), &feet, &rest);
    return std::to_string(feet) + "' " + std::to_string(rest) + "\"";
}

void SplitFeetInches(int inches, int* feet, int* remainingInches) {
    // Integer division cuts toward zero, so -13 gives -1 foot and -1 inch. Either out-parameter
    // may be null.
    const int wholeFeet = inches / 12;
    if (feet) *feet = wholeFeet;
    if (remainingInches) *remainingInches = inches - 12 * wholeFeet;
}

std::string PluralizeUnlessOne(long count, const std::string& unit) {
    return count == 1 ? unit : unit + "s";
}

std::string PluralizeIf(const std::string& text, bool plural) {
    return plural ? text + "s" : text;
}

std::string WaterUnitName(int unit) {
    static const char* const names[] = {"fl oz", "ml"};
    return plainName(names, unit);
}

std::string WeightUnitName(int unit) {
    static const char* const names[] = {"lbs", "kg"};
    return plainName(names, unit);
}

std::vector<std::string> NumberedLabelList(int from, int to, const std::string& formatOne,
                                           const std::string& formatOther) {
    std::vector<std::string> labels;
    // An empty list results when `from` is above `to`. With "%d day" and "%d days", 0 to 2 gives
    // "0 days", "1 day", "2 days".
    for (long n = from; n <= to; ++n) {
        labels.push_back(formatWithNumber(n == 1 ? formatOne : formatOther, n));
    }
    return labels;
}

// ---- Unit conversions (double arithmetic, float results) ----

float CelsiusToFahrenheit(float celsius) {
    return static_cast<float>(static_cast<double>(celsius) * 1.8 + 32);
}

float FahrenheitToCelsius(float fahrenheit) {
    // The subtraction is made in float, and only the multiplication by 5/9 in double; changing the
    // order can change the last digit of a result.
    const float above = fahrenheit - 32.0f;
    return static_cast<float>(static_cast<double>(above) * 0.5555555555555556);
}

float PoundsToKilograms(float pounds) {
    // KilogramsToPounds uses the same factor, so converting there and back returns the weight to
    // within float rounding.
    return static_cast<float>(static_cast<double>(pounds) / 2.20462262);
}

float KilogramsToPounds(float kilograms) {
    return static_cast<float>(static_cast<double>(kilograms) * 2.20462262);
}

float PoundsOuncesToPounds(int pounds, int ounces) {
    // 0.0625 is one sixteenth and exact in binary: 7 lb 8 oz gives exactly 7.5.
    return static_cast<float>(pounds + ounces * 0.0625);
}

float InchesToCentimeters(float inches) {
    return static_cast<float>(static_cast<double>(inches) * 2.54);
}

float CentimetersToInches(float centimeters) {
    return static_cast<float>(static_cast<double>(centimeters) / 2.54);
}

float KilometersToMiles(float kilometers) {
    return static_cast<float>(static_cast<double>(kilometers) * 0.621371);
}

int FluidOuncesToCups(int fluidOunces) {
    // Integer division drops a started cup: 15 fluid ounces give 1.
    return fluidOunces / 8;
}

float CupsToFluidOunces(float cups) {
    return static_cast<float>(static_cast<double>(cups) * 8);
}

float CupsToMilliliters(float cups) {
    return static_cast<float>(static_cast<double>(cups) * 240);
}

float CaloriesBurned(float met, float kilograms, float hours) {
    // Single precision, in this order: stored calories were always computed so.
    return met * kilograms * hours;
}

bool IsNearlyEqual(double a, double b, double tolerance) {
    // The comparison is strict, so a tolerance of 0 is never met, even by identical values, and a
    // NaN equals nothing.
    return std::fabs(a - b) < tolerance;
}

double RoundToDecimalPlaces(int places, double value) {
    // For one place, 2.25 is scaled to 22.5, rounded to 23 and divided back to 2.3.
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

// ---- Source and kind names ----

std::string NutritionSourceName(int sourceType) {
    static const char* const names[] = {nullptr, nullptr, "Health App", "Fitbit"};
    return localizedName(names, sourceType);
}

std::string StepsSourceName(int sourceType) {
    return NutritionSourceName(sourceType);
}

std::string LifestyleKindName(int kind) {
    static const char* const names[] = {"exercise", "nutrition", "sleep", "step", "distance"};
    return plainName(names, kind);
}

std::string ChartKindName(int chartType) {
    // TtcCalls looks its chart kinds up here by number and hands the name to the script, so the
    // order must match its enum and the names must stay untranslated.
    static const char* const names[] = {"ttc", "weight", "symptoms", "temp", "step"};
    return plainName(names, chartType);
}

// ---- Links, addresses and lookups ----

std::string ReplaceLinkPlaceholders(const std::string& text,
                                    const std::map<std::string, std::string>& values) {
    std::string result = text;
    // The map runs through its keys in sorted order, so a value may bring in the placeholder of a
    // later key and have it replaced too: with a = "[b]" and b = "x", "[a]" ends as "x". A
    // placeholder of an earlier key brought in this way stays.
    for (const auto& [key, value] : values) {
        const std::string placeholder = "[" + key + "]";
        size_t at = result.find(placeholder);
        while (at != std::string::npos) {
            result.replace(at, placeholder.size(), value);
            // Continue after the inserted value, so a value holding its own placeholder ends.
            at = result.find(placeholder, at + value.size());
        }
    }
    return result;
}

std::string URLEscapedString(const std::string& text) {
    if (!foundation::isUtf8(text)) return "";
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    // Room for the worst case, in which each byte becomes three characters.
    escaped.reserve(text.size() * 3);
    for (char ch : text) {
        // Without the unsigned cast, bytes of 0x80 and up could be negative where char is signed,
        // and the shift below would index outside the hex digits.
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_';
        if (keep) {
            escaped += ch;
        } else {
            // Escaping goes byte by byte: a space becomes "%20" and a two-byte character such as
            // C3 A9 becomes "%C3%A9".
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 0x0F];
        }
    }
    return escaped;
}

std::map<std::string, std::string> ParseQueryString(const std::string& query) {
    std::map<std::string, std::string> result;
    for (const std::string& piece : split(query, '&')) {
        const std::vector<std::string> parts = split(piece, '=');
        // "a=" has two parts and stores an empty value, while "a" and "a=1=2" have one and three
        // and are dropped. A repeated key keeps its last value.
        if (parts.size() == 2) result[parts[0]] = parts[1];
    }
    return result;
}

int QuickActionTypeFromShortcutType(const std::string& shortcutType) {
    const size_t dot = shortcutType.rfind('.');
    // Without a dot the whole text is the action. The comparison below is case-sensitive, and a
    // text ending in a dot leaves an empty action, which gives 0.
    const std::string action = dot == std::string::npos ? shortcutType : shortcutType.substr(dot + 1);
    if (action == "viewcalendar") return 1;
    if (action == "addnote") return 2;
    if (action == "addperiodstart") return 3;
    if (action == "addperiodend") return 4;
    return 0;
}
