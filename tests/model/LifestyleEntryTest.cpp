// The lifestyle entries of a day note and their dictionary forms.

#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/Database.h"
#include "model/MNExercise.h"
#include "model/MNExerciseNote.h"
#include "model/MNNutritionNote.h"
#include "model/MNSleepNote.h"
#include "model/MNStepNote.h"
#include "platform/foundation/Folders.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Gathers just the key names, so a test can pin down which keys a dictionary form has without also
// fixing their values.
std::set<std::string> keysOf(const nlohmann::json& dict) {
    std::set<std::string> keys;
    for (const auto& [key, value] : dict.items()) keys.insert(key);
    return keys;
}

class LifestyleEntryTest : public testsupport::AppTest {
protected:
    // Runs after each test of this fixture, even one that an ASSERT ended early. The tests hand
    // MNExercise its catalogue databases through static calls, so that state belongs to the class
    // and not to one test.
    ~LifestyleEntryTest() override { MNExercise::resetClassState(); }

    // Fills in the ids of three sources at once, whatever the type. The note made from it then has
    // to pick by type: 25 for type 0, 37 for type 2, "90009" for type 3.
    static MNExercise exerciseOfType(std::uint64_t type) {
        MNExercise exercise;
        exercise.setType(type);
        exercise.setStdID(25);
        exercise.setHkType(37);
        exercise.setFbActID("90009");
        return exercise;
    }
};

} // namespace

// Passes more than each source needs and checks what is dropped. The type alone decides which id
// keys are kept, and type 1 is refused outright.
TEST_F(LifestyleEntryTest, ExerciseDictionaryHoldsOnlyTheKeysOfItsSource) {
    std::optional<MNExerciseNote> standard = MNExerciseNote::initWithExercise(exerciseOfType(0), 30, 210, "x", 0);
    ASSERT_TRUE(standard);
    nlohmann::json dict = *standard->asDictionary();
    EXPECT_EQ(dict, nlohmann::json::parse(R"({"std_id":25,"compute_mode":0,"minutes":30,"calories":210,"type":0})"));
    EXPECT_FALSE(standard->fbLogID()); // the log id is kept for the fitness tracker only

    // Both the log id "log-1" and the mode 1 are given here, and neither survives for type 2: the
    // id is absent and the mode reads 0.
    std::optional<MNExerciseNote> health = MNExerciseNote::initWithExercise(exerciseOfType(2), 45, 300, "log-1", 1);
    ASSERT_TRUE(health);
    EXPECT_EQ(keysOf(*health->asDictionary()), (std::set<std::string>{"hk_type", "minutes", "calories", "type"}));
    EXPECT_FALSE(health->fbLogID());
    EXPECT_EQ(health->computationMode(), 0u);

    // 99.5 has an exact float form, so the whole dictionary can be compared for equality without
    // rounding getting in the way.
    std::optional<MNExerciseNote> tracker = MNExerciseNote::initWithExercise(exerciseOfType(3), 20, 99.5f, "log-7", 1);
    ASSERT_TRUE(tracker);
    EXPECT_EQ(*tracker->asDictionary(),
              nlohmann::json::parse(R"({"fb_act_id":"90009","fb_log_id":"log-7","minutes":20,"calories":99.5,"type":3})"));

    // The result is an empty optional and not a note without ids, so callers have to test it
    // before use.
    EXPECT_FALSE(MNExerciseNote::initWithExercise(exerciseOfType(1), 20, 100, std::nullopt, 0));
}

// Reading and writing are not mirror images: a field foreign to the type is kept in memory but is
// not written back, so a round trip can lose keys.
TEST_F(LifestyleEntryTest, ReadingTakesEveryKnownKeyAndWritingOnlyTheSourcesKeys) {
    // The std_id does not belong to type 2, yet it can be read from the entry below; only
    // asDictionary leaves it out.
    MNExerciseNote entry = MNExerciseNote::initWithDictionary(
        nlohmann::json::parse(R"({"type":2,"hk_type":37,"minutes":45,"calories":300,"std_id":9})"));
    EXPECT_EQ(entry.stdID(), 9);
    EXPECT_EQ(entry.hkType(), 37u);
    nlohmann::json dict = *entry.asDictionary();
    EXPECT_FALSE(dict.contains("std_id"));
    EXPECT_EQ(dict["minutes"], 45);

    // Values of the wrong JSON kind are converted where they can be: the text "3" becomes type 3,
    // the number 1234 the text "1234", and "12.5" a float. A null leaves the log id absent, and
    // the unknown key "colour" does no harm.
    MNExerciseNote loose = MNExerciseNote::initWithDictionary(
        nlohmann::json::parse(R"({"type":"3","fb_log_id":null,"fb_act_id":1234,"colour":"red","minutes":"12.5"})"));
    EXPECT_EQ(loose.type(), 3u);
    EXPECT_FALSE(loose.fbLogID());
    EXPECT_EQ(loose.fbActID(), "1234");
    EXPECT_FLOAT_EQ(loose.minutes(), 12.5f);
    // A missing tracker id is left out rather than written as nothing.
    EXPECT_EQ(keysOf(*loose.asDictionary()), (std::set<std::string>{"fb_act_id", "minutes", "calories", "type"}));

    // Type 1 can be read from a dictionary although initWithExercise refuses it, but it has no
    // dictionary form of its own, so the optional is empty.
    MNExerciseNote manual = MNExerciseNote::initWithDictionary(nlohmann::json{{"type", 1}, {"minutes", 5}});
    EXPECT_FALSE(manual.asDictionary());
}

// The order of steps matters: names are asked for first without a standard catalogue and again
// once one is set.
TEST_F(LifestyleEntryTest, ExerciseNamesComeFromTheirCatalogues) {
    // Without a catalogue row the name falls back to "Unknown", while the exercise still carries
    // the id 404 it was looked up by.
    MNExerciseNote standard = MNExerciseNote::initWithDictionary(nlohmann::json{{"type", 0}, {"std_id", 404}});
    EXPECT_EQ(standard.name(), "Unknown");
    EXPECT_EQ(standard.exercise()->stdID(), 404);

    MNExerciseNote health = MNExerciseNote::initWithDictionary(nlohmann::json{{"type", 2}, {"hk_type", 37}});
    EXPECT_EQ(health.name(), "Running");

    DatabaseHandle db =
        Database::open(foundation::Folders::documents() / "main.sqlite", Database::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE fitbit_exercises ('pk' INTEGER PRIMARY KEY, 'act_id' TEXT, 'name' TEXT)"));
    ASSERT_TRUE(db->executeUpdate("INSERT INTO fitbit_exercises (name, act_id) values ('Spinning', '90009')"));
    // The tracker names below come from this table, matched on act_id, so the database has to be
    // handed over before they are asked for.
    MNExercise::useDatabaseForFitbit(db);
    MNExerciseNote tracker = MNExerciseNote::initWithDictionary(nlohmann::json{{"type", 3}, {"fb_act_id", "90009"}});
    EXPECT_EQ(tracker.name(), "Spinning");
    // An id that is not in the table gives no name at all, unlike the standard source with its
    // "Unknown".
    MNExerciseNote unknown = MNExerciseNote::initWithDictionary(nlohmann::json{{"type", 3}, {"fb_act_id", "1"}});
    EXPECT_FALSE(unknown.name());

    DatabaseHandle standardDb =
        Database::open(foundation::Folders::documents() / "standard.sqlite", Database::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(standardDb->executeUpdate("CREATE TABLE exercises ('pk' INTEGER PRIMARY KEY, 'std_id' INTEGER, "
                                          "'name' TEXT, 'met' FLOAT, 'kind' INTEGER, 'description' TEXT, "
                                          "'keywords' TEXT)"));
    ASSERT_TRUE(standardDb->executeUpdate(
        "INSERT INTO exercises (std_id, name, met, kind, description, keywords) values (404, 'Rowing', 7.0, 1, '', '')"));
    MNExercise::useDatabaseForStandard(standardDb);
    // The note was made before this database was set, and still finds "Rowing": the lookup happens
    // when the name is asked for, and the earlier "Unknown" is not kept.
    EXPECT_EQ(standard.name(), "Rowing");
    EXPECT_FLOAT_EQ(standard.exercise()->met(), 7.0f);
}

TEST_F(LifestyleEntryTest, SleepDurations) {
    // Days are yyyymmdd and times hhmmss as plain numbers, so 63000 is 06:30:00. From 23:30 to
    // 06:30 is 7 hours, or 25200 seconds. The log id and the 999 are dropped for type 1.
    MNSleepNote manual = MNSleepNote::initWithType(1, 20180401, 233000, 20180402, 63000, "log", 999);
    EXPECT_DOUBLE_EQ(manual.duration(), 25200);
    EXPECT_FALSE(manual.fbLogID());
    EXPECT_EQ(manual.fbDuration(), 0);

    // The night the clocks go forward is an hour shorter.
    MNSleepNote springForward = MNSleepNote::initWithType(2, 20180310, 233000, 20180311, 63000, std::nullopt, 0);
    // The clock faces are again 7 hours apart, but one of those hours is skipped, which leaves 6 *
    // 3600 = 21600. Subtracting the clock times alone would miss this.
    EXPECT_DOUBLE_EQ(springForward.duration(), 21600);

    MNSleepNote tracker = MNSleepNote::initWithDictionary(nlohmann::json::parse(
        R"({"type":3,"fb_log_id":"77","fb_duration":24000,"start_yyyymmdd":20180401,"start_hhmmss":220000,)"
        R"("end_yyyymmdd":20180402,"end_hhmmss":70000})"));
    // For type 3 the stored fb_duration wins over the span: 22:00 to 07:00 would be 32400 seconds.
    EXPECT_DOUBLE_EQ(tracker.duration(), 24000);
    EXPECT_EQ(keysOf(*tracker.asDictionary()),
              (std::set<std::string>{"fb_log_id", "fb_duration", "start_yyyymmdd", "start_hhmmss", "end_yyyymmdd",
                                     "end_hhmmss", "type"}));
    EXPECT_EQ(keysOf(*manual.asDictionary()),
              (std::set<std::string>{"start_yyyymmdd", "start_hhmmss", "end_yyyymmdd", "end_hhmmss", "type"}));
    // Types 0 and 4 lie just outside the range 1 to 3 and have no dictionary form.
    EXPECT_FALSE(MNSleepNote::initWithDictionary(nlohmann::json{{"type", 0}}).asDictionary());
    EXPECT_FALSE(MNSleepNote::initWithDictionary(nlohmann::json{{"type", 4}}).asDictionary());

    // Both sleeps start on the same day, so the time has to decide: 22:00 comes before 23:30.
    EXPECT_EQ(tracker.compareByStartDate(manual), -1);
    EXPECT_EQ(manual.compareByStartDate(tracker), 1);
    EXPECT_EQ(manual.compareByStartDate(manual), 0);
    // A start that is no day gives no duration rather than a wild one.
    EXPECT_DOUBLE_EQ(MNSleepNote::initWithType(1, 0, 0, 20180402, 63000, std::nullopt, 0).duration(), 0);
}

TEST_F(LifestyleEntryTest, StepAndNutritionDictionaries) {
    nlohmann::json stepDict = nlohmann::json::parse(R"({"count":8000,"distance":3.2,"type":3})");
    // JSON numbers are compared exactly, so 3.2 must come back as the same double. A float merely
    // widened to double would give 3.2000000477 and fail.
    EXPECT_EQ(*MNStepNote::initWithDictionary(stepDict).asDictionary(), stepDict);
    MNStepNote step = MNStepNote::initWithType(2, 1234, 0.5f);
    EXPECT_EQ(*step.asDictionary(), nlohmann::json::parse(R"({"count":1234,"distance":0.5,"type":2})"));

    // The calories arrive as text and leave as a number, and the unknown key holding null is
    // ignored.
    MNNutritionNote nutrition = MNNutritionNote::initWithDictionary(
        nlohmann::json::parse(R"({"calories":"1850.5","type":2,"unused":null})"));
    EXPECT_FLOAT_EQ(nutrition.calories(), 1850.5f);
    EXPECT_EQ(*nutrition.asDictionary(), nlohmann::json::parse(R"({"calories":1850.5,"type":2})"));
}
