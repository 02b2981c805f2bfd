// The one-line texts of a day note's groups of data, for the day summary, the notes report and
// the watch.

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "model/DateFunctions.h"
#include "model/DBInfo.h"
#include "model/MNNote2.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "model/TTCMethods.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using foundation::Localized;
using FormatArgument = std::variant<std::string, std::int64_t, double>;

// snprintf cuts a result longer than 63 characters instead of writing past the buffer. The format
// must hold exactly one floating-point specifier, as value is the only argument passed.
std::string numberText(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string integerText(std::int64_t value) { return std::to_string(value); }

// Fills a format whose text may come from the string table: "%@" takes a text, "%d" and "%ld"
// an integer, "%.0f", "%.1f" and "%.2f" a decimal, "%%" gives "%". The arguments are used in
// order; a specifier without an argument gives nothing, and an unknown one stays as it is, so
// that a damaged translation never reads past the arguments.
std::string Fill(const std::string& format, const std::vector<FormatArgument>& arguments) {
    // The format is walked once and arguments are only appended to the result, so a "%" inside a
    // mood or baby name is not read as a specifier.
    std::string out;
    std::size_t next = 0;
    // Hands out the next argument and moves on, or gives null once they are used up, which the
    // three converters below turn into an empty text.
    auto take = [&]() -> const FormatArgument* { return next < arguments.size() ? &arguments[next++] : nullptr; };
    // Each converter accepts all three kinds of argument, so a translation that has "%@" in place
    // of "%d" still shows the value.
    auto asText = [](const FormatArgument* a) -> std::string {
        if (!a) return {};
        if (auto text = std::get_if<std::string>(a)) return *text;
        if (auto integer = std::get_if<std::int64_t>(a)) return integerText(*integer);
        return numberText("%g", std::get<double>(*a));
    };
    auto asInteger = [](const FormatArgument* a) -> std::string {
        if (!a) return {};
        if (auto integer = std::get_if<std::int64_t>(a)) return integerText(*integer);
        // The fraction is cut, not rounded: 2.9 under "%d" gives "2".
        if (auto number = std::get_if<double>(a)) return integerText(static_cast<std::int64_t>(*number));
        return std::get<std::string>(*a);
    };
    auto asDecimal = [](const FormatArgument* a, int digits) -> std::string {
        if (!a) return {};
        const char* format = digits == 0 ? "%.0f" : digits == 1 ? "%.1f" : "%.2f";
        if (auto number = std::get_if<double>(a)) return numberText(format, *number);
        if (auto integer = std::get_if<std::int64_t>(a)) return numberText(format, static_cast<double>(*integer));
        return std::get<std::string>(*a);
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // Four characters cover the longest specifier, whose part after the "%" takes three. For a
        // "%" at the very end this is empty, and the last branch keeps the sign.
        std::string rest = format.substr(i + 1, 4);
        // Both signs are consumed here, so "%%@" gives the plain text "%@".
        // descriptionForLifestyle relies on this to make one format out of another.
        if (rest.rfind("%", 0) == 0) {
            out += '%';
            i += 1;
        } else if (rest.rfind("@", 0) == 0) {
            out += asText(take());
            i += 1;
        } else if (rest.rfind("d", 0) == 0) {
            out += asInteger(take());
            i += 1;
        } else if (rest.rfind("ld", 0) == 0) {
            out += asInteger(take());
            i += 2;
        } else if (rest.size() >= 3 && rest[0] == '.' && rest[1] >= '0' && rest[1] <= '2' && rest[2] == 'f') {
            out += asDecimal(take(), rest[1] - '0');
            // Moves to the specifier's last character; the loop's own step then passes it.
            i += 3;
        } else {
            out += '%';
        }
    }
    return out;
}

// Drops `count` characters from the end (fewer when the text is shorter).
void dropLast(std::string& text, std::size_t count) { text.resize(text.size() > count ? text.size() - count : 0); }

// Empty pieces are kept, so that a piece's position stays equal to the stored index: "a,,c" gives
// three parts, and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, and bytes of UTF-8 text can be
        // negative where char is signed, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The entry at a stored index. Stored values also come from restored and partner documents:
// an index outside the list gives none, and the caller leaves its piece out.
std::optional<std::string> entryAt(const std::vector<std::string>& list, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= list.size()) return std::nullopt;
    return list[static_cast<std::size_t>(index)];
}

// None both for an unknown method id and for an index outside the method's values; the name is
// returned untranslated.
std::optional<std::string> methodValueName(const char* id, std::int64_t index) {
    const TTCMethod* method = TTCMethods::defaultMethods().methodFor(id);
    return method ? entryAt(method->values, index) : std::nullopt;
}

std::string methodTitle(const char* id) {
    const TTCMethod* method = TTCMethods::defaultMethods().methodFor(id);
    return method ? Localized(method->title) : std::string();
}

// Accepts a JSON boolean or a number, so true and 1 both count. A missing key, a null, a text or
// attributes that are no object read as false.
bool readsTrue(const nlohmann::json& attributes, const char* key) {
    if (!attributes.is_object()) return false;
    auto it = attributes.find(key);
    if (it == attributes.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    return false;
}

// Used to choose between singular and plural, so that 1.4 calories, shown as "1", takes the
// singular.
long roundedCount(double value) { return std::lround(value); }

} // namespace

std::string MNNote2::descriptionForRemark() const { return remark().value_or(std::string()); }

std::string MNNote2::descriptionForSymptomsWithAttributes(const nlohmann::json& attributes) const {
    // Starts with the heading and adds one piece per shown symptom, each ending in a comma, as in
    // "Symptoms:  Cramps (Light),". The last character is then dropped.
    std::string text = Fill("%@: ", {Localized("Symptoms")});
    const bool spotting = readsTrue(attributes, "isSpotting");
    for (const NoteSymptomEntry& entry : symptoms()) {
        const Symptom& symptom = entry.objectKey;
        // -1 is "no intensity"; any other value outside the names is left out as well.
        if (entry.valueKey == -1 || symptom.hidden()) continue;
        // The symptom carries its intensity names as a comma-separated list and the entry stores a
        // position in it: with "Light,Medium,Heavy", 1 gives "Medium".
        std::optional<std::string> intensity = entryAt(split(symptom.value_map(), ','), entry.valueKey);
        if (!intensity) continue;
        std::string label;
        // Only the built-in flow symptom changes its label with the spotting flag; a custom
        // symptom of the same name keeps its own.
        if (!symptom.custom() && equalsIgnoringCase(symptom.name(), "Flow Notes")) {
            label = Localized(spotting ? "spotting" : "Flow");
        } else {
            label = Localized(symptom.name());
        }
        text += Fill(" %@ (", {label});
        text += Fill("%@),", {Localized(*intensity)});
    }
    // Removes the last comma, or the space after the heading's colon when no symptom was added.
    dropLast(text, 1);
    return text;
}

std::string MNNote2::descriptionForMoods() const {
    std::string text = Fill("%@: ", {Localized("Moods")});
    for (const Mood& mood : moods()) {
        // A hidden mood is left out of the text although the note still holds it.
        if (!mood.hidden()) text += " " + Localized(mood.name()) + ",";
    }
    dropLast(text, 1);
    return text;
}

std::string MNNote2::descriptionForPills() const {
    std::string text = Fill("%@: ", {Localized("Pills")});
    for (const MNPill& pill : pills()) {
        if (!pill.hidden()) text += " " + Localized(pill.name()) + ",";
    }
    // As with moods, this takes off either the last comma or, without visible pills, the heading's
    // final space.
    dropLast(text, 1);
    return text;
}

std::string MNNote2::descriptionForTemperature() const {
    double value = temperature();
    std::string unit = "°C";
    // The note's value is in Celsius and is converted for display only. With a setting other than
    // 0, 37 becomes 37 * 1.8 + 32 = 98.6 and shows as "98.60 °F".
    if (foundation::UserDefaults::standard().integerForKey(TempUnitKey) != 0) {
        value = value * 1.8 + 32;
        unit = "°F";
    }
    return Fill("Temp: %.2f %@", {value, unit});
}

std::string MNNote2::descriptionForWeight() const {
    double value = weight();
    std::string unit = "lbs";
    // The note's value is in pounds; 150 divided by 2.20462262 shows as "68.04 kgs" when the
    // setting is not 0.
    if (foundation::UserDefaults::standard().integerForKey(WeightUnitKey) != 0) {
        value = value / 2.20462262;
        unit = "kgs";
    }
    return Fill("%@: %.2f %@", {Localized("Weight"), value, unit});
}

std::string MNNote2::descriptionForCMCO() const {
    std::string text = Fill("%@: ", {Localized("Cervix")});
    if (cm() != 0) text += CervicalMucusName(cm());
    // The three cervix values are shown together or not at all: one that is set brings in the
    // names of the other two, even where they are 0.
    if (coPosition() == 0 && coTexture() == 0 && coOpening() == 0) return text;
    // The separator is needed only when a mucus name stands before the cervix values.
    if (cm() != 0) text += ", ";
    text += Fill("%@, %@, %@",
                 {CervixPositionName(coPosition()), CervixTextureName(coTexture()), CervixOpeningName(coOpening())});
    return text;
}

std::string MNNote2::descriptionForTTC() const {
    std::string text = Fill("%@: ", {Localized("TTC")});
    // Adds "title (value), " and leaves out the whole piece, title included, when the stored index
    // has no name. A value of 0 means not recorded and is tested by the callers before they come
    // here.
    auto valuePiece = [&](const std::string& title, const std::optional<std::string>& valueName) {
        if (valueName) text += Fill("%@ (%@), ", {title, Localized(*valueName)});
    };
    if (ttcOpk() != 0) valuePiece(Localized("OPK"), methodValueName("opk", ttcOpk()));
    // The short mucus name is used here, unlike in descriptionForCMCO.
    if (cm() != 0) text += Fill("%@ (%@), ", {methodTitle("cm"), CervicalMucusShortName(cm())});
    if (coPosition() != 0 || coTexture() != 0 || coOpening() != 0) {
        text += Fill("%@ (%@), ", {Localized("Cervical Observations"),
                                   CervixObservationSummary(coPosition(), coTexture(), coOpening())});
    }
    if (ttcFm() != 0) valuePiece(methodTitle("fm"), methodValueName("fm", ttcFm()));
    if (ttcFern() != 0) valuePiece(methodTitle("fern"), methodValueName("fern", ttcFern()));
    if (ttcOvw() != 0) valuePiece(methodTitle("ovw"), methodValueName("ovw", ttcOvw()));
    // These three are plain yes or no entries, so the title stands alone without a value in
    // brackets.
    if (ttcArtiInsem() != 0) text += Fill("%@, ", {methodTitle("ai")});
    if (ttcIntraInsem() != 0) text += Fill("%@, ", {methodTitle("iui")});
    if (ttcVitro() != 0) text += Fill("%@, ", {methodTitle("iv")});
    if (pregnancyTest() != 0) valuePiece(Localized("Pregnancy Test"), entryAt(PregnancyTestResultNames(), pregnancyTest()));
    // The trailing ", ", or the ": " of the start when nothing was added.
    dropLast(text, 2);
    return text;
}

std::string MNNote2::descriptionForIntimate() const {
    std::string text = Localized("Intimate");
    // Leaves before the bracket is opened. Past this point at least one piece is added, so the
    // dropLast below takes off a ", " and not the " (".
    if (intimateProtected() < 1 && intimateOrgasm() < 1 && intimatePosition() < 1) return text;
    text += " (";
    if (intimateProtected() >= 1) text += Fill("%@, ", {IntimacyProtectionName(intimateProtected())});
    if (intimateOrgasm() >= 1) text += Fill("%@, ", {IntimacyOrgasmName(intimateOrgasm())});
    if (intimatePosition() >= 1) text += Fill("%@, ", {IntimacyPositionName(intimatePosition())});
    dropLast(text, 2);
    text += ")";
    return text;
}

std::string MNNote2::descriptionForPregnancyInfoNote() const {
    // Without stored information a default one stands in, so the text falls back on that record's
    // initial values.
    const MNPregnancyInfoNote info = pregnancyInfoNote().value_or(MNPregnancyInfoNote());
    if (info.deliveryStatus() == 1) return Localized("Miscarriage");
    std::string text = info.babyName().empty() ? Localized("Birthday")
                                               : Fill(Localized("%@'s Birthday"), {info.babyName()});
    const int gender = info.babyGender();
    const double weight = info.babyWeight();
    const double length = info.babyHeight();
    // With no detail to show, the text ends without a colon. It also ensures that the final
    // dropLast has a ", " to remove. Written as !(x > 0), the tests treat a value that is not a
    // number as absent.
    if (gender < 1 && !(weight > 0) && !(length > 0) && info.babyNote().empty()) return text;

    const long weightUnit = foundation::UserDefaults::standard().integerForKey(WeightUnitKey);
    text += ": ";
    if (gender >= 1) {
        if (gender == 1) text += Localized("Girl");
        else if (gender == 2) text += Localized("Boy");
        else if (gender == 3) text += Localized("Both");
        text += ", ";
    }
    if (weight > 0) {
        if (weightUnit != 0) {
            // The weight is held in pounds: the metric branch converts it first, the other one
            // passes it on as it is.
            text += Fill("%@ %@", {WeightValueString(PoundsToKilograms(static_cast<float>(weight))), Localized("kgs")});
        } else {
            text += PoundsOuncesString(static_cast<float>(weight));
        }
        text += ", ";
    }
    if (length > 0) {
        // The length follows the weight setting, as no separate one is read: 1 shows centimetres,
        // another value inches. The stored length is in inches.
        const bool centimetres = weightUnit == 1;
        const float shown = centimetres ? InchesToCentimeters(static_cast<float>(length)) : static_cast<float>(length);
        text += Fill("%@ %@", {HeightValueString(shown), Localized(centimetres ? "cm" : "in")});
        text += ", ";
    }
    if (!info.babyNote().empty()) text += info.babyNote() + ", ";
    dropLast(text, 2);
    return text;
}

std::string MNNote2::descriptionForLifestyle() const {
    // An empty text, without the heading, tells the caller that there is nothing to show. Each
    // list that is not empty adds at least one piece ending in ", ", so the dropLast at the end
    // removes a separator and never part of the heading.
    if (exercises().empty() && nutritions().empty() && sleeps().empty() && steps().empty() && waters().empty()) {
        return {};
    }
    std::string text = Fill("%@: ", {Localized("Lifestyle")});
    if (!sleeps().empty()) {
        const double seconds = totalSleepDuration();
        // Only exactly 3600 seconds takes the singular; 3601 already takes the plural.
        const std::string unit = PluralizeIf("Hour", seconds != 3600);
        // Built in two steps, because the string table is searched by the whole phrase: with
        // "Hours" this gives "%@ Hours Sleep", which is translated first and then filled with the
        // duration. The other keys below work the same way.
        const std::string key = Fill("%%@ %@ Sleep", {unit});
        text += Fill(Localized(key), {DurationStringHoursMinutes(seconds)});
        text += ", ";
    }
    if (!nutritions().empty()) {
        const double calories = totalCaloriesConsumed();
        const std::string unit = PluralizeUnlessOne(roundedCount(calories), "Calorie");
        // "%%.0f" comes out as "%.0f" and takes the calories in the second Fill, after the
        // translation.
        const std::string key = Fill("%%.0f %@ Consumed", {unit});
        text += Fill(Localized(key), {calories});
        text += ", ";
    }
    if (!steps().empty()) {
        const double distance = totalDistance();
        const std::string distanceUnit = Localized(PluralizeIf("Mile", distance != 1.0));
        // Unlike the sleep and calorie units, the distance unit is translated before it goes into
        // the key, so the phrase looked up already holds the translated word.
        const std::string distanceText = Fill(Localized(Fill("%%.1f %@", {distanceUnit})), {distance});
        const std::int64_t count = totalSteps();
        const std::string stepUnit = Localized(PluralizeUnlessOne(static_cast<long>(count), "Step"));
        // Steps and distance make one piece, such as "5000 Steps (2.4 Miles)".
        text += Fill("%d %@ (%@)", {count, stepUnit, distanceText});
        text += ", ";
    }
    // Exercises are listed one by one and not summed. The minus sign belongs to the format and
    // marks calories burned, so 120 shows as "-120"; an exercise without a name leaves its place
    // empty.
    for (const MNExerciseNote& exercise : exercises()) {
        const double calories = exercise.calories();
        text += Fill("%@ -%.0f %@, ", {Localized(exercise.name().value_or(std::string())), calories,
                                       PluralizeUnlessOne(roundedCount(calories), "Calorie")});
    }
    if (!waters().empty()) {
        const auto unitSetting = DBInfo::waterIntakeUnit();
        // The unit's name becomes part of the key, so each water unit has a phrase of its own to
        // translate.
        const std::string key = Fill("%%d %@ Water", {WaterUnitName(static_cast<int>(unitSetting))});
        std::int64_t amount = waterAmount();
        // Whole cups only: 12 fl oz is one cup, 240 ml. The amount may come from a restored
        // document, so the product is kept inside the integer's range.
        if (unitSetting != 0) {
            constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 240;
            amount = std::clamp<std::int64_t>(amount / 8, -limit, limit) * 240;
        }
        text += Fill(Localized(key), {amount});
        text += ", ";
    }
    dropLast(text, 2);
    return text;
}
