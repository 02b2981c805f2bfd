// The natively drawn 60-day line chart: `reloadChart` of the window ending today over one year
// and over 20 years of daily notes and cycles, in the same run. The window's work must not grow
// with the history; the ratio is printed as a counter, with the window's notes query alone.
//
//   build/bench/bench_line_chart

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "charts/MNLineChartViewController.h"
#include "model/MNNote2.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

using bench::median;

// A store of daily notes (and a cycle every 28 days) for `years` years up to 2 April 2018.
struct NotedStore {
    testsupport::TempFolder folder;
    explicit NotedStore(int years) {
        bench::openReadyStore(folder.path());
        const int days = static_cast<int>(years * 365.25);
        bench::fillDailyNotes(*MNNote2::database(), DateByAddingDaysKeepingLocalTime(testsupport::LocalDate(2018, 4, 2, 9), -days),
                              days + 1);
        Period::clearCache();
    }
    void use() {
        bench::openReadyStore(folder.path());
        Period::clearCache();
    }
};

NotedStore& store(int years) {
    static auto* one = new NotedStore(1);
    static auto* twenty = new NotedStore(20);
    return years == 1 ? *one : *twenty;
}

struct Timing {
    double reload_us;
    double query_us;
    double notes; // in the whole store, to show which store was read
};

Timing measure(int years, unsigned kind) {
    store(years).use();
    auto screen = std::make_shared<MNLineChartViewController>();
    screen->setChartType(kind);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window->makeKeyAndVisible();
    foundation::RunLoop::main().runUntilIdle();
    screen->viewDidAppear(false); // the window ending today
    const MNDateDayRange range = *screen->dateDayRange();
    Timing t{};
    t.reload_us = bench::meanMicroseconds(50, [&] { screen->reloadChart(); });
    t.query_us = bench::meanMicroseconds(50, [&] {
        benchmark::DoNotOptimize(MNNote2::notesFromDate(range.startDate(), range.endDate())->size());
    });
    t.notes = static_cast<double>(MNNote2::notesBetweenYYYYMMDD(19000101, 0).size());
    window->setRootViewController(nullptr);
    return t;
}

void BM_LineChartReloadTwentyYearsAgainstOne(benchmark::State& state) {
    const auto kind = static_cast<unsigned>(state.range(0));
    store(1);
    store(20);
    std::vector<double> one, twenty, queryOne, queryTwenty;
    double notesOne = 0, notesTwenty = 0;
    for (auto _ : state) {
        const Timing a = measure(1, kind), b = measure(20, kind);
        one.push_back(a.reload_us);
        twenty.push_back(b.reload_us);
        queryOne.push_back(a.query_us);
        queryTwenty.push_back(b.query_us);
        notesOne = a.notes;
        notesTwenty = b.notes;
    }
    state.counters["notes_1y"] = notesOne;
    state.counters["notes_20y"] = notesTwenty;
    state.counters["reload_1y_ms"] = median(one) / 1000;
    state.counters["reload_20y_ms"] = median(twenty) / 1000;
    state.counters["ratio_20y_per_1y"] = median(twenty) / median(one);
    state.counters["query_1y_ms"] = median(queryOne) / 1000;
    state.counters["query_20y_ms"] = median(queryTwenty) / 1000;
}
BENCHMARK(BM_LineChartReloadTwentyYearsAgainstOne)
    ->Arg(MNLineChartViewController::Temperature)
    ->Arg(MNLineChartViewController::Weight)
    ->Arg(MNLineChartViewController::Symptoms)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
