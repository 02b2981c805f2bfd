/*
 * Checks the functions that turn stored note values into text and back into usable parts: names
 * for coded values, measurements with their units, links, query strings and shortcut types. Many
 * tests loop over a table of inputs and expected results, so a new case is usually a new row. The
 * name tests share the string table, which supplies translations, and use a fixture that starts
 * each of them with a fresh one. The tests for units and links run without that fixture.
 */
#include "model/TextFunctions.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/foundation/Strings.h"
#include "tests/support/TestEnvironment.h"

// Fixture with a fresh string table.
class NoteValueNames : public testsupport::AppTest {};

TEST_F(NoteValueNames, NamesCoverTheirTablesAndNothingElse) {
    using NameFunction = std::string (*)(int);
    struct Case {
        const char* function;
        NameFunction name;
        std::vector<std::string> names; // by value from 0; an empty entry has no name
    };
    const Case cases[] = {
        {"position", CervixPositionName, {"None", "Low", "Med", "High"}},
        {"texture", CervixTextureName, {"None", "Firm", "Med", "Soft"}},
        {"opening", CervixOpeningName, {"None", "Closed", "Med", "Open"}},
        {"mucus", CervicalMucusName,
         {"None", "Dry (Not Fertile)", "Sticky (Not Fertile)", "Creamy (Possibly Fertile)",
          "Watery (Fertile)", "Egg White (Very Fertile)"}},
        {"mucus short", CervicalMucusShortName, {"None", "Dry", "Sticky", "Creamy", "Watery", "Egg White"}},
        {"protection", IntimacyProtectionName, {"", "protected", "unprotected"}},
        {"orgasm", IntimacyOrgasmName, {"", "orgasm", "no orgasm"}},
        {"position", IntimacyPositionName, {"", "bottom", "on top", "in front"}},
        {"nutrition source", NutritionSourceName, {"", "", "Health App", "Fitbit"}},
        {"steps source", StepsSourceName, {"", "", "Health App", "Fitbit"}},
        {"lifestyle kind", LifestyleKindName, {"exercise", "nutrition", "sleep", "step", "distance"}},
        {"chart kind", ChartKindName, {"ttc", "weight", "symptoms", "temp", "step"}},
        {"water unit", WaterUnitName, {"fl oz", "ml"}},
        {"weight unit", WeightUnitName, {"lbs", "kg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        for (size_t value = 0; value < c.names.size(); ++value) {
            EXPECT_EQ(c.names[value], c.name(static_cast<int>(value))) << value;
        }
        // Tries one value below the table and one just past its end. Both must give an empty text,
        // the same answer as for a value inside the table that has no name.
        EXPECT_EQ("", c.name(-1));
        EXPECT_EQ("", c.name(static_cast<int>(c.names.size())));
    }
    // The extra parentheses keep the preprocessor from splitting the braced list into several
    // macro arguments at its commas.
    EXPECT_EQ((std::vector<std::string>{"None", "Negative", "Positive"}), PregnancyTestResultNames());
}

TEST_F(NoteValueNames, NamesAreTranslatedThroughTheStringTable) {
    foundation::StringTable::set({{"Open", "Offen"}, {"Med", "Mittel"}, {"Health App", "Health-App"},
                                  {"Egg White", "Eiweiß"}});
    EXPECT_EQ("Offen", CervixOpeningName(3));
    // The parts are translated one by one and then joined: position 0 is left out, texture 2 is
    // "Med" and opening 3 is "Open".
    EXPECT_EQ("Mittel, Offen", CervixObservationSummary(0, 2, 3));
    EXPECT_EQ("Health-App", NutritionSourceName(2));
    EXPECT_EQ("Eiweiß", CervicalMucusShortName(5));
    // Identifiers are never translated.
    foundation::StringTable::set({{"step", "Schritt"}, {"lbs", "Pfund"}});
    // The table now holds entries for both of these names, so getting them back unchanged shows
    // that they bypass it.
    EXPECT_EQ("step", LifestyleKindName(3));
    EXPECT_EQ("lbs", WeightUnitName(0));
}

// The summary leaves out parts that are 0, while the triple keeps all three places and writes
// "None" for them. For 0, 2, 3 that gives "Med, Open" against "None, Med, Open". With nothing
// recorded the summary is empty and the triple has no value at all.
TEST_F(NoteValueNames, CervixSummaryAndTriple) {
    struct Case {
        int position, texture, opening;
        const char* summary;
        std::optional<std::string> triple;
    };
    const Case cases[] = {
        {0, 2, 3, "Med, Open", "None, Med, Open"},
        {0, 0, 0, "", std::nullopt},
        {1, 1, 1, "Low, Firm, Closed", "Low, Firm, Closed"},
        {3, 0, 0, "High", "High, None, None"},
        {0, 3, 0, "Soft", "None, Soft, None"},
    };
    for (const Case& c : cases) {
        // Labels a failure with the three digits of the case, such as "023".
        SCOPED_TRACE(std::to_string(c.position) + std::to_string(c.texture) + std::to_string(c.opening));
        EXPECT_EQ(c.summary, CervixObservationSummary(c.position, c.texture, c.opening));
        EXPECT_EQ(c.triple, CervixObservationTriple(c.position, c.texture, c.opening));
    }
}

namespace {
// Exposes the flag as a plain data member, as an int where 0 means visible.
struct Entry {
    int hidden;
};
// Exposes the flag through a method instead, so HasVisibleItem has to compile and work for both
// shapes.
struct EntryWithAccessor {
    bool hidden_;
    bool hidden() const { return hidden_; }
};
} // namespace

// An empty list has no visible item. The test covers lists of values and of shared pointers.
TEST(HasVisibleItem, AnyEntryNotHidden) {
    EXPECT_FALSE(HasVisibleItem(std::vector<Entry>{}));
    EXPECT_FALSE(HasVisibleItem(std::vector<Entry>{{1}, {1}}));
    EXPECT_TRUE(HasVisibleItem(std::vector<Entry>{{1}, {0}}));

    // A null pointer in the list is passed over: it neither counts as visible nor gets
    // dereferenced.
    std::vector<std::shared_ptr<Entry>> shared{std::make_shared<Entry>(Entry{1}), nullptr};
    EXPECT_FALSE(HasVisibleItem(shared));
    shared.push_back(std::make_shared<Entry>(Entry{0}));
    EXPECT_TRUE(HasVisibleItem(shared));

    EXPECT_TRUE(HasVisibleItem(std::vector<EntryWithAccessor>{{true}, {false}}));
    EXPECT_FALSE(HasVisibleItem(std::vector<EntryWithAccessor>{{true}}));
}

// ---- Numbers and units ----

TEST(UnitTexts, PoundsAndOunces) {
    // Ounces are the fraction times 16, rounded: 1.03 lb gives 0.48 and so 0 oz, 7.53 lb gives
    // 8.48 and so 8 oz. For 7.99 lb the fraction gives 15.84, which rounds to 16; the split
    // reports 7 and 16, and the text carries that over to "8 lbs 0 oz". The choice of "lb" or
    // "lbs" follows the carried number, so 0.99 reads "1 lb 0 oz".
    struct Case {
        float pounds;
        const char* text;
        int wholePounds, ounces; // as split: the carry is only in the text
    };
    const Case cases[] = {
        {0.0f, "0 lbs 0 oz", 0, 0},  {1.5f, "1 lb 8 oz", 1, 8},   {7.99f, "8 lbs 0 oz", 7, 16},
        {0.99f, "1 lb 0 oz", 0, 16}, {2.0f, "2 lbs 0 oz", 2, 0},  {0.5f, "0 lbs 8 oz", 0, 8},
        {1.03f, "1 lb 0 oz", 1, 0},  {7.53f, "7 lbs 8 oz", 7, 8}, {7.97f, "8 lbs 0 oz", 7, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pounds);
        // Starts at -1, which no case expects, so an output that was never written cannot pass for
        // a real 0.
        int whole = -1, ounces = -1;
        SplitPoundsOunces(c.pounds, &whole, &ounces);
        EXPECT_EQ(c.wholePounds, whole);
        EXPECT_EQ(c.ounces, ounces);
        EXPECT_EQ(c.text, PoundsOuncesString(c.pounds));
    }
}

// The length is rounded to whole inches before it is split, so 71.5 becomes 72 and reads 6' 0\",
// never 5' 12\". In the same way 70.6 becomes 71, which is 5 feet 11.
TEST(UnitTexts, FeetAndInches) {
    struct Case {
        float inches;
        const char* text;
    };
    const Case cases[] = {{65.4f, "5' 5\""}, {0.0f, "0' 0\""}, {71.5f, "6' 0\""},
                          {11.4f, "0' 11\""}, {12.0f, "1' 0\""}, {70.6f, "5' 11\""}};
    for (const Case& c : cases) EXPECT_EQ(c.text, FeetInchesString(c.inches)) << c.inches;
    int feet = 0, inches = 0;
    SplitFeetInches(65, &feet, &inches);
    EXPECT_EQ(5, feet);
    EXPECT_EQ(5, inches);
    // The feet output may be null when only the inches are wanted. The variable still holds 5 from
    // the call before, so a 0 shows that it was written.
    SplitFeetInches(24, nullptr, &inches);
    EXPECT_EQ(0, inches);
}

TEST(UnitTexts, ValueTextsAndPlurals) {
    // Zero is written bare, without the decimals that other values get: two for temperatures and
    // one for weights.
    EXPECT_EQ("0", TemperatureValueString(0));
    EXPECT_EQ("98.60", TemperatureValueString(98.6f));
    EXPECT_EQ("36.55", TemperatureValueString(36.55f));
    EXPECT_EQ("0", WeightValueString(0));
    EXPECT_EQ("150.3", WeightValueString(150.26f));
    EXPECT_EQ("64.0", HeightValueString(64));

    EXPECT_EQ("day", PluralizeUnlessOne(1, "day"));
    EXPECT_EQ("days", PluralizeUnlessOne(0, "day"));
    EXPECT_EQ("days", PluralizeUnlessOne(2, "day"));
    // Only exactly 1 takes the singular; 0 and negative counts take the plural.
    EXPECT_EQ("days", PluralizeUnlessOne(-1, "day"));
    // Here the caller decides on the plural, and no count is passed.
    EXPECT_EQ("week", PluralizeIf("week", false));
    EXPECT_EQ("weeks", PluralizeIf("week", true));
}

// Both ends of the range are included. The first format is used for the number 1 and the second
// for the others, 0 among them.
TEST(UnitTexts, NumberedLabelList) {
    EXPECT_EQ((std::vector<std::string>{"1 day", "2 days", "3 days"}),
              NumberedLabelList(1, 3, "%d day", "%d days"));
    EXPECT_EQ((std::vector<std::string>{"0 weeks", "1 week"}), NumberedLabelList(0, 1, "%ld week", "%ld weeks"));
    // Seven takes the second format, so the empty first one does not matter. Besides %d and %ld,
    // the number may be placed by %@, and %% comes out as a single percent sign.
    EXPECT_EQ((std::vector<std::string>{"Day 7", "7%"}), (std::vector<std::string>{
                                                              NumberedLabelList(7, 7, "", "Day %@")[0],
                                                              NumberedLabelList(7, 7, "", "%d%%")[0]}));
    // A range whose start lies after its end gives an empty list.
    EXPECT_TRUE(NumberedLabelList(3, 1, "%d", "%d").empty());
    // Only the first conversion takes the number; nothing is read past the arguments.
    EXPECT_EQ("5 of %d", NumberedLabelList(5, 5, "", "%d of %d")[0]);
}

// The factors can be checked by hand: 7 lb 8 oz is 7 + 8/16 = 7.5 lb, and the calorie row is 8 x
// 60 x 0.5 = 240. Two cups are 16 fl oz or 480 ml, that is 8 fl oz or 240 ml each, so both water
// units use round figures for a cup.
TEST(UnitConversions, ConvertWithTheirFactors) {
    struct Case {
        const char* name;
        float result, expected;
    };
    const Case cases[] = {
        {"C to F", CelsiusToFahrenheit(37), 98.6f},
        {"C to F zero", CelsiusToFahrenheit(0), 32},
        {"F to C", FahrenheitToCelsius(98.6f), 37},
        {"F to C freezing", FahrenheitToCelsius(32), 0},
        {"lb to kg", PoundsToKilograms(2.20462262f), 1},
        {"kg to lb", KilogramsToPounds(10), 22.0462262f},
        {"lb oz to lb", PoundsOuncesToPounds(7, 8), 7.5f},
        {"in to cm", InchesToCentimeters(10), 25.4f},
        {"cm to in", CentimetersToInches(25.4f), 10},
        {"km to mi", KilometersToMiles(10), 6.21371f},
        {"cups to fl oz", CupsToFluidOunces(2), 16},
        {"cups to ml", CupsToMilliliters(2), 480},
        {"calories", CaloriesBurned(8, 60, 0.5f), 240},
    };
    // The results are floats, so they are compared within a small tolerance.
    for (const Case& c : cases) EXPECT_NEAR(c.expected, c.result, 1e-4) << c.name;

    // Only whole cups count and the rest is dropped: 15 fl oz is one cup and 7 fl oz is none.
    EXPECT_EQ(1, FluidOuncesToCups(15));
    EXPECT_EQ(2, FluidOuncesToCups(16));
    EXPECT_EQ(0, FluidOuncesToCups(7));

    EXPECT_TRUE(IsNearlyEqual(1.0, 1.05, 0.1));
    // In binary floating point 1.1 - 1.0 comes out slightly above 0.1, so this pair is outside the
    // tolerance and does not tell whether the limit itself counts.
    EXPECT_FALSE(IsNearlyEqual(1.0, 1.1, 0.1));
    EXPECT_FALSE(IsNearlyEqual(1.0, 2.0, 0.5));

    // The first argument is the number of decimals. 2.25 and 2.5 are exact in binary, so these are
    // true halves, and they go away from zero; rounding to even would give 2.2 and 2.
    EXPECT_DOUBLE_EQ(2.3, RoundToDecimalPlaces(1, 2.25));
    EXPECT_DOUBLE_EQ(-2.3, RoundToDecimalPlaces(1, -2.25));
    EXPECT_DOUBLE_EQ(3, RoundToDecimalPlaces(0, 2.5));
    EXPECT_DOUBLE_EQ(36.57, RoundToDecimalPlaces(2, 36.5666));
}

// ---- Links, addresses and lookups ----

TEST(LinksAndLookups, ReplaceLinkPlaceholdersReplacesEveryOccurrence) {
    // The map names its placeholders without the brackets that surround them in the text.
    EXPECT_EQ("See F and F, or write to M.",
              ReplaceLinkPlaceholders("See [faq] and [faq], or write to [mail].", {{"faq", "F"}, {"mail", "M"}}));
    EXPECT_EQ("no placeholders", ReplaceLinkPlaceholders("no placeholders", {{"faq", "F"}}));
    // A bracketed name that the map does not know stays in the text as it is.
    EXPECT_EQ("faq [faq]", ReplaceLinkPlaceholders("faq [faq]", {}));
    // A value that holds its own placeholder is inserted once, not expanded again.
    EXPECT_EQ("x[a]y[a]z", ReplaceLinkPlaceholders("x[a]y[a]z", {{"a", "[a]"}}));
}

TEST(LinksAndLookups, URLEscapingLeavesOnlyUnreservedCharacters) {
    EXPECT_EQ("AZaz09-._", URLEscapedString("AZaz09-._"));
    // Escaping works on the UTF-8 bytes, so the accented letter turns into two escapes, C3 and A9.
    // The tilde is escaped as well.
    EXPECT_EQ("a%20b%26c%3Dd%2F%C3%A9%7E", URLEscapedString("a b&c=d/é~"));
    const std::string escaped = ":/?#[]@!$&'()*+,;=\"<>%{}|\\^`~ ";
    std::string expected;
    for (char c : escaped) {
        // Room for the percent sign, two hex digits and the terminating null.
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned char>(c));
        expected += buffer;
    }
    EXPECT_EQ(expected, URLEscapedString(escaped));
    EXPECT_EQ("%0A%09", URLEscapedString("\n\t"));
    EXPECT_EQ("", URLEscapedString(""));
    // One byte that is not valid UTF-8 empties the whole result, instead of being escaped or
    // skipped.
    EXPECT_EQ("", URLEscapedString("bad \xff byte"));
    EXPECT_EQ("", URLEscapedString("\xC0\xAF")); // overlong "/"
}

TEST(LinksAndLookups, ParseQueryStringKeepsOnlyKeyValuePairs) {
    // A part is kept only if it has exactly one equals sign: "b" has none and "c=2=3" has two, so
    // both are dropped while their neighbours stay.
    EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}, {"d", "4"}}), ParseQueryString("a=1&b&c=2=3&d=4"));
    // When a key is repeated, the last value wins.
    EXPECT_EQ((std::map<std::string, std::string>{{"a", "2"}}), ParseQueryString("a=1&a=2"));
    // An empty value is still a pair, and percent escapes are passed on without being decoded.
    EXPECT_EQ((std::map<std::string, std::string>{{"x", ""}, {"y", "%20"}}), ParseQueryString("x=&y=%20"));
    EXPECT_TRUE(ParseQueryString("").empty());
    EXPECT_TRUE(ParseQueryString("&&").empty());
}

// Only the text after the last dot decides, or the whole text if it has no dot. It must match in
// exact case, and anything else gives 0, including the empty part after "x.".
TEST(LinksAndLookups, QuickActionTypeFromTheLastPart) {
    struct Case {
        const char* type;
        int expected;
    };
    const Case cases[] = {
        {"x.addperiodend", 4},       {"com.example.app.addperiodstart", 3}, {"a.addnote", 2},
        {"viewcalendar", 1},         {"a.b.viewcalendar", 1},               {"addperiodend.x", 0},
        {"x.AddPeriodEnd", 0},       {"", 0},                               {"x.", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, QuickActionTypeFromShortcutType(c.type)) << c.type;
}
