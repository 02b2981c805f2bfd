// The exercise catalogue: look-ups, the weighted search, list imports and the activities of
// fitness-tracker imports.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "health/MNLifestyleService.h"
#include "model/MNExercise.h"
#include "platform/foundation/Folders.h"
#include "tests/support/TestEnvironment.h"

namespace {

using nlohmann::json;
using Ranking = std::vector<std::pair<std::string, int>>;

// Fixture with a six-row catalogue in a database file, installed as the database that MNExercise
// uses for all its standard look-ups. The rows spread their words over name, description and
// keywords so that a match in each column shows up as a different score.
class ExerciseCatalogueTest : public testsupport::AppTest {
protected:
    ExerciseCatalogueTest() {
        standard = Database::open(foundation::Folders::documents() / "standard.sqlite", Database::OpenMode::ReadWriteCreate);
        // The checks here are EXPECT and not ASSERT because ASSERT returns from the enclosing
        // function, which a constructor does not allow.
        EXPECT_TRUE(standard->executeUpdate(
            "CREATE TABLE exercises ('pk' INTEGER PRIMARY KEY, 'std_id' INTEGER, 'name' TEXT, 'met' FLOAT, "
            "'kind' INTEGER, 'description' TEXT, 'keywords' TEXT, 'exercise_category_id' INTEGER)"));
        // Keywords of "Rowing" are missing (NULL): no pattern matches them.
        const SqlArgs rows[] = {
            {1, "Running", 9.8, 1, "Easy run outdoors", "jog", 1},
            {2, "Fun run", 6.0, 1, "Charity event", "race", 1},
            {3, "Zumba", 6.0, 2, "Dance class", "party", 2},
            {4, "aerobics", 6.5, 2, "Dance class", "party", 2},
            {5, "Nordic walking", 4.8, 1, "Walking with poles", "trek", 1},
            {6, "Rowing", 7.0, 1, "Machine rowing", nullptr, 3},
        };
        // The inserts leave out pk, so SQLite numbers the rows 1 to 6 in this order and each pk
        // equals its std_id. The primaryKey() check in ListsAndLookUps relies on that.
        for (const SqlArgs& row : rows)
            EXPECT_TRUE(standard->executeUpdate("INSERT INTO exercises (std_id, name, met, kind, description, keywords, "
                                                "exercise_category_id) values (?, ?, ?, ?, ?, ?, ?)",
                                                row));
        MNExercise::useDatabaseForStandard(standard);
    }
    // The database is class-wide state, so it would outlive the test. This body runs before the
    // member `standard` is destroyed.
    ~ExerciseCatalogueTest() override { MNExercise::resetClassState(); }

    // Keeps the order of the exercises, so a comparison with the result checks the sorting as well
    // as the selection.
    static std::vector<std::string> names(const std::vector<MNExercise>& exercises) {
        std::vector<std::string> list;
        for (const MNExercise& e : exercises) list.push_back(e.name());
        return list;
    }
    // Reads the table directly, past MNExercise and the rows it keeps in memory, so the import
    // tests see what is really stored.
    std::vector<std::string> storedNames() {
        std::vector<std::string> list;
        ResultSet rs = standard->executeQuery("SELECT name FROM exercises ORDER BY std_id");
        while (rs.next()) list.push_back(rs.stringForColumnIndex(0));
        return list;
    }

    // The same connection that MNExercise was given; tests use it to add triggers and to read the
    // rows back.
    DatabaseHandle standard;
};

// The expected scores add up from 3 points for a word found in the name, 2 in the description and
// 1 in the keywords. "run" gives Running 3 + 2 = 5. "Run" is also how that name begins, which adds
// 3 for each of the two matching columns: 5 + 6 = 11. "Fun run" does not begin with it and stays
// at 3. For the empty term each row gets 3 + 2 + 1 = 6 without a bonus, and Rowing 5 because its
// keywords are NULL.
TEST_F(ExerciseCatalogueTest, WeightedSearch) {
    const struct {
        const char* term;
        Ranking expected;
    } cases[] = {
        // The prefix bonus counts once per column the first word occurs in, and only with case.
        {"Run", {{"Running", 11}, {"Fun run", 3}}},
        {"run", {{"Running", 5}, {"Fun run", 3}}},
        {"  Run\t", {{"Running", 11}, {"Fun run", 3}}},
        // Equal scores by name, upper case before lower case; a second word earns no bonus.
        {"dance trek", {{"Zumba", 2}, {"aerobics", 2}, {"Nordic walking", 1}}},
        {"party Running", {{"Running", 3}, {"Zumba", 1}, {"aerobics", 1}}},
        // "_" in a word is the pattern's any-character.
        {"r_n", {{"Running", 5}, {"Fun run", 3}}},
        // Two blanks: the empty word between them matches every column that holds a text.
        {"walk  run",
         {{"Nordic walking", 11}, {"Running", 11}, {"Fun run", 9}, {"Zumba", 6}, {"aerobics", 6}, {"Rowing", 5}}},
        {"", {{"Fun run", 6}, {"Nordic walking", 6}, {"Running", 6}, {"Zumba", 6}, {"aerobics", 6}, {"Rowing", 5}}},
        {"xyz", {}},
    };
    for (const auto& c : cases) {
        Ranking ranking;
        // Score and position are compared together, so a wrong weight shows even where the order
        // happens to come out right.
        for (const auto& entry : MNExercise::rankStandardExercisesMatchingTerm(c.term))
            ranking.emplace_back(entry.exercise.name(), entry.score);
        EXPECT_EQ(ranking, c.expected) << "term '" << c.term << "'";
        std::vector<std::string> expectedNames;
        for (const auto& [name, score] : c.expected) expectedNames.push_back(name);
        // The plain search has to give the same exercises in the same order as the ranking, just
        // without the scores.
        EXPECT_EQ(names(MNExercise::searchForStandardExercisesMatchingTerm(c.term)), expectedNames) << c.term;
    }
}

TEST_F(ExerciseCatalogueTest, ListsAndLookUps) {
    // The full list sorts without regard to case, so "aerobics" comes first. That differs from the
    // search, where equal scores put upper case ahead.
    EXPECT_EQ(names(MNExercise::allStandard()),
              (std::vector<std::string>{"aerobics", "Fun run", "Nordic walking", "Rowing", "Running", "Zumba"}));
    EXPECT_EQ(names(MNExercise::allStandardWithCategoryID(2)), (std::vector<std::string>{"aerobics", "Zumba"}));
    // A category without exercises gives an empty list, not an error.
    EXPECT_TRUE(MNExercise::allStandardWithCategoryID(9).empty());
    // Despite the method's name, the text has to match the beginning of the exercise name: "un"
    // finds nothing although two names contain it. Case is ignored, and the result keeps the order
    // of the rows, so Running (row 1) precedes Rowing (row 6). A "%" in the text acts as a
    // wildcard, which lets "%run" reach "Fun run".
    const struct {
        const char* text;
        std::vector<std::string> expected;
    } beginnings[] = {{"ru", {"Running"}}, {"R", {"Running", "Rowing"}}, {"un", {}}, {"%run", {"Running", "Fun run"}}};
    for (const auto& c : beginnings)
        EXPECT_EQ(names(MNExercise::standardExercisesWithNameContaining(c.text)), c.expected) << c.text;

    const MNExercise running = MNExercise::standardExerciseWithStdID(1);
    EXPECT_EQ(running.name(), "Running");
    EXPECT_EQ(running.primaryKey(), 1);
    EXPECT_FLOAT_EQ(running.met(), 9.8f);
    EXPECT_EQ(running.desc(), "Easy run outdoors");
    // The MET is written with six decimals, so 9.8 appears as 9.800000.
    EXPECT_EQ(running.description(), "Exercise {pk: 1, name: Running, met: 9.800000}");

    // An id that is not in the catalogue still gives a usable exercise. It carries the id that was
    // asked for and the name "Unknown", while key, MET and type stay 0, so callers can tell it
    // from a stored row by its primary key.
    const MNExercise unknown = MNExercise::standardExerciseWithStdID(99999);
    EXPECT_EQ(unknown.name(), "Unknown");
    EXPECT_EQ(unknown.stdID(), 99999);
    EXPECT_EQ(unknown.primaryKey(), 0);
    EXPECT_FLOAT_EQ(unknown.met(), 0);
    EXPECT_EQ(unknown.type(), 0u);
}

// Years of day notes name their entries from one read of the catalogue, not with a query each:
// a row changed behind the program's back shows only once the catalogue is imported or another
// database takes its place.
TEST_F(ExerciseCatalogueTest, LookUpsReadTheCatalogueOnceUntilItChanges) {
    // A second connection to the same file. Its updates bypass MNExercise, which therefore gets no
    // hint that its rows are out of date.
    DatabaseHandle behind = Database::open(foundation::Folders::documents() / "standard.sqlite", Database::OpenMode::ReadWrite);
    ASSERT_TRUE(behind);
    // ASSERT inside the lambda leaves just the lambda; the test itself goes on after a failed
    // update.
    auto renamedBehind = [&](const char* name) {
        ASSERT_TRUE(behind->executeUpdate("UPDATE exercises SET name=? WHERE std_id=1", {name}));
    };
    // Taken before the first look-up, because that look-up causes the one read counted below.
    // Comparing the difference keeps the check independent of earlier reads.
    const std::size_t reads = MNExercise::catalogueReads();
    EXPECT_EQ(MNExercise::standardExerciseWithStdID(1).name(), "Running");
    renamedBehind("Running fast");
    // Three hundred look-ups after the rename. The unknown id is among them because a miss must
    // not send the class back to the database either.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(MNExercise::standardExerciseWithStdID(1).name(), "Running");
        EXPECT_EQ(MNExercise::standardExerciseWithStdID(3).name(), "Zumba");
        EXPECT_EQ(MNExercise::standardExerciseWithStdID(99999).name(), "Unknown");
    }
    EXPECT_EQ(MNExercise::catalogueReads(), reads + 1);

    // An import is read afresh, and a refused one keeps what was read.
    EXPECT_FALSE(MNExercise::importStandardExercisesFromExerciseList(json::array()));
    // The table already says "Running fast" here, so the old name proves that the refused import
    // did not discard the rows in memory.
    EXPECT_EQ(MNExercise::standardExerciseWithStdID(1).name(), "Running");
    ASSERT_TRUE(MNExercise::importStandardExercisesFromExerciseList(
        json::array({{{"id", 1}, {"name", "Trail running"}, {"met", 9}}, {{"id", 2}, {"name", "Sprint"}, {"met", 12}}})));
    EXPECT_EQ(MNExercise::standardExerciseWithStdID(1).name(), "Trail running");
    // The import replaced the whole table, so id 3, which the new list lacks, is gone from memory
    // too.
    EXPECT_EQ(MNExercise::standardExerciseWithStdID(3).name(), "Unknown");

    // Another database in its place: its own rows.
    renamedBehind("Hill running");
    // It is the same file through another connection. Without dropping the rows in memory, the
    // answer would still be "Trail running".
    MNExercise::useDatabaseForStandard(behind);
    EXPECT_EQ(MNExercise::standardExerciseWithStdID(1).name(), "Hill running");
    MNExercise::resetClassState();
    EXPECT_EQ(MNExercise::standardExerciseWithStdID(1).name(), "Unknown") << "no catalogue";
}

TEST_F(ExerciseCatalogueTest, ListImportReplacesEverythingOrNothing) {
    const std::vector<std::string> before = storedNames();
    // Each list breaks one rule. Where a good item stands before the bad one, as in "an item that
    // is no object", an import that wrote items while checking them would leave a trace in the
    // table.
    const struct {
        const char* what;
        json list;
    } refused[] = {
        {"an empty list", json::array()},
        {"an object", {{"id", 1}, {"name", "Running"}, {"met", 9}}},
        {"not JSON", nullptr},
        {"an item that is no object", json::array({{{"id", 1}, {"name", "A"}, {"met", 1}}, "B"})},
        {"an item without id", json::array({{{"name", "A"}, {"met", 1}}})},
        {"an id that is text", json::array({{{"id", "7"}, {"name", "A"}, {"met", 1}}})},
        {"a fractional id", json::array({{{"id", 7.5}, {"name", "A"}, {"met", 1}}})},
        {"an empty name", json::array({{{"id", 7}, {"name", ""}, {"met", 1}}})},
        {"a name that is a number", json::array({{{"id", 7}, {"name", 3}, {"met", 1}}})},
        {"no MET", json::array({{{"id", 7}, {"name", "A"}}})},
        {"a MET that is text", json::array({{{"id", 7}, {"name", "A"}, {"met", "5"}}})},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(MNExercise::importStandardExercisesFromExerciseList(c.list)) << c.what;
        EXPECT_EQ(storedNames(), before) << c.what;
    }

    // A failing insert rolls the deletion back.
    ASSERT_TRUE(standard->executeUpdate("CREATE TRIGGER refuse BEFORE INSERT ON exercises WHEN NEW.std_id = 13 "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Item 12 goes in before 13 is refused. RAISE(ABORT) undoes just the failing statement and
    // leaves an open transaction open, so the import itself has to roll back both the deletion and
    // the row of item 12.
    EXPECT_FALSE(MNExercise::importStandardExercisesFromExerciseList(
        json::array({{{"id", 12}, {"name", "A"}, {"met", 1}}, {{"id", 13}, {"name", "B"}, {"met", 1}}})));
    EXPECT_EQ(storedNames(), before);

    // Kind, description and keywords may be missing; a whole number written as 8.0 is an id.
    ASSERT_TRUE(MNExercise::importStandardExercisesFromExerciseList(json::array(
        {{{"id", 8.0}, {"name", "Kayak polo"}, {"met", 5.5}},
         {{"id", 9}, {"name", "Curling"}, {"met", 4}, {"kind", 4}, {"description", "On ice"}, {"keywords", "stone"}}})));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Kayak polo", "Curling"}));
    // Fields missing from the item come back as 0 and as an empty text.
    const MNExercise kayak = MNExercise::standardExerciseWithStdID(8);
    EXPECT_FLOAT_EQ(kayak.met(), 5.5f);
    EXPECT_EQ(kayak.kind(), 0);
    EXPECT_EQ(kayak.desc(), "");
    const MNExercise curling = MNExercise::standardExerciseWithStdID(9);
    EXPECT_EQ(curling.kind(), 4);
    EXPECT_EQ(curling.keywords(), "stone");
    EXPECT_EQ(MNExercise::standardExerciseWithStdID(1).name(), "Unknown") << "the old rows are gone";
}

TEST_F(ExerciseCatalogueTest, FitnessTrackerActivitiesAreStoredByName) {
    DatabaseHandle main = Database::open(foundation::Folders::documents() / "main.sqlite", Database::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(main->executeUpdate("CREATE TABLE fitbit_exercises ('pk' INTEGER PRIMARY KEY, 'act_id' TEXT, 'name' TEXT)"));
    // This row takes pk 1, which is why the exercise saved below gets 2.
    ASSERT_TRUE(main->executeUpdate("INSERT INTO fitbit_exercises (name, act_id) values ('Spinning', '90009')"));
    MNExercise::useDatabaseForFitbit(main);

    EXPECT_FALSE(MNExercise::fitbitExerciseWithActivityID("x"));

    MNExercise walk;
    walk.setType(3);
    walk.setName("Walk");
    walk.setFbActID("90013");
    // The first save inserts the row and writes the new key back into the object.
    ASSERT_TRUE(walk.saveFitbit());
    EXPECT_EQ(walk.primaryKey(), 2);
    walk.setName("Outdoor walk");
    // Saving the same object again changes its row instead of adding one: the count below stays at
    // two, the row inserted at the start and this one.
    ASSERT_TRUE(walk.saveFitbit());

    const auto stored = MNExercise::fitbitExerciseWithActivityID("90013");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->primaryKey(), 2);
    EXPECT_EQ(stored->name(), "Outdoor walk");
    // The table has no column for the type, so the 3 is set by the look-up and not read from the
    // row.
    EXPECT_EQ(stored->type(), 3u);
    EXPECT_EQ(MNExercise::fitbitExerciseWithActivityID("90009")->name(), "Spinning");
    ResultSet rs = main->executeQuery("SELECT count(*) FROM fitbit_exercises");
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.longForColumnIndex(0), 2);

    // Without a database a save reports failure through its result.
    MNExercise::useDatabaseForFitbit(nullptr);
    EXPECT_FALSE(walk.saveFitbit());
}

// The shipped list and the shipped catalogue database hold the same exercises, so an
// installation's rows do not change when the list is first imported.
TEST(ShippedExerciseList, MatchesTheShippedCatalogue) {
    const auto resources = foundation::Folders::defaultResources();
    const auto text = foundation::readFile(resources / "exercises_list" / "exercises_list.json");
    ASSERT_TRUE(text);
    const json list = json::parse(*text);
    // Checked before the list is walked below, where id, name and MET are read without a test for
    // their presence.
    ASSERT_TRUE(MNExercise::isUsableExerciseList(list));
    const auto info = foundation::readFile(resources / "exercises_list" / "exercises_list_info.json");
    ASSERT_TRUE(info);
    EXPECT_TRUE(json::parse(*info)["version"].is_number_integer());

    DatabaseHandle db = Database::open(resources / "standard_exercises.sqlite", Database::OpenMode::ReadOnly);
    ASSERT_TRUE(db);
    json rows = json::array();
    // Sorted by pk because the arrays are compared element by element: the list must hold the
    // exercises in the order of the database rows, not just the same set.
    ResultSet rs = db->executeQuery("SELECT std_id, name, met, kind, description, keywords FROM exercises ORDER BY pk");
    while (rs.next())
        rows.push_back({{"id", rs.longForColumn("std_id")},
                        {"name", rs.stringForColumn("name")},
                        {"met", static_cast<float>(rs.doubleForColumn("met"))},
                        {"kind", rs.longForColumn("kind")},
                        {"description", rs.stringForColumn("description")},
                        {"keywords", rs.stringForColumn("keywords")}});
    json items = json::array();
    // The MET is narrowed to float on both sides, so a value such as 9.8 does not differ merely by
    // the precision it was read with. Optional fields missing from an item count as 0 or as empty
    // text.
    for (const json& item : list)
        items.push_back({{"id", item["id"]},
                         {"name", item["name"]},
                         {"met", item["met"].get<float>()},
                         {"kind", item.value("kind", 0)},
                         {"description", item.value("description", "")},
                         {"keywords", item.value("keywords", "")}});
    EXPECT_EQ(rows, items);
    // Both ends are included, so eighteen ids are looked for, and a failure names the one that is
    // missing.
    for (std::int64_t id = 1001; id <= 1018; ++id) {
        const bool present = std::any_of(list.begin(), list.end(), [id](const json& item) { return item["id"] == id; });
        EXPECT_TRUE(present) << id;
    }
}

} // namespace
