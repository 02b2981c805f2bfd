// Opening the weight chart screen on the real page engine (run under xvfb-run) over 20 years of
// cycles and daily notes, in a window that shows the screen as the program's desktop window does:
// the screen drawn at the window's units (fitted to the monitor, not the phone's pixels a point),
// the page's own widget laid over it. Timed until the page reports its chart drawn and the window
// has painted a frame after it: the first open against a new bare WebKitGTK view in a window of
// its own, at the same zoom and size, loading the same page and making the same plot call with
// the same data, and the reopen after Back against a kept bare view loading the page's text again
// and making that call. Back is the main thread's longest hold from closing the screen until its
// kept view has loaded the page again (the goal is one frame). The first open is measured twice:
// cold (nothing prepared: the engine's process starts with the screen) and with the chart page
// prepared ahead and loaded by the time the user taps. Beside them, the page's zoom changes and
// size requests on the reopen (none are needed: the kept page is laid out at the window's units).
// The floors run in the same process, in turn with the screens so that a busy machine disturbs
// both alike; least values, medians and ratios are printed as counters.
//
//   xvfb-run -a build/bench/bench_chart_reopen

#include <benchmark/benchmark.h>

#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/DesktopHost.h"
#include "bench/HoldProbe.h"
#include "charts/MNJSLineChartViewController.h"
#include "fertility/MNTtcService.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/DateFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/web/KeptWebViews.h"
#include "platform/web/WebKitWebView.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point begin) { return std::chrono::duration<double, std::milli>(Clock::now() - begin).count(); }

// ---- The floor: bare WebKitGTK views, each in a window of its own ----

struct BareView {
    ::WebKitWebView* view = nullptr;
    GtkWidget* window = nullptr;
    bench::PaintCount painted;
    bool finished = false;
    bool drawn = false; // the page asked for ios:chart_loaded

    BareView(double units, double width, double height) {
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr));
        g_object_ref_sink(view);
        // The page laid out in points, drawn at the window's units, as the screen's page is.
        webkit_web_view_set_zoom_level(view, units);
        window = gtk_window_new();
        painted.follow(window);
        gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(std::lround(width * units)),
                                    static_cast<int>(std::lround(height * units)));
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
        gtk_window_present(GTK_WINDOW(window));
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](::WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<BareView*>(self)->finished = true;
                         }),
                         this);
        g_signal_connect(view, "decide-policy",
                         G_CALLBACK(+[](::WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) {
                             if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return gboolean(FALSE);
                             auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                             const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                             if (!uri || std::string(uri).rfind("ios:", 0) != 0) return gboolean(FALSE);
                             if (std::string(uri).rfind("ios:chart_loaded", 0) == 0) static_cast<BareView*>(self)->drawn = true;
                             webkit_policy_decision_ignore(decision);
                             return gboolean(TRUE);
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
    // The screen's two calls, as it makes them once the page has loaded, and the wait for the
    // chart drawn and a frame of the window painted after it.
    void plot(const std::vector<std::string>& calls) {
        drawn = false;
        for (const std::string& call : calls)
            webkit_web_view_evaluate_javascript(view, call.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        while (!drawn) g_main_context_iteration(nullptr, TRUE);
        const unsigned long before = painted.paints;
        const auto limit = Clock::now() + std::chrono::seconds(2);
        while (painted.paints == before && Clock::now() < limit) g_main_context_iteration(nullptr, FALSE);
    }
};

// The weight chart's calls over the latest two cycles, as the screen makes them.
std::vector<std::string> weightChartCalls() {
    const std::vector<Period> starts = Period::allPeriodStartDates();
    std::vector<Period> latest;
    if (starts.size() >= 2) latest.push_back(starts[starts.size() - 2]);
    if (!starts.empty()) latest.push_back(starts.back());
    return {"TTCModule.set_today(" + std::to_string(DayKeyFromDate(foundation::Clock::now())) + ")",
            MNTtcService::sharedService().loadChartFunctionCallForPeriods(latest, static_cast<unsigned>(MNChartType::Weight), 0,
                                                                         std::nullopt)};
}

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

void turnUntil(bench::DesktopWindow& desktop, const std::function<bool()>& done) {
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (!done() && Clock::now() < limit) {
        desktop.turn(false);
        if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// The page's zoom changes and size requests on the way, each a layout of the page.
struct Relayouts {
    int zooms = 0, sizes = 0;
};
void followRelayouts(ui::WebView& element, Relayouts& counted) {
    auto* engine = dynamic_cast<web::WebKitWebView*>(element.engine().get());
    GtkWidget* widget = engine ? engine->gtkWidget() : nullptr;
    if (!widget) return;
    g_signal_connect(widget, "notify::zoom-level", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer c) { ++static_cast<Relayouts*>(c)->zooms; }),
                     &counted);
    g_signal_connect(widget, "notify::height-request", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer c) { ++static_cast<Relayouts*>(c)->sizes; }),
                     &counted);
}
void stopFollowing(GtkWidget* widget, Relayouts& counted) {
    if (widget) g_signal_handlers_disconnect_by_data(widget, &counted);
}

ui::WebView* pageOf(ui::View& view) {
    if (auto* page = dynamic_cast<ui::WebView*>(&view)) return page;
    for (auto& s : view.subviews())
        if (auto* page = pageOf(*s)) return page;
    return nullptr;
}

struct Open {
    double drawn = 0; // ms from showing the screen to its chart drawn and a frame painted after it
    double back = 0;  // the main thread's longest hold from closing it until the loop settled
    double close = 0; // of which the closing itself
    Relayouts relayouts;
};

// Shows a new weight chart screen until its chart is drawn and the window has painted a frame
// after it, then closes it (as by Back) and leaves the loop to settle until its kept view has
// loaded again, as a user's next tap would find it.
Open openWeightChart(bench::DesktopWindow& desktop, ui::Window& window) {
    auto screen = std::make_shared<TimedChart>();
    screen->setChartType(MNChartType::Weight);
    Open open;
    const auto begin = Clock::now();
    window.setRootViewController(std::make_shared<ui::NavigationController>(screen));
    // From the element's first turn: the kept view is taken as the screen loads its view.
    GtkWidget* followed = nullptr;
    unsigned long paintsAtDrawn = 0;
    turnUntil(desktop, [&] {
        if (!followed && screen->isViewLoaded())
            if (ui::WebView* page = pageOf(*screen->view()))
                if (auto* engine = dynamic_cast<web::WebKitWebView*>(page->engine().get()); engine && engine->gtkWidget()) {
                    followRelayouts(*page, open.relayouts);
                    followed = engine->gtkWidget();
                }
        if (!screen->drawnAt) return false;
        if (paintsAtDrawn == 0) paintsAtDrawn = desktop.painted.paints + 1;
        return desktop.painted.paints >= paintsAtDrawn;
    });
    open.drawn = millisecondsSince(begin);
    stopFollowing(followed, open.relayouts);
    // Waits for the engine aside, the longest the main thread could answer nothing (a tap).
    bench::HoldProbe probe;
    window.setRootViewController(nullptr);
    screen.reset();
    desktop.refresh();
    open.close = probe.sinceLastTurn();
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while ((web::WebKitWebView::hasPendingWork() || web::KeptWebViews::count() == 0) && Clock::now() < limit) desktop.turn(true);
    const double worst = probe.stop();
    open.back = std::max(worst, open.close);
    desktop.turn(false);
    return open;
}

double minimum(const std::vector<double>& values) { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }

// The window, its engine started and the floors' two bare views (one kept, plotted).
struct Bench {
    bench::History& h = bench::notedHistory();
    const std::string html = chartPageText();
    const std::string base = web::fileURLForPath(MNTtcService::ttc_base_path() + "/");
    bench::DesktopWindow desktop;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    double units = 0;
    const double pageWidth = ui::Screen::bounds().width, pageHeight = 600;
    std::vector<std::string> calls;
    std::optional<BareView> kept;

    Bench() {
        window->makeKeyAndVisible();
        turnUntil(desktop, [&] { return desktop.drawnScale > 0; });
        units = desktop.drawnScale;
        // The engine's own start (its classes, the network process) is no part of either figure.
        {
            BareView warm(units, pageWidth, pageHeight);
            webkit_web_view_load_html(warm.view, html.c_str(), base.c_str());
            warm.waitForLoad();
        }
        calls = weightChartCalls();
        kept.emplace(units, pageWidth, pageHeight);
        webkit_web_view_load_html(kept->view, html.c_str(), base.c_str());
        kept->waitForLoad();
        kept->plot(calls);
    }
    ~Bench() {
        web::KeptWebViews::clear();
        ui::Application::shared().removeWindow(window.get());
    }
    double bareNew() {
        const auto begin = Clock::now();
        BareView fresh(units, pageWidth, pageHeight);
        webkit_web_view_load_html(fresh.view, html.c_str(), base.c_str());
        fresh.waitForLoad();
        fresh.plot(calls);
        return millisecondsSince(begin);
    }
    double bareKept() {
        const auto begin = Clock::now();
        // Its text again, as the kept pages load it: a reload would ask for the base folder.
        webkit_web_view_load_html(kept->view, html.c_str(), base.c_str());
        kept->waitForLoad();
        kept->plot(calls);
        return millisecondsSince(begin);
    }
};

void BM_ChartPageOpenAgainstBareViews(benchmark::State& state) {
    if (!web::WebKitWebView::displayAvailable()) {
        state.SkipWithError("needs a display");
        return;
    }
    Bench b;
    std::vector<double> bareNew, bareKept, first, again, back, closing, zooms, sizes;
    std::vector<double> firstRatio, againRatio;
    for (auto _ : state) {
        bareNew.push_back(b.bareNew());
        bareKept.push_back(b.bareKept());
        web::KeptWebViews::clear();
        MNTtcService::prepareChartPage();
        turnUntil(b.desktop, [] { return !web::WebKitWebView::hasPendingWork(); });
        first.push_back(openWeightChart(b.desktop, *b.window).drawn);
        const Open reopen = openWeightChart(b.desktop, *b.window);
        again.push_back(reopen.drawn);
        back.push_back(reopen.back);
        closing.push_back(reopen.close);
        zooms.push_back(reopen.relayouts.zooms);
        sizes.push_back(reopen.relayouts.sizes);
        firstRatio.push_back(first.back() / bareNew.back());
        againRatio.push_back(again.back() / bareKept.back());
    }
    state.counters["cycles"] = b.h.cycles;
    state.counters["units"] = b.units;
    state.counters["bare_new_ms_min"] = minimum(bareNew);
    state.counters["bare_new_ms"] = bench::median(bareNew);
    state.counters["first_ms_min"] = minimum(first);
    state.counters["first_ms"] = bench::median(first);
    state.counters["first_per_bare_new_min"] = minimum(firstRatio);
    state.counters["first_per_bare_new"] = bench::median(firstRatio);
    state.counters["bare_kept_reload_plot_ms_min"] = minimum(bareKept);
    state.counters["bare_kept_reload_plot_ms"] = bench::median(bareKept);
    state.counters["reopen_ms_min"] = minimum(again);
    state.counters["reopen_ms"] = bench::median(again);
    state.counters["reopen_per_bare_kept_min"] = minimum(againRatio);
    state.counters["reopen_per_bare_kept"] = bench::median(againRatio);
    state.counters["reopen_zooms"] = bench::median(zooms);
    state.counters["reopen_size_requests"] = bench::median(sizes);
    state.counters["back_hold_ms_min"] = minimum(back);
    state.counters["back_hold_ms"] = bench::median(back);
    state.counters["back_close_ms"] = bench::median(closing);
}
BENCHMARK(BM_ChartPageOpenAgainstBareViews)->Unit(benchmark::kMillisecond)->Iterations(9);

// Nothing prepared or kept: the screen's view is made with the engine up, and placed by the
// window as it is made.
void BM_ChartPageColdOpen(benchmark::State& state) {
    if (!web::WebKitWebView::displayAvailable()) {
        state.SkipWithError("needs a display");
        return;
    }
    Bench b;
    std::vector<double> bareNew, cold, coldRatio;
    for (auto _ : state) {
        bareNew.push_back(b.bareNew());
        web::KeptWebViews::clear();
        cold.push_back(openWeightChart(b.desktop, *b.window).drawn);
        coldRatio.push_back(cold.back() / bareNew.back());
    }
    state.counters["bare_new_ms"] = bench::median(bareNew);
    state.counters["first_cold_ms_min"] = minimum(cold);
    state.counters["first_cold_ms"] = bench::median(cold);
    state.counters["first_cold_per_bare_new_min"] = minimum(coldRatio);
    state.counters["first_cold_per_bare_new"] = bench::median(coldRatio);
}
BENCHMARK(BM_ChartPageColdOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
