// The script-drawn line charts on the real page engine (run under xvfb-run) over 20 years of
// cycles with a note every day, against R = loading every note as MNNote2 in the same run:
// the first plot of the two newest cycles until the page reports it drawn, and the plot of
// every cycle, the latter split into building the call text and the engine's part. Medians and
// ratios are printed as counters.
//
//   xvfb-run -a build/bench/bench_js_line_chart

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "charts/MNJSLineChartViewController.h"
#include "fertility/MNTtcService.h"
#include "model/MNNote2.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebKitWebView.h"

namespace {

using bench::median;


// Notes when the page reports its picture drawn, before the loop settles.
class TimedChart : public MNJSLineChartViewController {
public:
    std::chrono::steady_clock::time_point drawnAt;
    web::NavigationPolicy decidePolicyForNavigation(web::WebView& view, const web::NavigationAction& action) override {
        if (action.request.url.rfind("ios:chart_loaded", 0) == 0) drawnAt = std::chrono::steady_clock::now();
        return MNJSLineChartViewController::decidePolicyForNavigation(view, action);
    }
};

// Runs the loop until the spinner stops (the page said "chart_loaded"); milliseconds spent.
double untilDrawn(TimedChart& screen, const std::function<void()>& plot) {
    const auto begin = std::chrono::steady_clock::now();
    screen.spinner()->startAnimating();
    plot();
    const auto limit = begin + std::chrono::seconds(30);
    while (screen.spinner()->isAnimating() && std::chrono::steady_clock::now() < limit) {
        foundation::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::chrono::duration<double, std::milli>(screen.drawnAt - begin).count();
}

void BM_JSLineChartPlotAgainstLoadingNotes(benchmark::State& state) {
    bench::History& h = bench::notedHistory();
    const auto kind = static_cast<MNChartType>(state.range(0));
    auto screen = std::make_shared<TimedChart>();
    screen->setChartType(kind);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window->makeKeyAndVisible();
    // The page loads and draws the newest cycles once.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!screen->spinner() || screen->spinner()->isAnimating()) && std::chrono::steady_clock::now() < limit) {
        foundation::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<Period> starts = Period::allPeriodStartDates();
    std::vector<double> reads, newest, all, calls;
    std::size_t callBytes = 0;
    for (auto _ : state) {
        // The C++ side alone: the call text of every cycle (the rest of "all" is the engine's).
        calls.push_back(bench::meanMicroseconds(1, [&] {
            callBytes = MNTtcService::sharedService()
                            .loadChartFunctionCallForPeriods(starts, static_cast<unsigned>(kind), starts.front().yyyymmdd(),
                                                             std::nullopt)
                            .size();
        }) / 1000);
        reads.push_back(bench::meanMicroseconds(1, [] {
            benchmark::DoNotOptimize(MNNote2::notesBetweenYYYYMMDD(19000101, 0).size());
        }) / 1000);
        newest.push_back(untilDrawn(*screen, [&] { screen->plotUsingLatestCycles(); }));
        all.push_back(untilDrawn(*screen, [&] { screen->plotChartCycles(starts, starts.front().yyyymmdd()); }));
    }
    const double r = median(reads);
    state.counters["cycles"] = h.cycles;
    state.counters["R_ms"] = r;
    state.counters["newest_ms"] = median(newest);
    state.counters["newest_per_R"] = median(newest) / r;
    state.counters["all_ms"] = median(all);
    state.counters["all_per_R"] = median(all) / r;
    state.counters["all_call_ms"] = median(calls);
    state.counters["all_engine_ms"] = median(all) - median(calls);
    state.counters["all_call_MB"] = static_cast<double>(callBytes) / 1e6;
    window->setRootViewController(nullptr);
}
BENCHMARK(BM_JSLineChartPlotAgainstLoadingNotes)
    ->Arg(static_cast<int>(MNChartType::Weight))
    ->Arg(static_cast<int>(MNChartType::Symptoms))
    ->Arg(static_cast<int>(MNChartType::Temperature))
    ->Arg(static_cast<int>(MNChartType::Steps))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
