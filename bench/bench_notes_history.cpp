// The two screens that once read every note on the main thread, on the data of a user who has
// been through every screen for 2, 20, 40 and 80 years:
//
// - the symptoms chart's first open with no choice saved (the most used symptoms picked), shown
//   in a window and drawn, against its floor in the same run: the same open with the choice
//   saved, which counts nothing;
// - the count of every note's symptoms that the chart's choice is made from, which the main loop
//   takes in short turns once the store is ready (the longest turn is its hold), against its floor: plain SQLite stepping through
//   the symptoms column;
// - the symptoms chart page's first open on the user's road (the charts summary shown, then its
//   Symptoms row tapped; no page kept from before, so the screen starts the page's process as
//   the first screen that shows a page does), on the loop as the window turns it, from the tap
//   to the page's report that it drew, with the main thread's longest hold on the way, against
//   its floor: the same page shown the same way, drawing the same call text made ahead, which
//   reads nothing of the store (the first open at the first age carries the engine's own
//   start, as the first page after the program's start does);
// - the charts summary's hold as it opens on a store opened afresh and read as the home screen
//   reads it after the launch, against the same open with the symptom count it asks for taken
//   before; the two alternate which goes first. Its ages are the newest years of the oldest
//   age's folder, which end in the same cycles: its rows tell of the newest cycle;
// - the notes report in the program's window (the screen drawn and the composer's page placed
//   over it after each turn that ran work, as the desktop window does), from the tap on its row
//   to the composer open with the report, with the
//   main thread's longest hold on the way and while the report reaches the composer's page (the
//   goal is one frame, 16 ms), against its floors: the same text formatted in one go from one
//   query of the notes, and the same text made in one go in the parts the screen reads (no
//   turns, composer or page); and the text from one query against plain SQLite printing every
//   row of the notes. The hold is told in its parts, the longest turn of the program's own work
//   and drawing and the window's longest frame, against a bare window showing the same page
//   loaded in one call, whose frames each draw the whole window as the program's do while the
//   composer slides in.
//   The Reports screen is shown and left to settle first, as a person reads it before the tap
//   (what it readies meanwhile, the composer's page, is made then).
//
// Each round opens the store afresh, so that every open is a first touch of the store, and takes
// every age in turn. Work and floor alternate so that a busy machine disturbs both alike; the
// least and the median of each and their ratio are printed, with the spread of each (the middle
// half of the runs, as a share of their median), and each figure's growth from the first age to
// the last.
//
//   build/bench/bench_notes_history [rounds] [chart|count|page|summary|report ...] [years ...]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <webkit/webkit.h>

#include "bench/BenchSupport.h"
#include "bench/DesktopHost.h"
#include "charts/MNChartsSummaryViewController.h"
#include "charts/MNJSLineChartViewController.h"
#include "charts/MNLineChartViewController.h"
#include "charts/SymptomPalette.h"
#include "charts/ReportsViewController.h"
#include "charts/SymptomsChartSelection.h"
#include "fertility/MNTtcService.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/Symptom.h"
#include "model/SymptomUse.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/ui/Snapshot.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/web/KeptWebViews.h"
#include "platform/web/WebKitWebView.h"

namespace {

using bench::least;
using bench::median;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point begin) { return std::chrono::duration<double, std::milli>(Clock::now() - begin).count(); }

// Lets the page engine finish what the screens before left it (the last report's composer
// page) so that a measure starts on a loop with nothing of theirs pending: runUntilIdle
// waits for that work, and would count it to the screen measured next.
void settle() {
    auto& loop = foundation::RunLoop::main();
    const double limit = loop.externalWaitLimit(), ceiling = loop.externalWaitCeiling();
    loop.setExternalWaitLimits(5, 60);
    loop.runUntilIdle();
    loop.setExternalWaitLimits(limit, ceiling);
}

// The store opened and what its opening leaves for later done, as by the time a user has
// reached a chart after the launch.
void openStoreAsLaunched(const std::filesystem::path& folder) {
    bench::openReadyStore(folder);
    // As the symptoms chart asks when it loads, and the count's turns taken meanwhile.
    MNNote2::keepSymptomUse();
    foundation::waitForBackgroundIdle();
    do foundation::RunLoop::main().runUntilIdle();
    while (foundation::OutsideWork::count() > 0);
}

using bench::clearScreen;

// The symptoms chart shown in a window until drawn; milliseconds from the tap. The chart's
// window is the only one on the screen, as when a user opens it.
double openSymptomsChart() {
    clearScreen();
    settle();
    const auto begin = Clock::now();
    auto screen = std::make_shared<MNLineChartViewController>();
    screen->setChartType(MNLineChartViewController::Symptoms);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window->makeKeyAndVisible();
    foundation::RunLoop::main().runUntilIdle();
    benchmark::DoNotOptimize(gfx::renderScreen(1).get());
    const double ms = msSince(begin);
    if (screen->selectedSymptoms().empty()) std::abort();
    clearScreen();
    return ms;
}

// The choice of symptoms alone, as the chart's open makes it; milliseconds.
double chooseSymptoms() {
    const std::vector<Symptom> symptoms = Symptom::allVisibleSymptoms();
    const auto begin = Clock::now();
    benchmark::DoNotOptimize(SymptomsChartSelection(symptoms).size());
    return msSince(begin);
}

// The count of every note's symptoms in the turns the main loop takes once the store is ready;
// milliseconds, with the longest turn (the longest the loop answers nothing meanwhile) in
// `longestTurn`. (It takes over the log of the store's own count: the store is opened afresh
// before anything reads that again.)
double countSymptomUse(double& longestTurn) {
    const auto begin = Clock::now();
    SymptomUse use(MNNote2::database(), [] { return true; });
    for (;;) {
        const auto turn = Clock::now();
        const SymptomUse::Progress progress = use.step(SymptomUse::kNotesATurn);
        longestTurn = std::max(longestTurn, msSince(turn));
        if (progress != SymptomUse::Progress::Counting) break;
    }
    if (use.progress() != SymptomUse::Progress::Done) std::abort();
    benchmark::DoNotOptimize(use.counts().size());
    return msSince(begin);
}

// The symptoms column stepped through by plain SQLite; milliseconds.
double symptomsFloor(const std::string& file) {
    const auto begin = Clock::now();
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT symptoms FROM ptnotes2 WHERE symptoms != ''", -1, &stmt, nullptr) != SQLITE_OK)
        std::abort();
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0));
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return msSince(begin);
}

// The platform's loop driven from GLib's as the window drives it (app/Desktop.cpp): the loop's
// due work in one dispatch of a source of its own, among the toolkit's and the page engine's
// sources. A timer of GLib's at the priority of input looks every millisecond: how late it
// comes is how long a tap would have waited, the longest of which is kept as the hold.
class WindowLoop {
public:
    WindowLoop() {
        static GSourceFuncs funcs = {
            [](GSource*, gint* timeout) -> gboolean {
                const double wait = foundation::RunLoop::main().nextDueBootTime() - foundation::Clock::bootTime();
                *timeout = wait <= 0 ? 0 : wait < 1e6 ? static_cast<gint>(std::ceil(wait * 1000)) : -1;
                return wait <= 0;
            },
            [](GSource*) -> gboolean {
                return foundation::RunLoop::main().nextDueBootTime() <= foundation::Clock::bootTime();
            },
            [](GSource*, GSourceFunc, gpointer) -> gboolean {
                const auto began = Clock::now();
                const double cpuBegan = threadCpuMs();
                foundation::RunLoop::main().runUntilIdle();
                if (afterWork()) afterWork()();
                longestOwnTurn() = std::max(longestOwnTurn(), msSince(began));
                longestOwnTurnCpu() = std::max(longestOwnTurnCpu(), threadCpuMs() - cpuBegan);
                return G_SOURCE_CONTINUE;
            },
            nullptr, nullptr, nullptr};
        source_ = g_source_new(&funcs, sizeof(GSource));
        g_source_attach(source_, nullptr);
        foundation::RunLoop::main().setWakeUp([] { g_main_context_wakeup(nullptr); });
        probe_ = g_timeout_add(1, [](gpointer self) -> gboolean {
            static_cast<WindowLoop*>(self)->probed();
            return G_SOURCE_CONTINUE;
        }, this);
    }
    ~WindowLoop() {
        g_source_remove(probe_);
        foundation::RunLoop::main().setWakeUp(nullptr);
        g_source_destroy(source_);
        g_source_unref(source_);
    }
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    // Turns GLib's loop until `done`, for at most `seconds`; answers `done`.
    bool turnUntil(const std::function<bool()>& done, double seconds) {
        const auto limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (!done() && Clock::now() < limit) g_main_context_iteration(nullptr, TRUE);
        return done();
    }
    // Until nothing of the loop is due and the page engine has nothing under way.
    void settle() {
        turnUntil([] {
            return foundation::RunLoop::main().nextDueBootTime() > foundation::Clock::bootTime() &&
                   !web::WebKitWebView::hasPendingWork();
        }, 60);
    }
    // What the window does after each turn that ran work (draws and places the pages).
    static std::function<void()>& afterWork() {
        static std::function<void()> work;
        return work;
    }
    // The longest of the loop's own turns (its due work, then what the window does after it), and
    // the most processor time the main thread spent in one: on a busy machine the two differ by
    // the time the thread waited for a core.
    static double& longestOwnTurn() {
        static double ms = 0;
        return ms;
    }
    static double& longestOwnTurnCpu() {
        static double ms = 0;
        return ms;
    }
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
    // The hold counted from `begin` on.
    void holdFrom(Clock::time_point begin) {
        last_ = begin;
        hold_ = 0;
        longestOwnTurn() = 0;
        longestOwnTurnCpu() = 0;
    }
    double hold() {
        probed();
        return hold_;
    }

private:
    void probed() {
        const auto now = Clock::now();
        hold_ = std::max(hold_, std::chrono::duration<double, std::milli>(now - last_).count() - 1);
        last_ = now;
    }
    GSource* source_ = nullptr;
    guint probe_ = 0;
    Clock::time_point last_ = Clock::now();
    double hold_ = 0;
};

struct PageRun {
    double wall = 0;       // from the tap to the page's report that it drew
    double hold = 0;       // the main thread's longest hold on the way
};

// What the home screen reads of the cycles as it shows after the launch (its countdown, today's
// period day, its cycle-day strip): a user reaches the charts from there, the period lists read.
void readAsHomeShows() {
    const foundation::Date now = foundation::Clock::now();
    benchmark::DoNotOptimize(Period::nextPeriodDate());
    benchmark::DoNotOptimize(Period::isDatePeriodDayWithAllowance(now) && !Period::containsPeriodEndDate(now));
    benchmark::DoNotOptimize(Period::currentCycleDay());
    benchmark::DoNotOptimize(Period::nextFertileCDRange());
}

// The main thread's longest hold from the charts summary's open until the loop settled, on a
// store opened afresh and read as the home screen reads it: with nothing else of it read
// before, as on the first visit after the launch, or (the floor) with the symptom count a
// symptoms chart takes already taken, as when a user comes back to it.
double openChartsSummary(const std::filesystem::path& folder, bool countTaken) {
    bench::openReadyStore(folder);
    readAsHomeShows();
    WindowLoop loop;
    clearScreen();
    if (countTaken) MNNote2::keepSymptomUse();
    loop.settle();
    loop.holdFrom(Clock::now());
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(std::make_shared<MNChartsSummaryViewController>()));
    window->makeKeyAndVisible();
    benchmark::DoNotOptimize(gfx::renderScreen(1).get());
    loop.settle();
    const double hold = loop.hold();
    clearScreen();
    return hold;
}

// The charts summary shown and drawn, then its Symptoms row tapped until the page reports its
// chart drawn (the screen stops its spinner and takes touches). No page is kept from before:
// the screen starts its page's process, as the first screen that shows a page does. The
// push's slide is left out: it is the same at any length of history.
PageRun openSymptomsChartPage(WindowLoop& loop) {
    // The page's files in the data folder, as the launch leaves them.
    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    clearScreen();
    web::KeptWebViews::clear();
    loop.settle();
    PageRun run;
    loop.holdFrom(Clock::now());
    auto summary = std::make_shared<MNChartsSummaryViewController>();
    auto nav = std::make_shared<ui::NavigationController>(summary);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    benchmark::DoNotOptimize(gfx::renderScreen(1).get());
    loop.settle();
    ui::Animation::setEnabled(false);
    const auto begin = Clock::now();
    loop.holdFrom(begin);
    summary->chartSummaryButtonTapped(*summary->chartSummaryButton(3));
    auto* chart = dynamic_cast<MNJSLineChartViewController*>(nav->topViewController());
    if (!chart || chart->chartType() != MNChartType::Symptoms) {
        std::fprintf(stderr, "the Symptoms row opened no symptoms chart\n");
        std::abort();
    }
    const bool drawn = loop.turnUntil([chart] {
        return chart->spinner() && !chart->spinner()->isAnimating() && chart->webView()->isUserInteractionEnabled();
    }, 60);
    run.wall = msSince(begin);
    run.hold = loop.hold();
    ui::Animation::setEnabled(true);
    if (!drawn) {
        std::fprintf(stderr, "the symptoms chart's page reported no chart drawn in 60 s\n");
        std::abort();
    }
    if (chart->selectedSymptoms().empty()) {
        std::fprintf(stderr, "the symptoms chart opened with no symptom chosen\n");
        std::abort();
    }
    clearScreen();
    return run;
}

// Hears the chart page: runs the calls made ahead once it has loaded, and takes its report
// that it drew.
class PageWatch : public web::WebViewDelegate {
public:
    PageWatch(ui::WebView& page, std::vector<std::string> calls) : page_(page), calls_(std::move(calls)) {}
    bool drawn = false;
    void draw() {
        for (const std::string& call : calls_)
            page_.evaluateJavaScript(call, [](const nlohmann::json&, const std::optional<foundation::Error>&) {});
    }
    web::NavigationPolicy decidePolicyForNavigation(web::WebView&, const web::NavigationAction& action) override {
        if (action.request.url.rfind("ios:", 0) != 0) return web::NavigationPolicy::Allow;
        if (action.request.url.rfind("ios:chart_loaded", 0) == 0) drawn = true;
        return web::NavigationPolicy::Cancel;
    }
    void webViewDidFinishLoad(web::WebView&) override { draw(); }

private:
    ui::WebView& page_;
    std::vector<std::string> calls_;
};

// The two calls the symptoms chart makes for the newest two cycles with the choice it opens with.
std::vector<std::string> symptomsChartCalls() {
    const std::vector<Symptom> symptoms = Symptom::allVisibleSymptoms();
    const std::vector<bool> selected = SymptomsChartSelection(symptoms);
    nlohmann::json shown = nlohmann::json::array(), colors = nlohmann::json::object();
    for (std::size_t i = 0; i < symptoms.size(); ++i) {
        if (i < selected.size() && selected[i]) shown.push_back(symptoms[i].primaryKey());
        colors[std::to_string(symptoms[i].primaryKey())] = SymptomPalette::hexForIndex(i);
    }
    const std::vector<Period> starts = Period::allPeriodStartDates();
    std::vector<Period> latest;
    if (starts.size() >= 2) latest.push_back(starts[starts.size() - 2]);
    if (!starts.empty()) latest.push_back(starts.back());
    return {"TTCModule.set_today(" + std::to_string(DayKeyFromDate(foundation::Clock::now())) + ")",
            MNTtcService::sharedService().loadChartFunctionCallForPeriods(
                latest, static_cast<unsigned>(MNChartType::Symptoms), 0,
                nlohmann::json{{"symptoms_to_show", shown}, {"symptoms_colors_map", colors}})};
}

// The floor: the page shown as the screen shows it, at the same place in a window of its own
// with no page kept, drawing the calls made ahead; from the "tap" that adds it until it reports
// the chart drawn. Nothing of it reads the store: what is left is the page's process, its load
// and its drawing, which the screen cannot do without.
PageRun drawPreparedCalls(WindowLoop& loop, std::vector<std::string> calls) {
    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    clearScreen();
    web::KeptWebViews::clear();
    auto host = std::make_shared<ui::ViewController>();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(host));
    window->makeKeyAndVisible();
    benchmark::DoNotOptimize(gfx::renderScreen(1).get());
    loop.settle();
    PageRun run;
    const auto begin = Clock::now();
    loop.holdFrom(begin);
    const ui::Rect b = host->view()->bounds();
    auto page = std::make_shared<ui::WebView>(ui::Rect{0, 0, b.width, std::rint(0.45 * b.height)});
    page->setScrollEnabled(false);
    host->view()->addSubview(page);
    auto watch = std::make_shared<PageWatch>(*page, std::move(calls));
    const bool loaded = MNTtcService::showChartPage(*page);
    page->setDelegate(watch);
    if (loaded) watch->draw();
    const bool drawn = loop.turnUntil([&] { return watch->drawn; }, 60);
    run.wall = msSince(begin);
    run.hold = loop.hold();
    if (!drawn) std::abort();
    page->setDelegate({});
    page->removeFromSuperview();
    page.reset();
    clearScreen();
    return run;
}

struct ReportRun {
    double wall = 0; // from the tap to the composer open with the report
    double hold = 0; // the main thread's longest hold on the way
    double ownTurn = 0; // of which the longest turn of the program's work and drawing of its screen
    double ownTurnCpu = 0; // the most processor time of one such turn
    double frame = 0;   // and the window's longest frame
    double draw = 0;    // with the longest drawing of the screen in one
    std::size_t bytes = 0;
    std::string body;
    std::shared_ptr<const gfx::Image> screen; // the composer's screen as the window drew it
};

ReportRun tapReport(WindowLoop& loop) {
    // The window draws frames and shows the pages itself, and the screen readies what it can
    // while the person reads it.
    gfx::setFramesWillBeDrawn(true);
    // One window for the program's life, as the person's: its first frames are behind it.
    static auto* desktop = new bench::DesktopWindow();
    // The window places the pages only while this row turns it: a host that places nothing
    // after the turns would leave the later rows' pages in their own windows at its scale.
    web::WebKitWebView::setHostPlacesPages([] { desktop->refresh(); });
    WindowLoop::afterWork() = [] { desktop->refresh(); };
    // The Reports screen's window the only one, as when a person opens it.
    clearScreen();
    auto reports = std::make_shared<ReportsViewController>(ui::TableViewStyle::Grouped);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(reports));
    window->makeKeyAndVisible();
    foundation::RunLoop::main().runUntilIdle();
    settle();
    loop.settle();
    ReportRun run;
    const auto begin = Clock::now();
    loop.holdFrom(begin);
    desktop->restartFrames();
    reports->didSelectRow(*reports->tableView(), {0, 0});
    loop.turnUntil([&] { return reports->composer() != nullptr; }, 120);
    run.wall = msSince(begin);
    // The hold goes on until the page has the report: the body reaches the page after the
    // composer is presented. The page's own process may take a minute more to lay out
    // megabytes, which holds nothing of the window: ten seconds take the hand-over.
    loop.turnUntil([] { return foundation::OutsideWork::count() == 0 && !web::WebKitWebView::hasPendingWork(); }, 10);
    run.hold = loop.hold();
    run.ownTurn = WindowLoop::longestOwnTurn();
    run.ownTurnCpu = WindowLoop::longestOwnTurnCpu();
    run.frame = desktop->painted.longestFrame;
    run.draw = desktop->longestDraw;
    if (!reports->composer()) std::abort();
    run.body = reports->composer()->message().body;
    run.screen = gfx::renderScreen(desktop->drawnScale);
    run.bytes = run.body.size();
    window->setRootViewController(nullptr);
    foundation::RunLoop::main().runUntilIdle();
    // The pages no longer shown taken out, and the pages of the rows after this one left to
    // windows of their own, as at the first age.
    desktop->refresh();
    WindowLoop::afterWork() = nullptr;
    web::WebKitWebView::setHostPlacesPages(nullptr);
    return run;
}

// The floor of the window's holds: the simplest window showing what the program's shows once the
// report is in the composer, the composer's screen as a picture under a bare WebKitGTK view at the
// body's place, at the same units and with the same renderer, the report's page loaded into it in
// one call. Each of its frames draws the whole window, the picture anew, as the program's window
// does while its screen changes (the composer sliding in). Its longest hold and longest frame
// from the call until the page has loaded and a frame was painted after.
struct BareWindowRun {
    double hold = 0;
    double frame = 0;
};

struct BareReportWindow {
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    ::WebKitWebView* view = nullptr;
    bench::PaintCount painted;
    std::shared_ptr<const gfx::Image> screen;
    double units = 1;
    bool loaded = false;
    bool whole = false; // each frame draws the whole window

    BareReportWindow() {
        units = bench::fittedUnits();
        const ui::Rect bounds = ui::Screen::bounds();
        window = gtk_window_new();
        painted.follow(window);
        g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                             g_signal_connect(gtk_widget_get_frame_clock(w), "before-paint",
                                              G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                                  auto* bare = static_cast<BareReportWindow*>(self);
                                                  if (bare->whole) gtk_widget_queue_draw(bare->area);
                                              }),
                                              self);
                         }),
                         this);
        gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(std::ceil(bounds.width * units)),
                                    static_cast<int>(std::ceil(bounds.height * units)));
        GtkWidget* overlay = gtk_overlay_new();
        area = gtk_drawing_area_new();
        gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), +[](GtkDrawingArea*, cairo_t* cr, int, int, gpointer self) {
            auto* bare = static_cast<BareReportWindow*>(self);
            if (!bare->screen) return;
            cairo_scale(cr, bare->units, bare->units);
            gfx::DrawingContext ctx(cr);
            ctx.drawImage(*bare->screen, {0, 0, bare->screen->size().width, bare->screen->size().height});
        }, this, nullptr);
        gtk_overlay_set_child(GTK_OVERLAY(overlay), area);
        GtkWidget* fixed = gtk_fixed_new();
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), fixed);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr));
        webkit_web_view_set_zoom_level(view, units);
        // The composer's body page: below its header lines, to the screen's foot.
        const double top = 196;
        gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(std::lround(bounds.width * units)),
                                    static_cast<int>(std::lround((bounds.height - top) * units)));
        gtk_fixed_put(GTK_FIXED(fixed), GTK_WIDGET(view), 0, std::lround(top * units));
        gtk_window_set_child(GTK_WINDOW(window), overlay);
        gtk_window_present(GTK_WINDOW(window));
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](::WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<BareReportWindow*>(self)->loaded = true;
                         }),
                         this);
    }

    BareWindowRun show(WindowLoop& loop, const std::string& body, std::shared_ptr<const gfx::Image> picture) {
        screen = std::move(picture);
        gtk_widget_queue_draw(area);
        // The page before emptied, as the composer's page is between reports.
        load(loop, "<!DOCTYPE html><html><body></body></html>");
        loop.settle();
        BareWindowRun run;
        loop.holdFrom(Clock::now());
        painted.restart();
        whole = true;
        load(loop, body);
        loop.turnUntil([] { return !web::WebKitWebView::hasPendingWork(); }, 10);
        run.hold = loop.hold();
        run.frame = painted.longestFrame;
        whole = false;
        return run;
    }

private:
    // Loads `html` and turns until it has loaded and a frame was painted after.
    void load(WindowLoop& loop, const std::string& html) {
        loaded = false;
        webkit_web_view_load_html(view, html.c_str(), "about:blank");
        loop.turnUntil([this] { return loaded; }, 120);
        const unsigned long before = painted.paints;
        gtk_widget_queue_draw(GTK_WIDGET(view));
        loop.turnUntil([&] { return painted.paints > before; }, 2);
    }
};

// The floor of the report: the same text formatted from one query of the notes, in one go on
// the main thread, with no turns, composer or page; milliseconds. It must be the composer's text.
double reportFromOneQuery(const std::string& composed) {
    const auto begin = Clock::now();
    const std::string body = ReportsViewController::notesReportBody(SIZE_MAX);
    const double ms = msSince(begin);
    if (body != composed) {
        std::fprintf(stderr, "the report from one query differs from the composer's\n");
        std::abort();
    }
    return ms;
}

// The report's text read a few notes a read as the screen's turns read it, made in one go;
// milliseconds.
double reportInParts() {
    const auto begin = Clock::now();
    benchmark::DoNotOptimize(ReportsViewController::notesReportBody().size());
    return msSince(begin);
}

// Every row of the notes printed by plain SQLite; milliseconds.
double notesFloor(const std::string& file) {
    const auto begin = Clock::now();
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    benchmark::DoNotOptimize(bench::floorRows(raw, {{"SELECT * FROM ptnotes2 ORDER BY yyyymmdd"}}).size());
    sqlite3_close(raw);
    return msSince(begin);
}

// The newest `years` of a user's data folder of more years (bench::writeUserFolder's, which
// ends on 2 April 2018), copied into `to`: its notes and period events from the first start of
// that span on. Every age made so ends in the same cycles with the same notes and differs from
// the others only in the history behind them.
void copyNewestYears(const std::filesystem::path& from, const std::string& file, const std::filesystem::path& to,
                     int years) {
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    const std::string copied = (to / std::filesystem::relative(file, from)).string();
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(copied.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    auto run = [raw](const char* sql, std::int64_t key) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) != SQLITE_OK) std::abort();
        sqlite3_bind_int64(stmt, 1, key);
        const int rc = sqlite3_step(stmt);
        const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) std::abort();
        return value;
    };
    const std::int64_t first =
        run("SELECT min(yyyymmdd) FROM periods WHERE type = 0 AND yyyymmdd >= ?", (2018 - years) * 10000 + 402);
    if (first == 0) std::abort();
    run("DELETE FROM ptnotes2 WHERE yyyymmdd < ?", first);
    run("DELETE FROM periods WHERE yyyymmdd < ?", first);
    if (sqlite3_exec(raw, "VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(raw);
}

struct Row {
    std::vector<double> work, floor, hold, floorHold;
    // The hold's parts: the program's own turns, and the window's frames (and the floor's).
    std::vector<double> ownTurn, ownTurnCpu, frame, floorFrame, draw;
};

// The middle half of the values' spread, as a share of their median: how far two runs of the
// same measure may differ.
double spread(std::vector<double> values) {
    if (values.size() < 4) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return (values[(3 * n) / 4] - values[n / 4]) / median(values);
}

void print(const char* what, int years, const Row& row, const char* floorName) {
    std::printf("%2d years %-26s %8.2f %8.2f | %-22s %8.2f %8.2f | ratio %5.2f", years, what, least(row.work),
                median(row.work), floorName, least(row.floor), median(row.floor), median(row.work) / median(row.floor));
    if (!row.hold.empty()) std::printf(" | hold %7.2f %7.2f (goal 16)", least(row.hold), median(row.hold));
    if (!row.floorHold.empty()) std::printf(" | floor's hold %7.2f %7.2f", least(row.floorHold), median(row.floorHold));
    if (!row.ownTurn.empty()) std::printf(" | own turns %7.2f %7.2f", least(row.ownTurn), median(row.ownTurn));
    if (!row.ownTurnCpu.empty())
        std::printf(" (processor %5.2f %5.2f)", least(row.ownTurnCpu), median(row.ownTurnCpu));
    if (!row.frame.empty()) std::printf(" | frames %7.2f %7.2f", least(row.frame), median(row.frame));
    if (!row.draw.empty()) std::printf(" (our drawing %5.2f %5.2f)", least(row.draw), median(row.draw));
    if (!row.floorFrame.empty()) std::printf(" | floor's frames %7.2f %7.2f", least(row.floorFrame), median(row.floorFrame));
    std::printf(" | spread %.0f%% / %.0f%%\n", 100 * spread(row.work), 100 * spread(row.floor));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // The rows and ages named after the rounds, or all of them.
    std::vector<std::string> rows;
    std::vector<int> ages;
    for (int i = 2; i < argc; ++i) {
        const int years = std::atoi(argv[i]);
        if (years > 0) ages.push_back(years);
        else rows.emplace_back(argv[i]);
    }
    if (ages.empty()) ages = {2, 20, 40, 80};
    auto runs = [&rows](const char* row) { return rows.empty() || std::find(rows.begin(), rows.end(), row) != rows.end(); };
    setenv("LANG", "en_US.UTF-8", 1);
    mail::ComposeViewController::setCanSendMail(true);
    // The composers' page engines need not be waited for between measures.
    foundation::RunLoop::main().setExternalWaitLimits(0.05, 0.5);
    std::printf("%-35s %8s %8s | %-22s %8s %8s\n", "ms", "least", "median", "floor", "least", "median");
    std::fflush(stdout);
    std::map<std::string, std::map<int, std::pair<double, double>>> growth; // least and median
    auto grew = [&growth](const std::string& what, int years, const std::vector<double>& values) {
        growth[what][years] = {least(values), median(values)};
    };
    const bool display = web::WebKitWebView::displayAvailable();
    // Every age's folder written first, then each round takes every age in turn, so that a busy
    // spell of the machine weighs on all ages alike and their growth is measured in the same run.
    struct Age {
        int years = 0;
        testsupport::TempFolder data;
        std::string file;
        // The summary's: the newest years of the oldest age's folder.
        testsupport::TempFolder newest;
        Row chart, choice, count, page, summary, report, reportText, reportRows, reportHold;
        std::size_t bytes = 0;
    };
    std::vector<std::unique_ptr<Age>> all;
    for (const int years : ages) {
        auto age = std::make_unique<Age>();
        age->years = years;
        age->file = bench::writeUserFolder(age->data.path(), years);
        all.push_back(std::move(age));
    }
    const Age& oldest = **std::max_element(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->years < b->years; });
    if (display && runs("summary")) {
        // The summary's rows tell of the newest cycle (its symptoms, moods, length): its ages are
        // the same user's newest years, so that they differ only in the history behind.
        for (const auto& age : all) copyNewestYears(oldest.data.path(), oldest.file, age->newest.path(), age->years);
        // Its first draw in the process (pictures and fonts loaded) is left out of the row, so
        // that it weighs the same at every age.
        openChartsSummary(all.front()->newest.path(), false);
        openChartsSummary(all.front()->newest.path(), true);
    }
    if (display && runs("report")) {
        // The engine's start (its library loaded) is the program's first page's, whichever
        // screen shows it: taken before the rounds, so that each report's hold is its own.
        auto page = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 600});
        page->loadHTMLString("<p>ready</p>", {});
        settle();
    }
    for (int i = 0; i < rounds; ++i) {
        for (const auto& age : all) {
            const std::filesystem::path& folder = age->data.path();
            if (runs("chart")) {
                openStoreAsLaunched(folder);
                foundation::UserDefaults::standard().removeObjectForKey(SymptomsChartSelectedSymptomIds);
                age->chart.work.push_back(openSymptomsChart());
                openStoreAsLaunched(folder);
                foundation::UserDefaults::standard().removeObjectForKey(SymptomsChartSelectedSymptomIds);
                age->choice.work.push_back(chooseSymptoms());
                // The floor: the same open with the choice saved.
                openStoreAsLaunched(folder);
                SaveSymptomsChartSelection(Symptom::allVisibleSymptoms(), std::vector<bool>(5, true));
                age->chart.floor.push_back(openSymptomsChart());
                age->choice.floor.push_back(chooseSymptoms());
            }
            if (runs("count")) {
                openStoreAsLaunched(folder);
                double longestTurn = 0;
                age->count.work.push_back(countSymptomUse(longestTurn));
                age->count.hold.push_back(longestTurn);
                age->count.floor.push_back(symptomsFloor(age->file));
            }
            if (display && runs("page")) {
                // The page's first open after the store opened, the summary asking for the count
                // as it does; then its floor from the same start, its calls made ahead.
                bench::openReadyStore(folder);
                foundation::UserDefaults::standard().removeObjectForKey(SymptomsChartSelectedSymptomIds);
                PageRun opened;
                {
                    WindowLoop loop;
                    opened = openSymptomsChartPage(loop);
                }
                age->page.work.push_back(opened.wall);
                age->page.hold.push_back(opened.hold);
                bench::openReadyStore(folder);
                foundation::UserDefaults::standard().removeObjectForKey(SymptomsChartSelectedSymptomIds);
                std::vector<std::string> calls = symptomsChartCalls();
                PageRun floor;
                {
                    WindowLoop loop;
                    floor = drawPreparedCalls(loop, std::move(calls));
                }
                age->page.floor.push_back(floor.wall);
                age->page.floorHold.push_back(floor.hold);
            }
            if (display && runs("summary")) {
                // Each open from a store opened afresh; which of the pair goes first alternates.
                const bool workFirst = i % 2 == 0;
                for (const bool countTaken : {!workFirst, workFirst})
                    (countTaken ? age->summary.floor : age->summary.work)
                        .push_back(openChartsSummary(age->newest.path(), countTaken));
            }
            if (runs("report")) {
                bench::openReadyStore(folder);
                WindowLoop loop;
                const ReportRun run = tapReport(loop);
                age->report.work.push_back(run.wall);
                age->report.hold.push_back(run.hold);
                age->bytes = run.bytes;
                age->report.floor.push_back(reportFromOneQuery(run.body));
                age->reportText.work.push_back(run.wall);
                age->reportText.floor.push_back(reportInParts());
                age->reportRows.work.push_back(age->report.floor.back());
                age->reportRows.floor.push_back(notesFloor(age->file));
                if (display) {
                    static auto* bare = new BareReportWindow();
                    const BareWindowRun floor = bare->show(loop, run.body, run.screen);
                    age->reportHold.work.push_back(run.hold);
                    age->reportHold.ownTurn.push_back(run.ownTurn);
                    age->reportHold.ownTurnCpu.push_back(run.ownTurnCpu);
                    age->reportHold.frame.push_back(run.frame);
                    age->reportHold.draw.push_back(run.draw);
                    age->reportHold.floor.push_back(floor.hold);
                    age->reportHold.floorFrame.push_back(floor.frame);
                }
            }
            MNDataStore::resetForTesting();
        }
    }
    for (const auto& age : all) {
        const int years = age->years;
        if (runs("chart")) {
            print("symptoms chart first open", years, age->chart, "saved choice");
            print("  of which the choice", years, age->choice, "saved choice");
            grew("symptoms chart", years, age->chart.work);
            grew("symptoms chart floor", years, age->chart.floor);
            grew("symptoms choice", years, age->choice.work);
        }
        if (runs("count")) {
            print("symptom count (turns)", years, age->count, "sqlite symptoms column");
            grew("symptom count (turns)", years, age->count.work);
        }
        if (!display && (runs("page") || runs("summary")))
            std::printf("%2d years symptoms chart page, charts summary: no display (run under xvfb-run)\n", years);
        if (display && runs("page")) {
            print("symptoms chart page first", years, age->page, "same page, calls ahead");
            grew("symptoms chart page", years, age->page.work);
            grew("symptoms chart page floor", years, age->page.floor);
            grew("symptoms chart page hold", years, age->page.hold);
        }
        if (display && runs("summary")) {
            print("charts summary open, hold", years, age->summary, "count taken before");
            grew("charts summary hold", years, age->summary.work);
            grew("charts summary floor", years, age->summary.floor);
        }
        if (runs("report")) {
            print("notes report tap", years, age->report, "same text, one query");
            print("notes report tap", years, age->reportText, "same text, no turns");
            print("  its text, one query", years, age->reportRows, "sqlite printing notes");
            if (!age->reportHold.work.empty()) print("  its window's hold", years, age->reportHold, "bare window, same page");
            std::printf("         report %.1f MB\n", static_cast<double>(age->bytes) / 1e6);
            grew("report hold", years, age->report.hold);
            grew("report", years, age->report.work);
        }
    }
    const int first = ages.front(), last = ages.back();
    for (const auto& [what, by] : growth)
        std::printf("%-26s %d years / %d years: least %.2f, median %.2f\n", what.c_str(), last, first,
                    by.at(last).first / by.at(first).first, by.at(last).second / by.at(first).second);
    return 0;
}
