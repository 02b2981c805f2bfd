// The lowest and highest weight and temperature the chart pages ask for, over 2, 20 and 40 years
// of daily notes, against their floor: the min and max aggregates alone through the index, with
// plain SQLite on the same file (see Query), alternating so that a busy machine disturbs both alike. The medians, the ratio to the
// floor and the ratio to the 2-year figure are printed after the run; the last from the lowest
// samples, which a loaded machine disturbs least.
//
//   build/bench/bench_chart_ranges

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench/BenchSupport.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"

namespace {

using bench::median;

// A store of `years` years of daily notes (weight and temperature on every day) up to 2018.
struct Notes {
    testsupport::TempFolder folder;
    int days = 0;

    explicit Notes(int years) : days(static_cast<int>(years * 365.25)) {
        bench::openReadyStore(folder.path());
        bench::fillDailyNotes(*MNDataStore::defaultStore().currentDB(),
                              testsupport::LocalDate(2018 - years, 4, 2, 9), days);
        // The chart opens on the store as a launch leaves it.
        bench::openReadyStore(folder.path());
    }
};

Notes& notesOf(int years) {
    static std::map<int, std::unique_ptr<Notes>> all;
    auto& notes = all[years];
    if (!notes) notes = std::make_unique<Notes>(years);
    else bench::openReadyStore(notes->folder.path());
    return *notes;
}

// Plain SQLite on a connection of its own, one statement prepared once: the floor takes the min
// and the max through the store's partial index in one select of two aggregates, each reading one
// end of the index; for reference, the single select of both aggregates walks the whole index.
class Query {
public:
    Query(const std::filesystem::path& path, const std::string& sql) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) std::abort();
    }
    ~Query() {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    std::pair<double, double> run() {
        std::pair<double, double> range{0, 0};
        if (sqlite3_step(stmt_) == SQLITE_ROW) range = {sqlite3_column_double(stmt_, 0), sqlite3_column_double(stmt_, 1)};
        sqlite3_reset(stmt_);
        return range;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

struct Figure {
    double measured = 0, floor = 0, lowest = 0;
};
std::map<std::string, Figure>& results() {
    static std::map<std::string, Figure> all;
    return all;
}

void BM_ChartRange(benchmark::State& state, bool weight) {
    const int years = static_cast<int>(state.range(0));
    Notes& notes = notesOf(years);
    const char* column = weight ? "weight" : "temp";
    const std::string c = column;
    const std::string readings = "(" + c + ") FROM ptnotes2 WHERE " + c + " != 0 AND " + c + " > 0";
    Query floor(MNDataStore::defaultStore().currentDBPath(),
                "SELECT (SELECT min" + readings + "), (SELECT max" + readings + ")");
    Query oneSelect(MNDataStore::defaultStore().currentDBPath(),
                    "SELECT min(" + c + "), max" + readings);
    auto ours = [&] {
        const auto range = weight ? MNNote2::minMaxWeightValues() : MNNote2::minMaxTempValues();
        return std::make_pair(range.at(weight ? "minimumWeight" : "minimumTemp"),
                              range.at(weight ? "maximumWeight" : "maximumTemp"));
    };
    if (ours() != floor.run()) {
        state.SkipWithError("the range differs from the floor's");
        return;
    }
    std::vector<double> measured, floors, whole;
    for (auto _ : state) {
        measured.push_back(bench::meanMicroseconds(20, [&] { benchmark::DoNotOptimize(ours()); }));
        floors.push_back(bench::meanMicroseconds(20, [&] { benchmark::DoNotOptimize(floor.run()); }));
        whole.push_back(bench::meanMicroseconds(5, [&] { benchmark::DoNotOptimize(oneSelect.run()); }));
    }
    const double m = median(measured), f = median(floors);
    const double lowest = *std::min_element(measured.begin(), measured.end());
    results()[std::string(column) + " " + std::to_string(years)] = {m, f, lowest};
    state.counters["notes"] = notes.days;
    state.counters["measured_us"] = m;
    state.counters["floor_us"] = f;
    state.counters["lowest_us"] = lowest;
    state.counters["ratio"] = m / f;
    state.counters["one_select_us"] = median(whole);
}
BENCHMARK_CAPTURE(BM_ChartRange, weight, true)->Arg(2)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond)->Iterations(51);
BENCHMARK_CAPTURE(BM_ChartRange, temperature, false)->Arg(2)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond)->Iterations(51);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("%-16s %12s %12s %8s %12s %12s\n", "range", "measured_us", "floor_us", "ratio", "lowest_us",
                "x_2_years");
    for (const char* column : {"weight", "temp"}) {
        const auto& all = results();
        const auto base = all.find(std::string(column) + " 2");
        for (int years : {2, 20, 40}) {
            const auto it = all.find(std::string(column) + " " + std::to_string(years));
            if (it == all.end()) continue;
            const Figure& f = it->second;
            const double flat = base == all.end() ? 0 : f.lowest / base->second.lowest;
            std::printf("%-16s %12.1f %12.1f %8.2f %12.1f %12.2f\n", it->first.c_str(), f.measured, f.floor,
                        f.measured / f.floor, f.lowest, flat);
        }
    }
    return 0;
}
