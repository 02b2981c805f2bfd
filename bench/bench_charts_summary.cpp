// The charts summary's refresh (`updateUI`: the six rows and the period-log block) on 20 years of
// cycles with a note on every day, against its floor in the same run: loading every note as
// records. The same refresh on one year of the same data shows that its reads stay within the
// newest cycle (and the newest weight): the two figures should be alike.

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/BenchSupport.h"
#include "charts/MNChartsSummaryViewController.h"
#include "model/MNNote2.h"

namespace {

using bench::median;

// `years` of cycles up to 2 April 2018 and, on every day of them, a note with weight,
// temperature, three symptoms, two moods and a step entry. Opens its own store.
struct NotedStore {
    bench::History history;
    int notes = 0;

    explicit NotedStore(int years) : history(years) {
        Database& db = *Period::database();
        auto ids = [&](const char* table) {
            std::vector<std::int64_t> list;
            ResultSet rs = db.executeQuery(std::string("SELECT pk FROM ") + table);
            while (rs.next()) list.push_back(rs.longForColumnIndex(0));
            return list;
        };
        const auto symptoms = ids("symptoms");
        const auto moods = ids("moods");
        if (symptoms.size() < 3 || moods.size() < 2) std::abort();
        std::mt19937 random(11);
        Database::Transaction unit(db);
        for (DayKey key = bench::addDays(20180402, -static_cast<int>(years * 365.25)); key <= 20180402;
             key = bench::addDays(key, 1), ++notes) {
            std::string symptomList, moodList;
            for (int s = 0; s < 3; ++s)
                symptomList += (s ? "," : "") + std::to_string(symptoms[(notes + s * 7) % symptoms.size()]) + ":" +
                               std::to_string(random() % 3);
            for (int m = 0; m < 2; ++m) moodList += (m ? "," : "") + std::to_string(moods[(notes + m * 5) % moods.size()]);
            const nlohmann::json other = {{"step_infos", {{{"count", 4000 + random() % 8000}, {"distance", 2.4}, {"type", 1}}}}};
            bench::mustWrite(db.executeUpdate(
                                 "INSERT INTO ptnotes2 (yyyymmdd, remark, weight, temp, symptoms, moods, other_data) values (?, '', ?, ?, ?, ?, ?)",
                                 {key, static_cast<float>(130.0 + (random() % 50) / 10.0), static_cast<float>(36.2 + (random() % 10) / 10.0),
                                  symptomList, moodList, other.dump()}));
        }
        bench::mustWrite(unit.commit());
    }
};

// The summary of the store's today, loaded and refreshed once; then the median of `rounds`
// refreshes in microseconds.
double timeRefreshes(int rounds, std::shared_ptr<MNChartsSummaryViewController>& summary) {
    summary = std::make_shared<MNChartsSummaryViewController>();
    summary->setNote(MNNote2::todayNote());
    summary->view();
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) times.push_back(bench::meanMicroseconds(1, [&] { summary->updateUI(); }));
    return median(times);
}

void BM_SummaryRefreshAgainstLoadingNotes(benchmark::State& state) {
    std::shared_ptr<MNChartsSummaryViewController> summary;
    const double oneYear = [&] {
        NotedStore store(1);
        return timeRefreshes(15, summary);
    }();
    static auto* twenty = new NotedStore(20);
    std::vector<double> refresh, floor;
    for (auto _ : state) {
        refresh.push_back(timeRefreshes(1, summary));
        floor.push_back(bench::meanMicroseconds(1, [&] { benchmark::DoNotOptimize(MNNote2::allNotes()->size()); }));
    }
    const double r = median(refresh) / 1000, f = median(floor) / 1000;
    state.counters["refresh_ms"] = r;
    state.counters["notes_ms"] = f;
    state.counters["ratio"] = r / f;
    state.counters["refresh_1y_ms"] = oneYear / 1000;
    state.counters["refresh_20y_to_1y"] = r / (oneYear / 1000);
    state.counters["notes"] = twenty->notes;
    state.counters["cycles"] = twenty->history.cycles;
    const bool shown = !summary->chartSummaryButton(3)->detailTextLabel().text().empty() &&
                       !summary->chartSummaryButton(5)->detailTextLabel().text().empty();
    if (!shown) state.SkipWithError("the symptoms or cycle row is empty");
}
BENCHMARK(BM_SummaryRefreshAgainstLoadingNotes)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

BENCHMARK_MAIN();
