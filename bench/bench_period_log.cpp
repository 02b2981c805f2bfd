// The period log's refresh and the mailed notes report on 20 years of cycles with a note on
// every day, each against its floor in the same run: reading every row of periods, and loading
// every note as records. Work and floor alternate so that a busy machine disturbs both alike.

#include <algorithm>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "charts/EnglishLogViewController.h"
#include "charts/ReportsViewController.h"
#include "model/MNNote2.h"

namespace {

using bench::median;

// 20 years of cycles and, on every day of them, a note with a remark, weight, temperature,
// three symptoms and two moods.
struct NotedHistory {
    // Default member initialisers run before the constructor body, so the shared history is
    // requested before Period::database() is dereferenced below.
    bench::History& history = bench::history();
    // Counts the notes written and, during the fill, serves as the index that rotates through
    // symptoms and moods.
    int notes = 0;

    NotedHistory() {
        Database& db = *Period::database();
        // The table name is joined into the SQL text, not bound, so pass fixed names only.
        auto ids = [&](const char* table) {
            std::vector<std::int64_t> list;
            ResultSet rs = db.executeQuery(std::string("SELECT pk FROM ") + table);
            while (rs.next()) list.push_back(rs.longForColumnIndex(0));
            return list;
        };
        const auto symptoms = ids("symptoms");
        const auto moods = ids("moods");
        // The list sizes are divisors in the modulo below, so an empty table would mean a division
        // by zero.
        if (symptoms.size() < 3 || moods.size() < 2) std::abort();
        // The fixed seed gives the same draws on every run, so results stay comparable. Adding,
        // removing or reordering a draw changes all the data after it.
        std::mt19937 random(11);
        Database::Transaction unit(db);
        // Keys are yyyymmdd integers, so < follows date order. The end is exclusive: the last note
        // falls on 20180401, which makes 7,301 notes.
        for (DayKey key = 19980406; key < 20180402; key = bench::addDays(key, 1), ++notes) {
            std::string symptomList, moodList;
            // Each entry is "pk:n" with n from 0 to 2. With ten symptoms, note 0 takes indexes 0,
            // 7 and 4 (14 % 10).
            for (int s = 0; s < 3; ++s)
                symptomList += (s ? "," : "") + std::to_string(symptoms[(notes + s * 7) % symptoms.size()]) + ":" +
                               std::to_string(random() % 3);
            for (int m = 0; m < 2; ++m) moodList += (m ? "," : "") + std::to_string(moods[(notes + m * 5) % moods.size()]);
            // Weights run from 130.0 to 134.9 and temperatures from 36.2 to 37.1, in steps of 0.1.
            bench::mustWrite(db.executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, remark, weight, temp, symptoms, moods) values (?, ?, ?, ?, ?, ?)",
                                              {key, "A remark on day " + std::to_string(notes) + " <with> & marks",
                                               static_cast<float>(130.0 + (random() % 50) / 10.0),
                                               static_cast<float>(36.2 + (random() % 10) / 10.0), symptomList, moodList}));
        }
        bench::mustWrite(unit.commit());
    }
    // Built on the first call and then shared, so either benchmark can run alone. The object is
    // never deleted, so no destructor runs at exit.
    static NotedHistory& shared() {
        static auto* h = new NotedHistory();
        return *h;
    }
};

void BM_LogRefreshAgainstReadingPeriods(benchmark::State& state) {
    NotedHistory::shared();
    auto log = std::make_shared<EnglishLogViewController>();
    // Called ahead of the loop, so what the first call sets up stays out of the timings.
    log->view();
    std::vector<double> refresh, floor;
    for (auto _ : state) {
        refresh.push_back(bench::meanMicroseconds(1, [&] {
            // Clearing belongs to the timed work: without it, later rounds could answer from lists
            // that an earlier round had read.
            Period::clearCache();
            log->loadDataAndUpdateUI();
            benchmark::DoNotOptimize(log->tableData().size());
        }));
        floor.push_back(bench::meanMicroseconds(1, [&] {
            std::vector<Period> rows;
            ResultSet rs = Period::database()->executeQuery("SELECT * FROM periods");
            while (rs.next()) {
                Period p;
                p.updateWithRS(rs);
                rows.push_back(std::move(p));
            }
            benchmark::DoNotOptimize(rows.data());
        }));
    }
    // The samples are microseconds, so dividing by 1000 gives milliseconds: 2500 becomes 2.5.
    const double r = median(refresh) / 1000, f = median(floor) / 1000;
    state.counters["refresh_ms"] = r;
    state.counters["periods_ms"] = f;
    state.counters["ratio"] = r / f;
    state.counters["rows"] = static_cast<double>(log->tableData().size());
}
// The library's own time per iteration covers refresh and floor together; only the counters tell
// them apart.
BENCHMARK(BM_LogRefreshAgainstReadingPeriods)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_NotesReportAgainstLoadingNotes(benchmark::State& state) {
    NotedHistory& data = NotedHistory::shared();
    std::vector<double> report, floor;
    std::size_t size = 0;
    for (auto _ : state) {
        report.push_back(bench::meanMicroseconds(1, [&] {
            const std::string body = ReportsViewController::notesReportBody();
            // Overwritten each round, so the counter below reports the last body's length.
            size = body.size();
            benchmark::DoNotOptimize(body.data());
        }));
        floor.push_back(bench::meanMicroseconds(1, [&] { benchmark::DoNotOptimize(MNNote2::allNotes()->size()); }));
    }
    const double r = median(report) / 1000, f = median(floor) / 1000;
    state.counters["report_ms"] = r;
    state.counters["notes_ms"] = f;
    state.counters["ratio"] = r / f;
    state.counters["notes"] = data.notes;
    state.counters["cycles"] = data.history.cycles;
    state.counters["body_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_NotesReportAgainstLoadingNotes)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

BENCHMARK_MAIN();
