// Ten years of daily notes (3,650) with lifestyle entries in other_data: loading them all, the
// statistics over them and the export for the TTC script module.
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/BenchSupport.h"
#include "model/Database.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Times four kinds of read over one store that is filled once. The first benchmark to run builds
// the shared fixture before its timed loop and the later ones reuse it, so the filling is in no
// measured time. Each benchmark checks that the store is ready before it starts timing, and the
// two that load notes also check afterwards that data came back. The statistics and the export
// take their date ranges from the days the fixture recorded while filling.
constexpr int kDays = 3650;

using bench::peakRssMegabytes;

// Collects the first column of each row. An empty table gives an empty vector, which fill() cannot
// use, as it picks ids by a remainder of the vector's size.
std::vector<std::int64_t> idsOf(Database& db, const char* sql) {
    std::vector<std::int64_t> ids;
    ResultSet rs = db.executeQuery(sql);
    while (rs.next()) ids.push_back(rs.longForColumnIndex(0));
    return ids;
}

// A ready store on a temporary folder holding a note for every day of ten years: symptoms,
// moods, a pill, weight, temperature, the TTC fields and every kind of lifestyle entry.
class TenYearsOfNotes {
public:
    TenYearsOfNotes() {
        bench::openReadyStore(folder_.path());
        ok_ = true;
        MNDataStore& store = MNDataStore::defaultStore();
        if (ok_) fill(*store.currentDB());
    }
    // A destructor's body runs before the members are destroyed, so the store is reset while
    // folder_ still exists.
    ~TenYearsOfNotes() { MNDataStore::resetForTesting(); }

    bool ok() const { return ok_; }
    DayKey firstDay() const { return firstDay_; }
    DayKey endDay() const { return endDay_; }

private:
    // Symptom and mood ids come from rows the store already has, so both tables must hold at least
    // one. The pill is made here, and its row id is read before another insert can replace it.
    void fill(Database& db) {
        std::vector<std::int64_t> symptoms = idsOf(db, "SELECT pk FROM symptoms");
        std::vector<std::int64_t> moods = idsOf(db, "SELECT pk FROM moods");
        bench::mustWrite(db.executeUpdate("INSERT INTO pills (name, image_name, hidden) values ('Vitamin', '', 0)"));
        std::int64_t pill = db.lastInsertRowId();
        MNPill::preload();

        // The fixed seed gives the same sequence of draws on each run, so timings of different
        // runs compare like data. Adding or moving a draw changes the values drawn after it.
        std::mt19937 random(11);
        // One transaction spans all the inserts. Without it SQLite would commit each of the 3,650
        // rows by itself, which is far slower.
        Database::Transaction unit(db);
        foundation::Date day = testsupport::LocalDate(2008, 4, 2, 9);
        firstDay_ = DayKeyFromDate(day);
        // Steps by calendar day from 9:00 local time, so each pass gets its own day key. 3,650
        // days fall two short of ten calendar years because of the leap days in 2012 and 2016: the
        // keys run from 20080402 to 20180330.
        for (int i = 0; i < kDays; ++i, day = DateByAddingDaysKeepingLocalTime(day, 1)) {
            DayKey key = DayKeyFromDate(day);
            DayKey next = DayKeyFromDate(DateByAddingDaysKeepingLocalTime(day, 1));
            std::string symptomText;
            // Builds three "id:number" pairs joined by commas, such as "4:1,9:0,4:2". Each id is
            // drawn independently, so one symptom may occur twice in a note.
            for (int k = 0; k < 3; ++k) {
                if (k) symptomText += ",";
                symptomText += std::to_string(symptoms[random() % symptoms.size()]) + ":" + std::to_string(random() % 3);
            }
            std::string moodText =
                std::to_string(moods[random() % moods.size()]) + "," + std::to_string(moods[random() % moods.size()]);
            // The JSON library turns a braced list made only of name and value pairs into an
            // object. The extra braces around the entries of the "_infos" keys make them arrays of
            // objects, even with a single entry. The sleep entry crosses midnight, from 23:00:00
            // to 06:30:00 on the next day, 7.5 hours.
            nlohmann::json other = {
                {"ttc_opk", random() % 3}, {"ttc_fm", 0}, {"ttc_ferning", 0}, {"ttc_ovw", 0},
                {"ttc_artiinsem", 0}, {"ttc_intrainsem", 0}, {"ttc_vitro", 0}, {"pregnancy_test", 0},
                {"temp_hhmmss", 63000}, {"temp_disregarded", 0}, {"intimate_protected", 1},
                {"intimate_orgasm", 0}, {"intimate_position", 0},
                {"exercise_infos",
                 {{{"std_id", random() % 300}, {"compute_mode", 0}, {"minutes", 30}, {"calories", 210.5}, {"type", 0}},
                  {{"fb_act_id", "90009"}, {"fb_log_id", std::to_string(i)}, {"minutes", 20}, {"calories", 150},
                   {"type", 3}}}},
                {"nutrition_infos", {{{"calories", 1800 + random() % 600}, {"type", 3}}}},
                {"sleep_infos",
                 {{{"start_yyyymmdd", key}, {"start_hhmmss", 230000}, {"end_yyyymmdd", next}, {"end_hhmmss", 63000},
                   {"type", 1}}}},
                {"step_infos",
                 {{{"count", 2000 + random() % 9000}, {"distance", 3.25}, {"type", 2}},
                  {{"count", 1000 + random() % 3000}, {"distance", 1.5}, {"type", 3}}}},
                {"water_infos", {{{"amount", 64}}}},
            };
            // Values are bound by position, so their order must follow the column list. Weight
            // lies between 130.0 and 139.9, temp between 36.2 and 37.1, and intimate is set on
            // every fourth day, starting with the first.
            bench::mustWrite(db.executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods, cm, "
                                              "co_position, co_texture, co_opening, pills, other_data) values (?, ?, ?, ?, ?, ?, ?, ?, "
                                              "?, ?, ?, ?, ?)",
                                              {key, i % 4 == 0, "Day " + std::to_string(i), 130.0 + (random() % 100) / 10.0,
                                               36.2 + (random() % 10) / 10.0, symptomText, moodText, static_cast<int>(random() % 6), 0,
                                               0, 0, std::to_string(pill), other.dump()}));
            // After the last pass this is the day after the last note, 20180331.
            endDay_ = next;
        }
        bench::mustWrite(unit.commit());
    }

    testsupport::TempFolder folder_;
    bool ok_ = false;
    DayKey firstDay_ = 0;
    DayKey endDay_ = 0;
};

// Built on the first call and kept until the program exits, so repeated runs of a benchmark do not
// fill the store again.
TenYearsOfNotes& fixture() {
    static TenYearsOfNotes notes;
    return notes;
}

// The loaded vector lives inside the loop body, so each iteration's time includes freeing the
// notes as well as reading them.
void BM_LoadAllNotes(benchmark::State& state) {
    TenYearsOfNotes& data = fixture();
    if (!data.ok()) state.SkipWithError("the store did not become ready");
    std::size_t count = 0;
    for (auto _ : state) {
        std::optional<std::vector<MNNote2>> notes = MNNote2::allNotes();
        count = notes ? notes->size() : 0;
        benchmark::DoNotOptimize(notes);
    }
    // A load that gave no value counts as 0 notes, so it is reported here too instead of passing
    // as a very fast run.
    if (count != kDays) state.SkipWithError("not every note loaded");
    state.counters["notes"] = static_cast<double>(count);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_LoadAllNotes)->Unit(benchmark::kMillisecond);

// Everything the charts and summaries ask for over all notes: the loaded notes' day totals and
// the table-wide statistics.
void BM_LoadAllNotesAndStatistics(benchmark::State& state) {
    TenYearsOfNotes& data = fixture();
    if (!data.ok()) state.SkipWithError("the store did not become ready");
    double calories = 0;
    for (auto _ : state) {
        std::optional<std::vector<MNNote2>> notes = MNNote2::allNotes();
        // Reset on each pass, so the check after the loop sees the sum of one pass, whatever the
        // number of iterations.
        calories = 0;
        double distance = 0, sleep = 0, consumed = 0;
        std::int64_t steps = 0;
        for (const MNNote2& note : *notes) {
            calories += note.totalCaloriesBurned();
            consumed += note.totalCaloriesConsumed();
            distance += note.totalDistance();
            sleep += note.totalSleepDuration();
            steps += note.totalSteps();
        }
        // Adding the four totals into one used value keeps the compiler from dropping any of the
        // sums. The calories burned are read after the loop and need no such help.
        benchmark::DoNotOptimize(distance + sleep + consumed + static_cast<double>(steps));
        benchmark::DoNotOptimize(MNNote2::averageStepsFromYYYYMMDD(data.firstDay(), data.endDay()));
        benchmark::DoNotOptimize(MNNote2::minMaxWeightValues());
        benchmark::DoNotOptimize(MNNote2::minMaxTempValues());
        benchmark::DoNotOptimize(MNNote2::minMaxTotalStepValues());
        benchmark::DoNotOptimize(MNNote2::mostUsedSymptomIdsFromYYYYMMDD(data.firstDay(), 5));
        benchmark::DoNotOptimize(MNNote2::mostUsedMoodIdsFromYYYYMMDD(data.firstDay(), 5));
        benchmark::DoNotOptimize(MNNote2::recentExercises());
    }
    if (calories <= 0) state.SkipWithError("no exercise calories were summed");
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_LoadAllNotesAndStatistics)->Unit(benchmark::kMillisecond);

// Leaves out the mood ranking and the recent exercises that the benchmark above includes, so the
// difference between the two times is more than the loading of notes.
void BM_StatisticsOnly(benchmark::State& state) {
    TenYearsOfNotes& data = fixture();
    if (!data.ok()) state.SkipWithError("the store did not become ready");
    for (auto _ : state) {
        benchmark::DoNotOptimize(MNNote2::averageStepsFromYYYYMMDD(data.firstDay(), data.endDay()));
        benchmark::DoNotOptimize(MNNote2::minMaxWeightValues());
        benchmark::DoNotOptimize(MNNote2::minMaxTempValues());
        benchmark::DoNotOptimize(MNNote2::minMaxTotalStepValues());
        benchmark::DoNotOptimize(MNNote2::mostUsedSymptomIdsFromYYYYMMDD(data.firstDay(), 5));
    }
}
BENCHMARK(BM_StatisticsOnly)->Unit(benchmark::kMillisecond);

// Each iteration covers both building the records and writing them out as JSON text. The counter
// gives the size of that text.
void BM_TTCExportTenYears(benchmark::State& state) {
    TenYearsOfNotes& data = fixture();
    if (!data.ok()) state.SkipWithError("the store did not become ready");
    std::size_t bytes = 0;
    for (auto _ : state) {
        nlohmann::json records = MNNote2::allDataForTTCJSBetweenYYYYMMDD(
            data.firstDay(), 0, {"remark", "symptoms", "moods", "pills", "weight"});
        bytes = records.dump().size();
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TTCExportTenYears)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
