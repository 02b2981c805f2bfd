// The cycle-length bar chart screen (update and one drawing of the screen) over 20 years of
// starts against the same over about 2 years (25 starts), measured in the same run.
//
// And the cycle chart's update over 20 years of cycles with ends (both item lists, the reloads and
// the tiling of the columns on screen after scrolling to the newest), against reading every row
// of the periods table in the same run, alternating so that a busy machine disturbs both alike.
// The medians and their ratio are printed as counters.
//
//   build/bench/bench_charts

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "charts/MNCycleChartViewController.h"
#include "charts/PeriodCycleChartViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

namespace {

using bench::median;

void BM_CycleChartUpdateAgainstReadingPeriods(benchmark::State& state) {
    bench::History& h = bench::history();
    auto screen = std::make_shared<MNCycleChartViewController>();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window->makeKeyAndVisible();
    foundation::RunLoop::main().runUntilIdle();
    window->layoutIfNeeded();
    Database& db = *Period::database();
    std::vector<double> update, read, items;
    std::size_t columns = 0;
    for (auto _ : state) {
        update.push_back(bench::meanMicroseconds(1, [&] {
            screen->update();
            screen->cycleLengthBarChartView()->scrollToEndAnimated(false);
            screen->periodLengthBarChartView()->scrollToEndAnimated(false);
            window->layoutIfNeeded();
        }));
        read.push_back(bench::meanMicroseconds(1, [&] {
            std::vector<Period> rows;
            ResultSet rs = db.executeQuery("SELECT * FROM periods");
            while (rs.next()) {
                Period p;
                p.updateWithRS(rs);
                rows.push_back(p);
            }
            benchmark::DoNotOptimize(rows.data());
        }));
        items.push_back(bench::meanMicroseconds(1, [&] {
            benchmark::DoNotOptimize(screen->itemsForDataType(0).data());
            benchmark::DoNotOptimize(screen->itemsForDataType(1).data());
        }));
        columns = screen->cycleLengthBarChartView()->dataTableView().visibleViews().size();
    }
    const double u = median(update) / 1000, r = median(read) / 1000;
    state.counters["cycles"] = h.cycles;
    state.counters["columns_on_screen"] = static_cast<double>(columns);
    state.counters["update_ms"] = u;
    state.counters["read_periods_ms"] = r;
    state.counters["ratio"] = u / r;
    state.counters["items_ms"] = median(items) / 1000;
    window->setRootViewController(nullptr);
}
BENCHMARK(BM_CycleChartUpdateAgainstReadingPeriods)->Unit(benchmark::kMillisecond)->Iterations(200);

// Medians of the cycle-length chart by number of starts, for the ratio.
std::map<int, double>& lengthChartMedians() {
    static std::map<int, double> all;
    return all;
}

void BM_CycleLengthChartUpdateAndDraw(benchmark::State& state) {
    const int years = static_cast<int>(state.range(0));
    static bench::History* shortHistory = nullptr;
    bench::History* h = nullptr;
    if (years == 20) {
        h = &bench::history();
        bench::openReadyStore(h->folder.path()); // back to the long history
    } else {
        if (!shortHistory) shortHistory = new bench::History(years);
        h = shortHistory;
        bench::openReadyStore(h->folder.path());
    }
    Period::clearCache();
    auto screen = std::make_shared<PeriodCycleChartViewController>();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window->makeKeyAndVisible();
    foundation::RunLoop::main().runUntilIdle();
    window->layoutIfNeeded();
    std::vector<double> spent;
    for (auto _ : state) {
        spent.push_back(bench::meanMicroseconds(1, [&] {
            screen->update();
            benchmark::DoNotOptimize(gfx::renderScreen().get());
        }));
    }
    const double m = median(spent) / 1000;
    lengthChartMedians()[years] = m;
    state.counters["starts"] = static_cast<double>(Period::allPeriodStartDates().size());
    state.counters["chart_width"] = screen->chartView()->frame().width;
    state.counters["update_and_draw_ms"] = m;
    if (lengthChartMedians().count(2)) state.counters["ratio_to_25_starts"] = m / lengthChartMedians()[2];
    window->setRootViewController(nullptr);
}
// The short history first, so that the long one's ratio can be given.
BENCHMARK(BM_CycleLengthChartUpdateAndDraw)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

BENCHMARK_MAIN();
