// Opening the weight chart screen on the real page engine (run under xvfb-run) over 20 years of
// cycles and daily notes, until the page reports its chart drawn: the first open against a new
// bare WebKitGTK view loading the same page, and the reopen after Back against a kept bare view
// reloading it. The first open is measured twice: cold (nothing prepared: the engine's process
// starts with the screen) and as the window has it, the chart page prepared after the launch's
// first frame and loaded by the time the user taps. The floors run in the same process, in turn
// with the screens so that a busy machine disturbs both alike; medians and ratios are printed
// as counters.
//
//   xvfb-run -a build/bench/bench_chart_reopen

#include <benchmark/benchmark.h>

#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "charts/MNJSLineChartViewController.h"
#include "fertility/MNTtcService.h"
#include "model/MNNote2.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/web/KeptWebViews.h"
#include "platform/web/WebKitWebView.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point begin) { return std::chrono::duration<double, std::milli>(Clock::now() - begin).count(); }

// ---- The floor: bare WebKitGTK views ----

struct BareView {
    ::WebKitWebView* view = nullptr;
    GtkWidget* window = nullptr;
    bool finished = false;

    BareView() {
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr));
        g_object_ref_sink(view);
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 375, 600);
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
        gtk_window_present(GTK_WINDOW(window));
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](::WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<BareView*>(self)->finished = true;
                         }),
                         this);
    }
    ~BareView() {
        g_signal_handlers_disconnect_by_data(view, this);
        gtk_window_destroy(GTK_WINDOW(window));
        g_object_unref(view);
    }
    void waitForLoad() {
        while (!finished) g_main_context_iteration(nullptr, TRUE);
        finished = false;
    }
};

std::string chartPageText() {
    std::ifstream in(MNTtcService::ttc_chart_html_path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- The screen ----

// Notes when the page reports its chart drawn.
class TimedChart : public MNJSLineChartViewController {
public:
    std::optional<Clock::time_point> drawnAt;
    web::NavigationPolicy decidePolicyForNavigation(web::WebView& view, const web::NavigationAction& action) override {
        if (action.request.url.rfind("ios:chart_loaded", 0) == 0) drawnAt = Clock::now();
        return MNJSLineChartViewController::decidePolicyForNavigation(view, action);
    }
};

void turnUntil(const std::function<bool()>& done) {
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (!done() && Clock::now() < limit) {
        foundation::RunLoop::main().runUntilIdle();
        if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// Milliseconds from showing a new weight chart screen to its chart drawn; the screen is closed
// (as by Back) afterwards and the loop left to settle, as a user's next tap would find it.
double openWeightChart(ui::Window& window) {
    auto screen = std::make_shared<TimedChart>();
    screen->setChartType(MNChartType::Weight);
    const auto begin = Clock::now();
    window.setRootViewController(std::make_shared<ui::NavigationController>(screen));
    turnUntil([&] { return screen->drawnAt.has_value(); });
    const double spent = std::chrono::duration<double, std::milli>(*screen->drawnAt - begin).count();
    window.setRootViewController(nullptr);
    screen.reset();
    turnUntil([] { return !web::WebKitWebView::hasPendingWork(); });
    foundation::RunLoop::main().runUntilIdle();
    return spent;
}

void BM_ChartPageOpenAgainstBareViews(benchmark::State& state) {
    if (!web::WebKitWebView::displayAvailable()) {
        state.SkipWithError("needs a display");
        return;
    }
    bench::History& h = bench::notedHistory();
    const std::string html = chartPageText();
    const std::string base = web::fileURLForPath(MNTtcService::ttc_base_path() + "/");
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    // The engine's own start (its classes, the network process) is no part of either figure.
    {
        BareView warm;
        webkit_web_view_load_html(warm.view, html.c_str(), base.c_str());
        warm.waitForLoad();
    }
    BareView kept;
    webkit_web_view_load_html(kept.view, html.c_str(), base.c_str());
    kept.waitForLoad();

    std::vector<double> bareNew, bareKept, cold, first, again;
    for (auto _ : state) {
        {
            const auto begin = Clock::now();
            BareView fresh;
            webkit_web_view_load_html(fresh.view, html.c_str(), base.c_str());
            fresh.waitForLoad();
            bareNew.push_back(millisecondsSince(begin));
        }
        {
            const auto begin = Clock::now();
            webkit_web_view_reload(kept.view);
            kept.waitForLoad();
            bareKept.push_back(millisecondsSince(begin));
        }
        web::KeptWebViews::clear();
        cold.push_back(openWeightChart(*window));
        web::KeptWebViews::clear();
        MNTtcService::prepareChartPage();
        turnUntil([] { return !web::WebKitWebView::hasPendingWork(); });
        first.push_back(openWeightChart(*window));
        again.push_back(openWeightChart(*window));
    }
    web::KeptWebViews::clear();
    state.counters["cycles"] = h.cycles;
    state.counters["bare_new_ms"] = bench::median(bareNew);
    state.counters["first_cold_ms"] = bench::median(cold);
    state.counters["first_cold_per_bare_new"] = bench::median(cold) / bench::median(bareNew);
    state.counters["first_ms"] = bench::median(first);
    state.counters["first_per_bare_new"] = bench::median(first) / bench::median(bareNew);
    state.counters["bare_kept_reload_ms"] = bench::median(bareKept);
    state.counters["reopen_ms"] = bench::median(again);
    state.counters["reopen_per_bare_kept"] = bench::median(again) / bench::median(bareKept);
}
BENCHMARK(BM_ChartPageOpenAgainstBareViews)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

BENCHMARK_MAIN();
