// Lifestyle list editing, day totals, statistics over all notes and the TTC export.

#include <set>

#include "platform/foundation/Clock.h"
#include "tests/model/NoteTestFixture.h"
#include "tests/support/DayNotes.h"

using notetest::NoteTest;
using testsupport::LocalDate;

namespace {

MNExercise standardExercise(std::int64_t stdID) {
    MNExercise exercise;
    exercise.setType(0);
    exercise.setStdID(stdID);
    return exercise;
}

MNExercise trackerExercise(const std::string& activityID) {
    MNExercise exercise;
    exercise.setType(3);
    exercise.setFbActID(activityID);
    return exercise;
}

std::string stepsText(std::int64_t count, float distance = 0) {
    return R"({"step_infos":[{"count":)" + std::to_string(count) + R"(,"distance":)" + std::to_string(distance) +
           R"(,"type":3}]})";
}

} // namespace

// Burned calories are totalled in whole numbers and distances to one decimal, while consumed
// calories stay unrounded: 10.5 + 20.4 = 30.9.
TEST_F(NoteTest, DayTotals) {
    MNNote2 note;
    note.addExercise(standardExercise(1), 10, 10.5f, std::nullopt, 0);
    note.addExercise(standardExercise(2), 20, 20.4f, std::nullopt, 1);
    note.addNutritionWithType(1, 10.5f);
    note.addNutritionWithType(2, 20.4f);
    note.addStepWithType(2, 4000, 1.25f);
    note.addStepWithType(3, 6000, 2.04f);
    // Runs from 23:00 to 06:00 of the next day, 7 hours by the clock. The next entry spans an hour
    // but brings a duration of its own, 1800 seconds, which counts instead, so the total is 25200
    // + 1800 = 27000.
    note.addSleepType(1, 20180401, 230000, 20180402, 60000, std::nullopt, 0);
    note.addSleepType(3, 20180402, 130000, 20180402, 140000, "s1", 1800);
    EXPECT_FLOAT_EQ(note.totalCaloriesBurned(), 31);   // 11 + 20
    EXPECT_FLOAT_EQ(note.totalCaloriesConsumed(), 30.9f);
    EXPECT_FLOAT_EQ(note.totalDistance(), 3.3f);       // 1.3 + 2.0
    EXPECT_EQ(note.totalSteps(), 10000);
    EXPECT_DOUBLE_EQ(note.totalSleepDuration(), 7 * 3600 + 1800);
    MNNote2 empty;
    EXPECT_EQ(empty.totalCaloriesBurned(), 0.0f);
    EXPECT_EQ(empty.totalSteps(), 0);
}

TEST_F(NoteTest, LifestyleListEditing) {
    MNNote2 note;
    note.editOrAddIfNoneExistsStepWithType(3, 5000, 2.5f);
    note.editOrAddIfNoneExistsStepWithType(3, 7000, std::nullopt); // count only: distance kept
    note.editOrAddIfNoneExistsStepWithType(2, std::nullopt, 1.5f); // new entry with count 0
    ASSERT_EQ(note.steps().size(), 2u);
    EXPECT_EQ(note.steps()[0].count(), 7000);
    EXPECT_FLOAT_EQ(note.steps()[0].distance(), 2.5f);
    EXPECT_EQ(note.steps()[1].count(), 0);
    EXPECT_FLOAT_EQ(note.steps()[1].distance(), 1.5f);

    // A tracker entry is found again by its log id. The second call with "log-1" overwrites the
    // first, 30 minutes becoming 35, whereas the two calls without an id add an entry each, which
    // makes three.
    note.editOrAddIfNoneExistsExercise(trackerExercise("9"), 30, 200, "log-1");
    note.editOrAddIfNoneExistsExercise(trackerExercise("9"), 35, 250, "log-1");
    note.editOrAddIfNoneExistsExercise(trackerExercise("9"), 10, 50, std::nullopt); // never matches
    note.editOrAddIfNoneExistsExercise(trackerExercise("9"), 10, 50, std::nullopt);
    ASSERT_EQ(note.exercises().size(), 3u);
    EXPECT_FLOAT_EQ(note.exercises()[0].minutes(), 35);
    EXPECT_EQ(note.exercises()[0].computationMode(), 0u);
    note.updateExerciseNoteAtIndex(2, 12, 60);
    EXPECT_FLOAT_EQ(note.exercises()[2].calories(), 60);
    // Removal shifts the later entries down: the one just updated at index 2 is now at 1. Indexes
    // taken before a removal must not be used after it.
    note.removeExerciseNoteAtIndex(1);
    note.removeExerciseNoteAtIndex(7); // out of range: nothing
    EXPECT_EQ(note.exercises().size(), 2u);
    // An exercise of a source without a stored form adds nothing.
    MNExercise manual;
    manual.setType(1);
    note.addExercise(manual, 10, 10, std::nullopt, 0);
    EXPECT_EQ(note.exercises().size(), 2u);

    // Nutrition is matched by type, and the new value replaces the old one: type 3 ends at 1900,
    // not at 3700.
    note.editOrAddIfNoneExistsNutritionWithType(3, 1800);
    note.editOrAddIfNoneExistsNutritionWithType(3, 1900);
    note.addNutritionWithType(1, 300);
    note.updateNutritionNoteAtIndex(1, 350);
    ASSERT_EQ(note.nutritions().size(), 2u);
    EXPECT_FLOAT_EQ(note.nutritions()[0].calories(), 1900);
    EXPECT_FLOAT_EQ(note.nutritions()[1].calories(), 350);
    note.removeNutritionNoteAtIndex(0);
    EXPECT_EQ(note.nutritions().size(), 1u);

    note.editOrAddIfNoneExistsSleepWithType(3, 20180401, 220000, 20180402, 60000, "s-1", 27000);
    note.editOrAddIfNoneExistsSleepWithType(3, 20180401, 230000, 20180402, 70000, "s-1", 26000);
    note.editOrAddIfNoneExistsSleepWithType(1, 20180402, 140000, 20180402, 150000, std::nullopt, 0);
    ASSERT_EQ(note.sleeps().size(), 2u);
    EXPECT_EQ(note.sleeps()[0].startHHMMSS(), 230000);
    EXPECT_EQ(note.sleeps()[0].fbDuration(), 26000);
    // 13:30 to 15:00 is 90 minutes, or 5400 seconds. The entry was added with a duration of 0, so
    // the clock times decide.
    note.updateSleepNoteAtIndex(1, 20180402, 133000, 20180402, 150000);
    EXPECT_DOUBLE_EQ(note.sleeps()[1].duration(), 5400);
    note.removeSleepNoteAtIndex(0);
    EXPECT_EQ(note.sleeps().size(), 1u);

    note.setWaterAmount(32);
    EXPECT_EQ(note.waterAmount(), 32);
    note.setWaterAmount(0);
    EXPECT_TRUE(note.waters().empty());
    EXPECT_EQ(note.waterAmount(), 0);
}

// The sum is divided by the number of days from the first day up to, but not including, the last;
// days without a note count too. 3 to 10 April is 7 days, and 10000 / 7 is 1428.57, rounded to
// 1429.
TEST_F(NoteTest, AverageSteps) {
    insertRow(20180403, "", "", "", stepsText(10000));
    insertRow(20180410, "", "", "", stepsText(5000)); // the end day is outside the range
    EXPECT_FLOAT_EQ(MNNote2::averageStepsFromYYYYMMDD(20180403, 20180410), 1429);
    // A range from a day to itself has no days, and the answer is 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(MNNote2::averageStepsFromYYYYMMDD(20180403, 20180403), 0);
    EXPECT_FLOAT_EQ(MNNote2::averageStepsFromYYYYMMDD(20180403, 20180404), 10000);
    {
        // Whole days, even across the change of the clocks.
        testsupport::ScopedTimeZone zone("Europe/London");
        // The clocks go forward on 25 March, so these 21 days last 503 hours. Dividing elapsed
        // hours by 24 and cutting off would give 20 days and an average of 500.
        EXPECT_FLOAT_EQ(MNNote2::averageStepsFromYYYYMMDD(20180320, 20180410), 476); // 10000 / 21
    }
}

TEST_F(NoteTest, MinimumAndMaximum) {
    // Step totals 0, 5000, 0 and 3000 in table order; an unreadable text counts as no steps.
    insertRow(20180401, "", "", "", stepsText(0), 150);
    insertRow(20180402, "", "", "", stepsText(5000), 0, 36.5);
    insertRow(20180403, "", "", "", "{broken", 148.5);
    insertRow(20180404, "", "", "", stepsText(3000), 152, 36.9);
    auto steps = MNNote2::minMaxTotalStepValues();
    // Days with a total of 0 are left out of the minimum, or it would be 0 here and not 3000.
    EXPECT_DOUBLE_EQ(steps["minimumTotalSteps"], 3000);
    EXPECT_DOUBLE_EQ(steps["maximumTotalSteps"], 5000);
    auto weights = MNNote2::minMaxWeightValues();
    EXPECT_DOUBLE_EQ(weights["minimumWeight"], 148.5);
    EXPECT_DOUBLE_EQ(weights["maximumWeight"], 152);
    auto temps = MNNote2::minMaxTempValues();
    EXPECT_DOUBLE_EQ(temps["minimumTemp"], 36.5);
    EXPECT_DOUBLE_EQ(temps["maximumTemp"], 36.9);

    EXPECT_TRUE(MNNote2::removeAll());
    EXPECT_EQ(MNNote2::minMaxTotalStepValues(),
              (std::map<std::string, double>{{"minimumTotalSteps", 0}, {"maximumTotalSteps", 0}}));
    EXPECT_EQ(MNNote2::minMaxWeightValues(),
              (std::map<std::string, double>{{"minimumWeight", 0}, {"maximumWeight", 0}}));
}

// The charts' ranges: readings above 0 only, as stored (a store may hold Celsius and Fahrenheit
// temperatures side by side), whatever the order of the rows.
TEST_F(NoteTest, LowestAndHighestReadings) {
    struct Case {
        const char* what;
        // Holds a number, a null or a text, because an SQLite column can. There a text ranks above
        // every number, so an empty text passes a plain "> 0" test and would win a plain MAX.
        std::vector<std::pair<SqlValue, SqlValue>> readings; // weight, temperature
        double minWeight, maxWeight, minTemp, maxTemp;
    };
    const Case cases[] = {
        {"no notes", {}, 0, 0, 0, 0},
        {"no readings", {{0.0, 0.0}, {nullptr, nullptr}, {-2.5, -1.0}}, 0, 0, 0, 0},
        {"one reading", {{0.0, 36.6}, {151.25, 0.0}}, 151.25, 151.25, 36.6, 36.6},
        {"both units", {{150.0, 98.6}, {0.0, 36.4}, {149.0, 97.1}, {0.0, 37.05}}, 149, 150, 36.4, 98.6},
        {"a lowest reading before an empty text",
         {{148.5, 36.5}, {"", ""}, {150.0, 36.9}, {"", ""}, {152.0, 36.7}}, 148.5, 152, 36.5, 36.9},
        {"an empty text last", {{150.0, 36.9}, {148.5, 36.5}, {"", ""}}, 148.5, 150, 36.5, 36.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(MNNote2::removeAll());
        DayKey day = 20180401;
        for (const auto& [weight, temp] : c.readings) {
            ASSERT_TRUE(db->executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, weight, temp) values (?, ?, ?)",
                                          {day++, weight, temp}));
        }
        EXPECT_EQ(MNNote2::minMaxWeightValues(),
                  (std::map<std::string, double>{{"minimumWeight", c.minWeight}, {"maximumWeight", c.maxWeight}}));
        EXPECT_EQ(MNNote2::minMaxTempValues(),
                  (std::map<std::string, double>{{"minimumTemp", c.minTemp}, {"maximumTemp", c.maxTemp}}));
    }
}

TEST_F(NoteTest, MostUsedSymptomsAndMoods) {
    // Counts: 3 three times, 7 and 2 twice (a tie: "Bloating" before "Nausea"), 1 and 6 once
    // ("Acne" before "Backache").
    insertRow(20180301, "3:1,7:0", "2,1");
    insertRow(20180302, "3:2,2:1,1:0", "1,2");
    // "2:x" splits into two parts and counts for 2 although its intensity is no number, while
    // "6:1:2" splits into three and counts for nothing. That leaves 6 with the single count from
    // the next row.
    insertRow(20180303, "3:0,7:1,2:x,6:1:2", "3");
    insertRow(20180304, "6:1", "4,3");
    insertRow(20180201, "9:1,9:1,9:1,9:1", "4"); // before the day: not counted
    EXPECT_EQ(MNNote2::mostUsedSymptomIdsFromYYYYMMDD(20180301, 3), (std::vector<std::string>{"3", "2", "7"}));
    EXPECT_EQ(MNNote2::mostUsedSymptomIdsFromYYYYMMDD(20180301, 10),
              (std::vector<std::string>{"3", "2", "7", "1", "6"}));
    // Moods 1, 2 and 3 tie: by name without regard to case ("Angry", "Happy", "sad").
    EXPECT_EQ(MNNote2::mostUsedMoodIdsFromYYYYMMDD(20180301, 10), (std::vector<std::string>{"3", "1", "2", "4"}));
    // The limit cuts after the ranking, here in the middle of the tie: mood 2 has as many uses as
    // 1 and 3 but comes last by name.
    EXPECT_EQ(MNNote2::mostUsedMoodIdsFromYYYYMMDD(20180301, 2), (std::vector<std::string>{"3", "1"}));
    std::vector<std::string> all = MNNote2::mostUsedSymptomIds();
    // Without a first day the February note counts as well. Its four pieces for 9 count one by
    // one, though they stand in one note, and 4 beats the 3 of symptom 3.
    EXPECT_EQ(all.front(), "9");
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), (std::set<std::string>{"1", "2", "3", "6", "7", "9"}));
}

TEST_F(NoteTest, MostUsedSymptomsOfAllNotesByTheirTexts) {
    struct Case {
        const char* name;
        std::vector<const char*> texts; // the symptoms column of one note each
        std::vector<std::string> ranked;
    };
    // Ranking over all notes breaks ties by the id's text, so "10" comes before "2"; the ranking
    // from a given day goes by name. Ids are not looked up: "x:1" reads as 0 and is ranked, behind
    // the four spellings that read as 8.
    const Case cases[] = {
        {"counts, highest first", {"3:1,7:0", "3:2,2:1", "3:0,7:1"}, {"3", "7", "2"}},
        {"a tie goes by the id's text", {"9:1,10:1,2:1"}, {"10", "2", "9"}},
        {"a piece with no colon or two counts nothing", {"4", "5:1:2,6:0", "4:"}, {"4", "6"}},
        {"the id is the number the text starts with", {" 8:1", "08:2,8x:0", "x:1", "+8:1"}, {"8", "0"}},
        {"empty pieces and empty or missing texts", {",,3:1,", "", nullptr}, {"3"}},
        {"nothing recorded", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MNNote2::removeAll());
        DayKey day = 20180301;
        for (const char* text : c.texts)
            ASSERT_TRUE(db->executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, symptoms) values (?, ?)", {day++, text}));
        EXPECT_EQ(MNNote2::mostUsedSymptomIds(), c.ranked);
    }
}

TEST_F(NoteTest, MostUsedSymptomsAndMoodsReadOnlyTheirOwnColumns) {
    insertRow(20180301, "3:1,7:0", "2,1");
    insertRow(20180302, "3:2,2:1", "1");
    insertRow(20180201, "9:1,9:1,9:1", "4");
    // Every other column of the notes fails when read: a reader that loads whole notes gets nothing.
    ASSERT_TRUE(db->executeUpdate("ALTER TABLE ptnotes2 RENAME TO notes_kept"));
    // json() raises an error on a text that is no JSON, and '{' put before a stored number makes
    // one, as in "{1". SQLite works the expression out only when the column is asked for, so the
    // three plain columns can still be read.
    std::string columns = "yyyymmdd, symptoms, moods";
    for (const char* other : {"pk", "intimate", "remark", "weight", "temp", "cm", "co_position", "co_texture",
                              "co_opening", "pill", "pills", "other_data"})
        columns += std::string(", json('{' || ") + other + ") AS " + other;
    ASSERT_TRUE(db->executeUpdate("CREATE VIEW ptnotes2 AS SELECT " + columns + " FROM notes_kept"));
    // Proves that the trap works: reading all columns must fail on the first row, or the checks
    // below would pass for a reader of whole notes too.
    ResultSet whole = db->executeQuery("SELECT * FROM ptnotes2");
    ASSERT_FALSE(whole.next());
    whole.close();

    EXPECT_EQ(MNNote2::mostUsedSymptomIds(), (std::vector<std::string>{"9", "3", "2", "7"}));
    EXPECT_EQ(MNNote2::mostUsedSymptomIdsFromYYYYMMDD(20180301, 2), (std::vector<std::string>{"3", "2"}));
    EXPECT_EQ(MNNote2::mostUsedMoodIdsFromYYYYMMDD(20180301, 5), (std::vector<std::string>{"1", "2"}));

    ASSERT_TRUE(db->executeUpdate("DROP VIEW ptnotes2"));
    ASSERT_TRUE(db->executeUpdate("ALTER TABLE notes_kept RENAME TO ptnotes2"));
}

TEST_F(NoteTest, RecentExercises) {
    // Fixes today as 30 April, from which the 30 days are counted back. The limit day itself, 31
    // March, is still inside the range.
    foundation::Clock::setWall(LocalDate(2018, 4, 30, 9, 0));
    auto store = [](DayKey day, std::vector<std::int64_t> stdIDs) {
        MNNote2 note;
        note.setYyyymmdd(day);
        for (std::int64_t id : stdIDs) note.addExercise(standardExercise(id), 10, 50, std::nullopt, 0);
        note.addExercise(trackerExercise("5"), 10, 10, "l", 0);
        ASSERT_TRUE(note.save());
    };
    store(20180329, {99});   // 32 days back
    store(20180331, {1, 2}); // exactly 30 days back
    store(20180420, {2, 3});
    std::vector<std::int64_t> ids;
    for (const MNExerciseNote& entry : MNNote2::recentExercises()) ids.push_back(entry.stdID());
    // The newest note comes first and its entries keep their order, giving 2 and 3; then 31 March
    // adds 1, its 2 being listed already. The tracker exercise stored in the same notes is left
    // out.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3, 1}));
}

TEST_F(NoteTest, TTCExport) {
    MNNote2 note = testsupport::dayNote(20180402, [](MNNote2& n) {
        n.setRemark("r");
        n.setWeight(150.2f);
        n.setTemperature(36.55f);
        n.addSymptom(symptom(3), 1);
        n.addMood(mood(2));
        n.addPill(pill(1));
        n.setCm(4);
        n.setTtcOpk(2);
        n.setTempDisregarded(1);
        n.addStepWithType(3, 4200, 1);
    });
    ASSERT_TRUE(note.save());
    insertRow(20180401, "", "", "", "", 120);
    insertRow(20180405, "", "", "", "", 121);

    nlohmann::json records = MNNote2::allDataForTTCJSBetweenYYYYMMDD(20180401, 20180405, {});
    // The last day is outside the range, so 5 April is missing. The order is by day: 1 April comes
    // first although its row was inserted after that of 2 April.
    ASSERT_EQ(records.size(), 2u);
    const nlohmann::json& record = records[1];
    EXPECT_EQ(record.size(), 27u);
    EXPECT_EQ(record["id"], note.primaryKey());
    EXPECT_EQ(record["yyyymmdd"], 20180402);
    EXPECT_EQ(record["remark"], "r");
    // 150.2f turned straight into a double would print as 150.1999969 and more digits, so the
    // export has to give the short decimal form. Comparing the dumped text catches the difference.
    EXPECT_EQ(record["weight"].dump(), "150.2");
    EXPECT_EQ(record["temp"].dump(), "36.55");
    EXPECT_EQ(record["symptoms"], "3:1");
    EXPECT_EQ(record["moods"], "2");
    EXPECT_EQ(record["pills"], "1");
    EXPECT_EQ(record["cm"], 4);
    EXPECT_EQ(record["ttc_opk"], 2);
    EXPECT_EQ(record["temp_disregarded"], 1);
    EXPECT_EQ(record["total_steps"], 4200);
    EXPECT_EQ(records[0]["remark"], "");

    // A last day of 0 sets no upper limit, so 5 April is in this time. The listed keys are left
    // out of the records, 27 - 5 = 22, and not written as empty.
    nlohmann::json lean = MNNote2::allDataForTTCJSBetweenYYYYMMDD(20180402, 0, {"remark", "symptoms", "moods", "pills",
                                                                                "weight"});
    ASSERT_EQ(lean.size(), 2u);
    EXPECT_EQ(lean[0].size(), 22u);
    EXPECT_FALSE(lean[0].contains("weight"));
    EXPECT_TRUE(MNNote2::allDataForTTCJSBetweenYYYYMMDD(20190101, 0, {}).empty());
}
