// The exercise catalogue at a published list's size (1,000 exercises): the weighted search that
// the search screen runs at each keystroke, the name look-up, and a whole list import.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "model/Database.h"
#include "model/MNExercise.h"
#include "tests/support/TestEnvironment.h"

namespace {

constexpr int kExercises = 1000;

// Ids run from 1001 to 2000 without repeats. For i = 3 the name is "Dswimming 3", the met 2.3 and
// the keywords "climbing gym": the keyword is three words further on than the name's, so a term
// can match one exercise by name and another by keyword.
nlohmann::json bigList() {
    static const char* const kWords[] = {"walking", "running", "cycling", "swimming", "dancing", "rowing",
                                         "climbing", "skating", "hiking", "boxing"};
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < kExercises; ++i) {
        const std::string word = kWords[i % 10];
        list.push_back({{"id", 1001 + i},
                        {"name", std::string(1, static_cast<char>('A' + i % 26)) + word + " " + std::to_string(i)},
                        {"met", 2.0 + (i % 80) / 10.0},
                        {"kind", i % 5},
                        {"description", word + ", effort level " + std::to_string(i % 7)},
                        {"keywords", std::string(kWords[(i + 3) % 10]) + " gym"}});
    }
    return list;
}

// Members are initialised in the order declared, before the constructor's body runs, so the folder
// and the list are ready when the body opens the database and imports. A failure aborts, so that
// no benchmark times an empty catalogue.
struct Catalogue {
    Catalogue() {
        db = Database::open(folder.path() / "standard_exercises.sqlite", Database::OpenMode::ReadWriteCreate);
        if (!db->executeUpdate("CREATE TABLE exercises ('pk' INTEGER PRIMARY KEY, 'std_id' INTEGER, 'name' TEXT, 'met' FLOAT, "
                               "'kind' INTEGER, 'description' TEXT, 'keywords' TEXT, 'exercise_category_id' INTEGER)"))
            std::abort();
        // Has to come before the import and the searches: they are given no database of their own.
        MNExercise::useDatabaseForStandard(db);
        if (!MNExercise::importStandardExercisesFromExerciseList(list)) std::abort();
    }
    testsupport::TempFolder folder;
    nlohmann::json list = bigList();
    DatabaseHandle db;
};

// Built at the first call and shared by the benchmarks. It is never destroyed, so the database
// stays open until the process ends.
Catalogue& catalogue() {
    static auto* c = new Catalogue();
    return *c;
}

void BM_SearchTwoWords(benchmark::State& state) {
    // Called ahead of the loop so that creating and importing the catalogue stays out of the
    // timing.
    catalogue();
    for (auto _ : state) benchmark::DoNotOptimize(MNExercise::searchForStandardExercisesMatchingTerm("run gym"));
}
BENCHMARK(BM_SearchTwoWords)->Unit(benchmark::kMillisecond);

void BM_SearchOneLetter(benchmark::State& state) {
    catalogue();
    // The broad case: every description contains "effort", so the letter occurs in all 1,000 rows.
    for (auto _ : state) benchmark::DoNotOptimize(MNExercise::searchForStandardExercisesMatchingTerm("r"));
}
BENCHMARK(BM_SearchOneLetter)->Unit(benchmark::kMillisecond);

void BM_NameBeginning(benchmark::State& state) {
    catalogue();
    // Sixteen names begin with these letters, among them "Bskating 27" and "Bswimming 53".
    for (auto _ : state) benchmark::DoNotOptimize(MNExercise::standardExercisesWithNameContaining("Bs"));
}
BENCHMARK(BM_NameBeginning)->Unit(benchmark::kMicrosecond);

void BM_ImportWholeList(benchmark::State& state) {
    Catalogue& c = catalogue();
    // The constructor has already imported this same list, so each pass meets ids that were
    // imported before, not an empty table.
    for (auto _ : state) benchmark::DoNotOptimize(MNExercise::importStandardExercisesFromExerciseList(c.list));
}
BENCHMARK(BM_ImportWholeList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
