// The cycle chart's update over 20 years of cycles with ends (both item lists, the reloads and
// the tiling of the columns on screen after scrolling to the newest), against reading every row
// of the periods table in the same run, alternating so that a busy machine disturbs both alike.
// The medians and their ratio are printed as counters.
//
//   build/bench/bench_charts

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "charts/MNCycleChartViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

} // namespace

BENCHMARK_MAIN();
