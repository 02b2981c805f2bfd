/*
 * Checks the texts and small display decisions a calendar app derives for a day: summaries,
 * countdowns, projection lines, lifestyle rows, source lists and the account alert. Each test
 * first puts periods, ovulations, pregnancies or settings into the state that the fixture and the
 * helpers share, then calls a helper and compares its result with an exact string, number or flag.
 * Settings stay in force until the same test changes them, so the order of steps within a test
 * matters: a later expectation often rests on a switch set several lines earlier.
 */
#include <string>
#include <vector>

#include "fertility/MNDataHelper.h"
#include "health/MNFitbitService.h"
#include "health/MNHealthKitIntegrationService.h"
#include "health/MNLifestyleTexts.h"
#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNExerciseNote.h"
#include "model/MNNote2.h"
#include "model/Symptom.h"
#include "online/MNAccountService.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Strings.h"
#include "tests/calendar/CalendarTestFixture.h"

namespace {

using calendartest::CalendarTest;
using calendartest::Day;
using calendartest::Key;

// Adds builders for notes and symptoms to the calendar fixture, plus a wrapper that lets a test
// give a day as year, month and day. Periods and ovulations do not come from the note; they are
// recorded separately through the fixture.
class DayTextsTest : public CalendarTest {
protected:
    static MNNote2 noteOn(int y, int m, int d) {
        MNNote2 note;
        note.setYyyymmdd(Key(y, m, d));
        return note;
    }
    // The value map is a comma-separated list of labels, and a symptom's value is a zero-based
    // index into it: with this map, value 0 reads "light" and value 1 "medium".
    static Symptom cramps() {
        Symptom s;
        s.setName("Cramps");
        s.setValue_map("light,medium,heavy");
        return s;
    }
    // The note may be null, since a day can have a summary from its period or ovulation records
    // alone. Both flags default to true, so a test passes them just where it checks what leaving
    // that information out does.
    static std::string summary(const MNNote2* note, int y, int m, int d, bool periodInfo = true, bool ovulation = true) {
        return MNDataHelper::summaryTextForNote(note, Day(y, m, d), periodInfo, ovulation);
    }
    // Companion mode with a partner's copy restored: the partner's wording.
    static void usePartnerWording() {
        // The mode alone is not enough: the partner's texts also need a restored copy's name to be
        // stored, so both are set together.
        MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
        defaults().setString(lastSharedDataRestoredNameKey, "partner-copy");
    }
};

// ---- Day summary --------------------------------------------------------------------------------

TEST_F(DayTextsTest, SummaryNotesLineNamesStartEndIntimacyAndOvulation) {
    // Start and end fall on the same day, so one notes line has to carry both entries, with the
    // start first.
    start(2018, 3, 10);
    end(2018, 3, 10);
    ovulation(2018, 3, 24);

    EXPECT_EQ(summary(nullptr, 2018, 3, 10), "Notes: Period Started, Period Ended")
        << "no note: the notes line alone";
    EXPECT_EQ(summary(nullptr, 2018, 3, 10, false, true), "") << "period info not asked for";

    MNNote2 intimate = noteOn(2018, 3, 10);
    intimate.setIntimate(true);
    EXPECT_EQ(summary(&intimate, 2018, 3, 10), "Notes: Period Started, Period Ended, Intimate");

    EXPECT_EQ(summary(nullptr, 2018, 3, 24), "Notes: Ovulated");
    EXPECT_EQ(summary(nullptr, 2018, 3, 24, true, false), "") << "ovulation not asked for, TTC off";
    // The flag still says not to look up ovulation, and the day still has no note, so the text
    // that comes back is due to TTC mode alone.
    useTTC(true, false);
    EXPECT_EQ(summary(nullptr, 2018, 3, 24, true, false), "Notes: Ovulated") << "TTC mode always looks it up";
}

TEST_F(DayTextsTest, SummaryHidesWhatTheModesHide) {
    start(2018, 3, 10);
    ovulation(2018, 3, 24);

    defaults().setBool(IntimacyModeKey, true);
    // March 20 has neither a period start nor an ovulation. With intimacy hidden, the notes list
    // is therefore empty, and the whole line, label included, must vanish.
    MNNote2 intimate = noteOn(2018, 3, 20);
    intimate.setIntimate(true);
    EXPECT_EQ(summary(&intimate, 2018, 3, 20), "") << "intimacy is the note's only entry";
    defaults().setBool(IntimacyModeKey, false);
    EXPECT_EQ(summary(&intimate, 2018, 3, 20), "Notes: Intimate");

    // This note lies on the recorded ovulation day, so one summary shows both things that the
    // fertility setting hides: the mucus line and the "Ovulated" entry.
    MNNote2 mucus = noteOn(2018, 3, 24);
    mucus.setCm(4);
    const std::string plain = summary(&mucus, 2018, 3, 24);
    EXPECT_EQ(plain, "Cervix: Watery (Fertile)\nNotes: Ovulated");

    defaults().setBool(FertilityModeKey, true);
    EXPECT_EQ(summary(&mucus, 2018, 3, 24), "") << "no mucus line and no \"Ovulated\"";

    // The fertility setting is still on here. TTC mode overrides it for "Ovulated", while the
    // mucus stays out of its own "Cervix:" line and is told by the TTC text that closes the
    // summary.
    useTTC(true, false);
    const std::string ttc = summary(&mucus, 2018, 3, 24);
    EXPECT_NE(ttc.find("Notes: Ovulated"), std::string::npos) << ttc;
    EXPECT_EQ(ttc.find("Cervix:"), std::string::npos) << "the mucus moves into the TTC line: " << ttc;
    EXPECT_TRUE(ttc.ends_with(mucus.descriptionForTTC())) << ttc;
}

TEST_F(DayTextsTest, SummaryOrdersItsLinesAndDescribesSpottingOutsideAPeriod) {
    // No end is recorded for this period. March 11 still counts as a day inside it and March 20,
    // ten days after the start, as outside, which the flow checks at the end of the test depend
    // on.
    start(2018, 3, 10);
    MNNote2 note = noteOn(2018, 3, 20);
    note.setRemark("felt fine");
    note.setSymptoms({{cramps(), 1}});
    note.setWeight(150);
    note.setTemperature(36.5f);
    note.setCm(2);

    const std::string text = summary(&note, 2018, 3, 20);
    // The order is remark, symptoms, measurements, mucus, one line each, with weight and
    // temperature sharing a line. The pieces come from the note's own description methods, so this
    // pins order and separators rather than their wording. The spotting attribute is passed
    // because March 20 is outside the period, even though cramps is the one symptom entered.
    const std::string expected = "felt fine\n" + note.descriptionForSymptomsWithAttributes({{"isSpotting", true}}) +
                                 "\n" + note.descriptionForWeight() + ", " + note.descriptionForTemperature() + "\n" +
                                 note.descriptionForCMCO();
    EXPECT_EQ(text, expected);

    // Flow on a period day is flow; outside any period it is spotting.
    Symptom flow;
    flow.setName("Flow Notes");
    flow.setValue_map("light,medium,heavy");
    MNNote2 flowNote = noteOn(2018, 3, 11);
    // Value 0 is a real entry, the first label, and must not be taken for "nothing entered".
    flowNote.setSymptoms({{flow, 0}});
    // The symptom named "Flow Notes" is shown as "Flow" or "spotting", and two spaces follow the
    // colon. The same note is used for both days, so the date passed in decides the wording, not
    // the note's own date.
    EXPECT_EQ(summary(&flowNote, 2018, 3, 11), "Symptoms:  Flow (light)");
    EXPECT_EQ(summary(&flowNote, 2018, 3, 20), "Symptoms:  spotting (light)");
}

// ---- Countdown ----------------------------------------------------------------------------------

TEST_F(DayTextsTest, CountdownTexts) {
    // Negative counts are days late and are shown without the sign. The singular is used for
    // exactly 1 and -1; zero takes the plural.
    const std::vector<std::pair<int, std::string>> daysLeft = {
        {-1, "1 Day Late"}, {-3, "3 Days Late"}, {0, "0 Days Left"}, {1, "1 Day Left"}, {12, "12 Days Left"}};
    for (const auto& [days, text] : daysLeft) EXPECT_EQ(MNDataHelper::daysLeftStringFor(days), text) << days;

    EXPECT_EQ(MNDataHelper::daysLeftToBabyStringFor(1), "1 Day to Baby");
    EXPECT_EQ(MNDataHelper::daysLeftToBabyStringFor(0), "0 Days to Baby");
    EXPECT_EQ(MNDataHelper::daysLeftToBabyStringFor(100), "100 Days to Baby");
    // Past the due date the baby countdown switches to the plain "Days Late" wording.
    EXPECT_EQ(MNDataHelper::daysLeftToBabyStringFor(-2), "2 Days Late");
    // The argument counts from zero, so the first day of a period is passed as 0 and shown as 1.
    EXPECT_EQ(MNDataHelper::periodDayStringFor(0), "Period Day 1");

    // Looked up first, then filled.
    foundation::StringTable::set({{"%d Days Late", "%d Tage zu spät"}, {"Days to Baby", "Tage bis zum Baby"}});
    EXPECT_EQ(MNDataHelper::daysLeftStringFor(-4), "4 Tage zu spät");
    EXPECT_EQ(MNDataHelper::daysLeftToBabyStringFor(9), "9 Tage bis zum Baby");
}

TEST_F(DayTextsTest, CountdownModeFollowsPregnancy) {
    EXPECT_EQ(MNDataHelper::countdownDisplayMode(), 0);
    start(2017, 1, 1);
    // The one recorded start is older than the pregnancy, so there is nothing yet to count a next
    // period from, and the mode is 2.
    pregnancy(2017, 10, 1);
    EXPECT_EQ(MNDataHelper::countdownDisplayMode(), 2) << "no start since the pregnancy";
    // The pregnancy setting takes precedence over the state just checked. Once it is off again, a
    // start later than the pregnancy brings back the ordinary mode 0.
    defaults().setBool(PregnancyModeEnabledKey, true);
    EXPECT_EQ(MNDataHelper::countdownDisplayMode(), 1);
    defaults().setBool(PregnancyModeEnabledKey, false);
    start(2018, 3, 1);
    EXPECT_EQ(MNDataHelper::countdownDisplayMode(), 0);
}

TEST_F(DayTextsTest, FertilityFlowerFromFiveDaysBeforeOvulationToTheDayAfter) {
    start(2018, 3, 20);
    const foundation::OptionalDate next = Period::nextPeriodDate(); // 14-day ovulation setting
    // With ovulation 14 days before the next period, 14 days left is ovulation day. Five days
    // before it is 14 + 5 = 19 and the day after is 14 - 1 = 13, so 13 to 19 show the flower. The
    // loop runs three days past each edge to catch a shifted bound.
    for (int days = 10; days <= 22; ++days) {
        EXPECT_EQ(MNDataHelper::shouldShowFertilityFlowerImageWhenDaysLeft(days, next), days >= 13 && days <= 19)
            << days;
    }
    // 15 days left lies inside the window, so the missing date alone causes the refusal. The same
    // count is used below to show that the fertility setting alone hides the flower.
    EXPECT_FALSE(MNDataHelper::shouldShowFertilityFlowerImageWhenDaysLeft(15, std::nullopt));
    EXPECT_FALSE(MNDataHelper::shouldShowFertilityFlowerImageWhenDaysLeft(-1, next));
    defaults().setBool(FertilityModeKey, true);
    EXPECT_FALSE(MNDataHelper::shouldShowFertilityFlowerImageWhenDaysLeft(15, next));

    EXPECT_EQ(MNDataHelper::fertilityFlowerImage(), ResourceDirectoryPath() + "/Skins/Nature Girl/ovulation@2x.png");
}

TEST_F(DayTextsTest, CountdownAreaGrowsOnlyForThePartnersCountdown) {
    const foundation::OptionalDate date = Day(2018, 4, 20);
    // The height and the subtitle go together: 64 with the subtitle hidden, 90 with it shown.
    EXPECT_EQ(MNDataHelper::daysLeftRegionHeightFor(5, date, false), 64);
    EXPECT_TRUE(MNDataHelper::daysLeftSubtitleHiddenFor(5, date, false));

    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    EXPECT_EQ(MNDataHelper::daysLeftRegionHeightFor(5, date, false), 64) << "no partner copy restored yet";
    defaults().setString(lastSharedDataRestoredNameKey, "copy");
    EXPECT_EQ(MNDataHelper::daysLeftRegionHeightFor(5, date, false), 90);
    EXPECT_FALSE(MNDataHelper::daysLeftSubtitleHiddenFor(5, date, false));
    // Zero days left still gets the taller area; the first late day does not. Each check from here
    // on changes one condition from the tall case, so a failure points to that condition.
    EXPECT_EQ(MNDataHelper::daysLeftRegionHeightFor(0, date, false), 90);
    EXPECT_EQ(MNDataHelper::daysLeftRegionHeightFor(-1, date, false), 64);
    EXPECT_EQ(MNDataHelper::daysLeftRegionHeightFor(5, std::nullopt, false), 64);
    EXPECT_EQ(MNDataHelper::daysLeftRegionHeightFor(5, date, true), 64);
    EXPECT_TRUE(MNDataHelper::daysLeftSubtitleHiddenFor(5, date, true));
}

// ---- Projection lines ---------------------------------------------------------------------------

TEST_F(DayTextsTest, ProjectionLinesInOwnAndPartnerWording) {
    const foundation::Date day = Day(2018, 4, 9);
    const DisplayTimeZone local = DisplayTimeZone::local();
    // A missing date is written as "none" instead of leaving the sentence unfinished. The last
    // argument switches between "is" and "was".
    EXPECT_EQ(MNDataHelper::projectedStartDateStringFor(std::nullopt, local, false), "projected start date is none");
    EXPECT_EQ(MNDataHelper::projectedStartDateStringFor(day, local, false), "projected start date is Apr 9");
    EXPECT_EQ(MNDataHelper::projectedStartDateStringFor(day, local, true), "projected start date was Apr 9");
    EXPECT_EQ(MNDataHelper::projectedPregnancyDueDateStringFor(day, false), "your due date is Apr 9");
    EXPECT_EQ(MNDataHelper::projectedPregnancyDueDateStringFor(day, true), "your due date was Apr 9");
    EXPECT_EQ(MNDataHelper::projectionAfterPregnancyString(),
              "Projection will resume after you enter your first period after pregnancy ended.");

    usePartnerWording();
    // The default text is the same sentence that a missing date gives, in the partner's wording.
    EXPECT_EQ(MNDataHelper::defaultProjectedStartDateString(), "your partner's projected period start date is none");
    EXPECT_EQ(MNDataHelper::projectedStartDateStringFor(day, local, false),
              "your partner's projected period start date is Apr 9");
    EXPECT_EQ(MNDataHelper::projectedStartDateStringFor(day, local, true),
              "your partner's projected period start date was Apr 9");
    EXPECT_EQ(MNDataHelper::projectedPregnancyDueDateStringFor(day, false), "your partner's due date is Apr 9");
    EXPECT_EQ(MNDataHelper::projectedPregnancyDueDateStringFor(day, true), "your partner's due date was Apr 9");
    EXPECT_EQ(MNDataHelper::projectionAfterPregnancyString(),
              "Your partner's period projection will resume after she enters her first post-pregnancy period.");
}

// The home screen passes the local zone: a projected day after a change to summer time shows as
// that day. A fixed offset of the winter shows the day before.
TEST_F(DayTextsTest, ProjectionLineShowsThePredictedDayInTheGivenZone) {
    // The zone is set before the period is recorded, so that the start and the prediction are both
    // worked out in Berlin time.
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    start(2021, 3, 1);
    const foundation::OptionalDate next = Period::nextPeriodDate();
    // Stops the test if the prediction itself is off, since the two texts below would then say
    // nothing about zones.
    ASSERT_EQ(periodtest::KeyOfDate(next), Key(2021, 3, 29));
    EXPECT_EQ(MNDataHelper::projectedStartDateStringFor(next, DisplayTimeZone::local(), false),
              "projected start date is Mar 29");
    // Berlin went to summer time on March 28, 2021. Midnight on March 29 there is 22:00 UTC on
    // March 28, and adding the fixed winter offset of 3600 seconds gives 23:00, still March 28.
    EXPECT_EQ(MNDataHelper::projectedStartDateStringFor(next, DisplayTimeZone::withSecondsFromGMT(3600), false),
              "projected start date is Mar 28");
}

// ---- Lifestyle rows and sources -----------------------------------------------------------------

TEST_F(DayTextsTest, FertilityRowJoinsOvulationMucusAndCervix) {
    struct Row {
        bool ovulated;
        int cm, position, texture, opening;
        const char* text;
    };
    // Zero mucus adds nothing. If any of the three cervix values is set, all three are written and
    // the unset ones read "None". Without "Ovulated" in front, the text keeps a leading space:
    // mucus 5 alone gives " Egg White". The fifth row reads 4 as Watery, position 1 as Low,
    // texture 3 as Soft and opening 2 as Med.
    const Row rows[] = {
        {false, 0, 0, 0, 0, ""},
        {true, 0, 0, 0, 0, "Ovulated"},
        {true, 1, 0, 0, 0, "Ovulated, Dry"},
        {false, 5, 0, 0, 0, " Egg White"},
        {true, 4, 1, 3, 2, "Ovulated, Watery, Low, Soft, Med"},
        {false, 0, 3, 0, 0, " High, None, None"},
        {true, 0, 0, 1, 0, "Ovulated, None, Firm, None"},
    };
    for (const Row& row : rows) {
        // A fresh note for each row keeps values from one row out of the next.
        MNNote2 note;
        note.setCm(row.cm);
        note.setCoPosition(row.position);
        note.setCoTexture(row.texture);
        note.setCoOpening(row.opening);
        EXPECT_EQ(MNDataHelper::fertilityRowDescriptionForNote(note, row.ovulated), row.text)
            << row.ovulated << " " << row.cm << row.position << row.texture << row.opening;
    }
}

TEST_F(DayTextsTest, ExercisesRowJoinsTheNamesItFinds) {
    EXPECT_EQ(MNDataHelper::exercisesRowDescriptionForExercises({}), "");
    auto workout = [](std::uint64_t type) {
        MNExerciseNote entry;
        entry.setType(MNLifestyleSourceHealthKit);
        entry.setHkType(type);
        return entry;
    };
    // An activity whose name cannot be found is skipped. It is placed between two known workouts
    // so that an empty name or a doubled separator would show up in the joined text.
    MNExerciseNote unknownActivity;
    unknownActivity.setType(MNLifestyleSourceFitbit);
    unknownActivity.setFbActID("no-such-activity");
    EXPECT_EQ(MNDataHelper::exercisesRowDescriptionForExercises({workout(37), unknownActivity, workout(46)}),
              HealthKitWorkoutTypeName(37) + ", " + HealthKitWorkoutTypeName(46));
}

TEST_F(DayTextsTest, OutsideSourcesListTheImportsThatAreOn) {
    EXPECT_EQ(ExerciseOtherSourcesText(), "");
    EXPECT_EQ(StepsOtherSourcesText(), "");

    // Exercise and steps get both imports, nutrition and sleep one each. This shows that each list
    // follows its own switches, and that the Health App comes before Fitbit when both are on.
    defaults().setBool(MNHealthKitIntegrationService::EnabledExerciseImportKey, true);
    defaults().setBool(MNFitbitService::EnabledExerciseImportKey, true);
    defaults().setBool(MNFitbitService::EnabledNutritionImportKey, true);
    defaults().setBool(MNHealthKitIntegrationService::EnabledSleepImportKey, true);
    defaults().setBool(MNHealthKitIntegrationService::EnabledStepsImportKey, true);
    defaults().setBool(MNFitbitService::EnabledStepImportKey, true);

    EXPECT_EQ(ExerciseOtherSourcesText(), "Health App, Fitbit");
    EXPECT_EQ(NutritionOtherSourcesText(), "Fitbit");
    EXPECT_EQ(SleepOtherSourcesText(), "Health App");
    EXPECT_EQ(StepsOtherSourcesText(), "Health App, Fitbit");
}

TEST_F(DayTextsTest, NoAccountAlertOnlyWithoutBackupsOrAnyAccount) {
    // Before any status is known it is 7: no alert.
    defaults().removeObjectForKey(lastAccountStatusKey);
    EXPECT_EQ(MNAccountService::sharedService().lastAccountStatus(), MNAccountStatusNotStarted);
    EXPECT_FALSE(MNDataHelper::shouldShowNoAccountAlert());

    MNAccountService::sharedService().setLastAccountStatus(MNAccountStatusLoggedOut);
    EXPECT_EQ(defaults().integerForKey(lastAccountStatusKey), 0);
    EXPECT_TRUE(MNDataHelper::shouldShowNoAccountAlert()) << "backupScheduleKey is 2 by default";
    // Still logged out, so the changed schedule alone silences the alert. It is put back to 2
    // before the last check, which leaves the active account as the one reason for no alert there.
    defaults().setInteger(backupScheduleKey, 1);
    EXPECT_FALSE(MNDataHelper::shouldShowNoAccountAlert());
    defaults().setInteger(backupScheduleKey, 2);
    MNAccountService::sharedService().setLastAccountStatus(MNAccountStatusActive);
    EXPECT_FALSE(MNDataHelper::shouldShowNoAccountAlert());
}

} // namespace
