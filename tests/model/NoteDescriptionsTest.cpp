/*
 * Checks the one-line texts a daily note produces about its entries, from symptoms and temperature
 * to the delivery record and lifestyle. Each test fills a note through its setters and compares
 * the resulting string, so punctuation and spacing are pinned along with the words; nothing is
 * saved or loaded. Unit settings and the string table live outside the note: a test sets them
 * before asking for the text, and the same stored numbers then come out in other units or another
 * language. Amounts stay stored in Celsius, pounds, inches and fluid ounces, and conversion
 * happens only while a text is built.
 */
#include <climits>

#include <gtest/gtest.h>

#include "model/MNNote2.h"
#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {

using foundation::UserDefaults;

// Catalogue entries are built in memory without ids, because the texts need only names, flags and,
// for symptoms, the intensity names. GoogleTest constructs a new fixture for each test, so the
// note member starts blank every time.
class NoteDescriptionsTest : public testsupport::AppTest {
protected:
    NoteDescriptionsTest() { RegisterDefaultSettings(); }

    // The value map is a comma-separated list, and a symptom's intensity is a zero-based index
    // into it: with the default list 0 is light, 1 is medium and 2 is heavy.
    static Symptom symptom(const std::string& name, bool custom = false, bool hidden = false,
                           const std::string& valueMap = "light,medium,heavy") {
        Symptom s;
        s.setName(name);
        s.setCustom(custom);
        s.setHidden(hidden);
        s.setValue_map(valueMap);
        return s;
    }
    static Mood mood(const std::string& name, bool hidden = false) {
        Mood m;
        m.setName(name);
        m.setHidden(hidden);
        return m;
    }
    static MNPill pill(const std::string& name, bool hidden = false) {
        MNPill p;
        p.setName(name);
        p.setHidden(hidden);
        return p;
    }
    // For temperature 0 means Celsius and 1 Fahrenheit; for weight 0 means pounds and 1 kilograms.
    // The settings are read when a text is built, so calling this between two expectations changes
    // the second one without touching the note.
    static void units(long temp, long weight) {
        UserDefaults::standard().setInteger(TempUnitKey, temp);
        UserDefaults::standard().setInteger(WeightUnitKey, weight);
    }

    MNNote2 note;
};

// ---- Symptoms, moods, pills -------------------------------------------------------------------

TEST_F(NoteDescriptionsTest, SymptomLineLabelsFlowAndLeavesOutWhatHasNoIntensityName) {
    // With nothing to list, the line is the bare label and colon. The two spaces seen below appear
    // only once an entry follows.
    EXPECT_EQ(note.descriptionForSymptomsWithAttributes(nullptr), "Symptoms:");

    // Four of these ten entries reach the line. An intensity must lie between 0 and the number of
    // names minus one, so with three names 2 is the last usable value and 3 drops the entry. The
    // built-in flow symptom is matched without regard to case and shortened to "Flow".
    note.setSymptoms({
        {symptom("flow notes"), 1},
        {symptom("Cramps"), 2},
        {symptom("Acne"), -1},                            // no intensity
        {symptom("Bloating", false, true), 0},            // hidden
        {symptom("Flow Notes", true), 0},                 // a custom one keeps its own name
        {symptom("Headaches"), 3},                        // past the names: left out
        {symptom("Nausea"), -2},                          // negative: left out
        {symptom("Backache"), INT_MAX},                   // far past the names
        {symptom("Zest", true, false, "a,b"), 1},
        {symptom("Empty", true, false, ""), 1},           // a list without names
    });
    EXPECT_EQ(note.descriptionForSymptomsWithAttributes(nlohmann::json::object()),
              "Symptoms:  Flow (medium), Cramps (heavy), Flow Notes (light), Zest (b)");
    // The spotting attribute changes only the label of the built-in flow symptom; its intensity
    // and the custom entry of the same name stay as they were.
    EXPECT_EQ(note.descriptionForSymptomsWithAttributes({{"isSpotting", true}}),
              "Symptoms:  spotting (medium), Cramps (heavy), Flow Notes (light), Zest (b)");
}

TEST_F(NoteDescriptionsTest, MoodAndPillLinesSkipHiddenEntries) {
    note.setMoods({mood("Calm", true)});
    EXPECT_EQ(note.descriptionForMoods(), "Moods:") << "only a hidden mood: the prefix without its space";
    // The hidden mood sits between two visible ones, so a separator left behind for it would show
    // up as a doubled comma.
    note.setMoods({mood("Happy"), mood("Calm", true), mood("Sad")});
    EXPECT_EQ(note.descriptionForMoods(), "Moods:  Happy, Sad");

    EXPECT_EQ(note.descriptionForPills(), "Pills:");
    note.setPills({pill("Iron"), pill("Folic Acid"), pill("Old", true)});
    EXPECT_EQ(note.descriptionForPills(), "Pills:  Iron, Folic Acid");
}

// ---- Temperature, weight, remark --------------------------------------------------------------

TEST_F(NoteDescriptionsTest, TemperatureAndWeightFollowTheUnitSettings) {
    // Stored as Celsius: 36.5 * 9 / 5 + 32 gives 97.70. The weight is stored in pounds, and 150
    // lbs come to 68.04 kgs. Both texts use two decimals in either unit.
    note.setTemperature(36.5f);
    note.setWeight(150);
    units(1, 1);
    EXPECT_EQ(note.descriptionForTemperature(), "Temp: 97.70 °F");
    EXPECT_EQ(note.descriptionForWeight(), "Weight: 68.04 kgs");
    units(0, 0);
    EXPECT_EQ(note.descriptionForTemperature(), "Temp: 36.50 °C");
    EXPECT_EQ(note.descriptionForWeight(), "Weight: 150.00 lbs");

    // The remark is returned without a label and keeps its line break, unlike the other texts
    // here.
    note.setRemark("First line\nsecond");
    EXPECT_EQ(note.descriptionForRemark(), "First line\nsecond");
}

// ---- Cervical mucus and cervix, fertility tests -----------------------------------------------

TEST_F(NoteDescriptionsTest, CervixLineShowsMucusAndAllThreeCervixNames) {
    struct Case {
        int cm, position, texture, opening;
        const char* text;
    };
    // A mucus value of 0 is left out. The three cervix values go together: if one is set, all are
    // named and a 0 reads "None", as in the second row; if all are 0, none is named. With nothing
    // recorded the label keeps its trailing space.
    const Case cases[] = {
        {3, 0, 0, 0, "Cervix: Creamy (Possibly Fertile)"},
        {0, 2, 0, 0, "Cervix: Med, None, None"},
        {5, 1, 3, 3, "Cervix: Egg White (Very Fertile), Low, Soft, Open"},
        {0, 0, 0, 0, "Cervix: "},
    };
    for (const auto& c : cases) {
        // All four fields are written for each row because the rows share one note, and a value
        // left from the row before would change the text.
        note.setCm(c.cm);
        note.setCoPosition(c.position);
        note.setCoTexture(c.texture);
        note.setCoOpening(c.opening);
        EXPECT_EQ(note.descriptionForCMCO(), c.text);
    }
}

TEST_F(NoteDescriptionsTest, FertilityTestLineListsEachRecordedTestInOrder) {
    // Without a recorded test even the colon is missing, unlike the symptom, mood and pill lines.
    EXPECT_EQ(note.descriptionForTTC(), "TTC");
    note.setTtcArtiInsem(1);
    EXPECT_EQ(note.descriptionForTTC(), "TTC: Artificial Insemination");

    // These are set after the insemination yet come before it in the text: the order is fixed by
    // the line, not by the calls. Mucus appears here by its short name, and the texture left at 0
    // is skipped instead of reading "None" as it does in the cervix line.
    note.setTtcOpk(2);
    note.setCm(5);
    note.setCoPosition(2);
    note.setCoOpening(3);
    note.setTtcFm(3);
    note.setTtcFern(2);
    note.setTtcOvw(6);
    note.setTtcIntraInsem(1);
    note.setTtcVitro(1);
    note.setPregnancyTest(2);
    EXPECT_EQ(note.descriptionForTTC(),
              "TTC: OPK (Positive), Cervical Mucus (Egg White), Cervical Observations (Med, Open), "
              "Fertility Monitor (Peak), Ferning (Full Ferning), Ovulation Watch (Peak (Ovulation Day)), "
              "Artificial Insemination, Intrauterine Insemination, In Vitro Fertilization, Pregnancy Test (Positive)");
}

TEST_F(NoteDescriptionsTest, FertilityValuesOutsideTheirListsAreLeftOut) {
    // Such values arrive with restored and partner documents.
    note.setTtcOpk(9);
    // Together these values fall off both ends of their name lists, with the extremes of int
    // included, so an index check that covers only the upper end would not pass.
    note.setTtcFm(-2);
    note.setTtcFern(INT_MAX);
    note.setTtcOvw(INT_MIN);
    note.setPregnancyTest(3);
    EXPECT_EQ(note.descriptionForTTC(), "TTC");
    // The out-of-range values set above are still in the note; one valid entry brings back the
    // colon without bringing any of them along.
    note.setTtcVitro(1);
    note.setPregnancyTest(-1);
    EXPECT_EQ(note.descriptionForTTC(), "TTC: In Vitro Fertilization");
}

// ---- Intimacy -----------------------------------------------------------------------------------

TEST_F(NoteDescriptionsTest, IntimacyLineNamesTheGivenDetails) {
    EXPECT_EQ(note.descriptionForIntimate(), "Intimate");
    // The details have a fixed order: protection, orgasm, position. The orgasm set later therefore
    // lands between the two that are already there.
    note.setIntimateProtected(2);
    note.setIntimatePosition(3);
    EXPECT_EQ(note.descriptionForIntimate(), "Intimate (unprotected, in front)");
    note.setIntimateOrgasm(1);
    EXPECT_EQ(note.descriptionForIntimate(), "Intimate (unprotected, orgasm, in front)");
    // A value without a name leaves its separator alone.
    note.setIntimateProtected(7);
    // A position of 0 means not given, so it adds neither a name nor a separator after the orgasm.
    note.setIntimatePosition(0);
    EXPECT_EQ(note.descriptionForIntimate(), "Intimate (, orgasm)");
}

// ---- Delivery record ----------------------------------------------------------------------------

TEST_F(NoteDescriptionsTest, DeliveryLineUsesItsOwnWeightAndLengthFormats) {
    MNPregnancyInfoNote info;
    note.setPregnancyInfoNote(info);
    EXPECT_EQ(note.descriptionForPregnancyInfoNote(), "Birthday");
    // Gender 2 reads Boy and 1 reads Girl; at 0 the colon and the details are absent.
    info.setBabyGender(2);
    note.setPregnancyInfoNote(info);
    EXPECT_EQ(note.descriptionForPregnancyInfoNote(), "Birthday: Boy");

    info.setBabyName("Ava");
    info.setBabyGender(1);
    info.setBabyWeight(150);
    info.setBabyHeight(20);
    info.setBabyNote("at home");
    note.setPregnancyInfoNote(info);
    // The stored 150 lbs become 68.0 kgs, with one decimal here against two in the note's own
    // weight line, and 20 inches * 2.54 give 50.8 cm.
    units(0, 1);
    EXPECT_EQ(note.descriptionForPregnancyInfoNote(), "Ava's Birthday: Girl, 68.0 kgs, 50.8 cm, at home");
    // Pounds are split into whole pounds and ounces: 7.5 leaves a half, and 0.5 * 16 is 8 oz.
    info.setBabyWeight(7.5);
    note.setPregnancyInfoNote(info);
    units(0, 0);
    EXPECT_EQ(note.descriptionForPregnancyInfoNote(), "Ava's Birthday: Girl, 7 lbs 8 oz, 20.0 in, at home");
    units(0, 2); // kilograms for weights, but centimetres only for exactly 1
    EXPECT_EQ(note.descriptionForPregnancyInfoNote(), "Ava's Birthday: Girl, 3.4 kgs, 20.0 in, at home");

    // Name, gender, weight, length and remark are still set, but this status replaces the whole
    // line.
    info.setDeliveryStatus(1);
    note.setPregnancyInfoNote(info);
    EXPECT_EQ(note.descriptionForPregnancyInfoNote(), "Miscarriage");
}

// ---- Lifestyle ----------------------------------------------------------------------------------

TEST_F(NoteDescriptionsTest, LifestyleLineCountsUnitsAndConvertsWater) {
    EXPECT_EQ(note.descriptionForLifestyle(), "");

    // The clock times span 8:30 hours, yet the text says 1:30: for this sleep type the given
    // duration of 5400 seconds is used instead of start and end.
    note.setSleeps({MNSleepNote::initWithType(3, 20180401, 220000, 20180402, 63000, "log", 5400)});
    note.setNutritions({MNNutritionNote::initWithType(1, 250.4f)});
    note.setSteps({MNStepNote::initWithType(2, 5000, 2.5f)});
    // Exercise calories are shown with a minus sign, as energy spent. The 0.6 is rounded to 1 and
    // takes the singular, and the two entries of one kind are listed separately, not summed.
    note.setExercises({MNExerciseNote::initWithDictionary({{"type", 2}, {"hk_type", 37}, {"calories", 300.0}}),
                       MNExerciseNote::initWithDictionary({{"type", 2}, {"hk_type", 37}, {"calories", 0.6}})});
    note.setWaterAmount(12);
    foundation::UserDefaults::standard().setInteger(WaterIntakeUnitKey, 1);
    EXPECT_EQ(note.descriptionForLifestyle(),
              "Lifestyle: 1:30 Hours Sleep, 250 Calories Consumed, 5000 Steps (2.5 Miles), Running -300 Calories, "
              "Running -1 Calorie, 240 ml Water");

    // Singular units for exactly one; water in fluid ounces as stored.
    MNNote2 one;
    one.setSleeps({MNSleepNote::initWithType(3, 20180401, 220000, 20180401, 230000, "log", 3600)});
    one.setNutritions({MNNutritionNote::initWithType(1, 1.0f)});
    one.setSteps({MNStepNote::initWithType(2, 1, 1.0f)});
    one.setWaterAmount(12);
    foundation::UserDefaults::standard().setInteger(WaterIntakeUnitKey, 0);
    EXPECT_EQ(one.descriptionForLifestyle(),
              "Lifestyle: 1:00 Hour Sleep, 1 Calorie Consumed, 1 Step (1.0 Mile), 12 fl oz Water");

    // An absurd stored amount stays a number.
    MNNote2 flood;
    // Multiplying this amount would overflow 64 bits, so the test pins only that a line is still
    // produced. Calling rfind with position 0 is a starts-with check.
    flood.setWaterAmount(INT64_MAX);
    foundation::UserDefaults::standard().setInteger(WaterIntakeUnitKey, 1);
    EXPECT_EQ(flood.descriptionForLifestyle().rfind("Lifestyle: ", 0), 0u);
}

// ---- Translations ------------------------------------------------------------------------------

TEST_F(NoteDescriptionsTest, LabelsAndComputedFormatsGoThroughTheStringTable) {
    // Lookups are made by English text, and a text without an entry, such as "lbs", stays English.
    // The distance takes two steps: "Miles" becomes "millas", and the format built from that word,
    // "%.1f millas", is looked up in turn and gives "%.1f mi".
    foundation::StringTable::set({
        {"Symptoms", "Síntomas"},
        {"Flow", "Flujo"},
        {"medium", "medio"},
        {"Weight", "Peso"},
        {"Lifestyle", "Estilo"},
        {"%@ Hours Sleep", "%@ horas de sueño"},
        {"%.0f Calories Consumed", "%.0f calorías"},
        {"Miles", "millas"},
        {"%.1f millas", "%.1f mi"},
        {"Steps", "pasos"},
        {"%@'s Birthday", "Cumpleaños de %@"},
        {"Girl", "Niña"},
        {"TTC", "BE"},
        {"OPK", "Ovulación"},
        {"Positive", "Positivo"},
    });
    note.setSymptoms({{symptom("Flow Notes"), 1}});
    EXPECT_EQ(note.descriptionForSymptomsWithAttributes(nullptr), "Síntomas:  Flujo (medio)");
    note.setWeight(150);
    units(0, 0);
    EXPECT_EQ(note.descriptionForWeight(), "Peso: 150.00 lbs");
    note.setTtcOpk(2);
    EXPECT_EQ(note.descriptionForTTC(), "BE: Ovulación (Positivo)");

    // The whole format is translated, not its words, so a language may move the name: here it goes
    // from the front to the end.
    MNPregnancyInfoNote info;
    info.setBabyName("Ava");
    info.setBabyGender(1);
    note.setPregnancyInfoNote(info);
    EXPECT_EQ(note.descriptionForPregnancyInfoNote(), "Cumpleaños de Ava: Niña");

    note.setSleeps({MNSleepNote::initWithType(3, 20180401, 220000, 20180402, 63000, "log", 7200)});
    note.setNutritions({MNNutritionNote::initWithType(1, 1800)});
    note.setSteps({MNStepNote::initWithType(2, 3000, 1.5f)});
    EXPECT_EQ(note.descriptionForLifestyle(), "Estilo: 2:00 horas de sueño, 1800 calorías, 3000 pasos (1.5 mi)");
}

TEST_F(NoteDescriptionsTest, DamagedTranslationNeverReadsPastItsArguments) {
    // The format has one argument, the name. The first placeholder takes it, the next four print
    // nothing and leave their spaces, "%%" becomes a percent sign, and the unsupported "%x" is
    // copied as it stands.
    foundation::StringTable::set({{"%@'s Birthday", "%@ %@ %d %.2f %ld 100%% %x"}});
    MNPregnancyInfoNote info;
    info.setBabyName("Ava");
    note.setPregnancyInfoNote(info);
    EXPECT_EQ(note.descriptionForPregnancyInfoNote(), "Ava     100% %x");
}

} // namespace
