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
//   reads nothing of the store (the first open at 2 years carries the engine's own start, as
//   the first page after the program's start does); and the summary's hold as it
//   opens, against the same open with the symptom count it asks for taken before;
// - the notes report, from the tap on its row to the composer open with the report, with the
//   main thread's longest hold on the way (the goal is one frame, 16 ms), against its floor:
//   plain SQLite printing every row of the notes.
//
// Each round opens the store afresh, so that every open is a first touch of the store. Work and
// floor alternate so that a busy machine disturbs both alike; the least and the median of each
// and their ratio are printed, and each figure's growth from 2 to 80 years.
//
//   build/bench/bench_notes_history [rounds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

#include "bench/BenchSupport.h"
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
#include "platform/graphics/Snapshot.h"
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
    // As the charts tab asks when it opens, and the count's turns taken meanwhile.
    MNNote2::keepSymptomUse();
    foundation::waitForBackgroundIdle();
    do foundation::RunLoop::main().runUntilIdle();
    while (foundation::OutsideWork::count() > 0);
}

// Takes every window off the screen. A window left there is drawn into every later screen's
// picture, and a report's composer page left there costs more to draw the longer the report.
void clearScreen() {
    auto& app = ui::Application::shared();
    const std::vector<std::shared_ptr<ui::Window>> windows = app.windows();
    for (const auto& window : windows) {
        window->setRootViewController(nullptr);
        app.removeWindow(window.get());
    }
    foundation::RunLoop::main().runUntilIdle();
}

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
                foundation::RunLoop::main().runUntilIdle();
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
    // The hold counted from `begin` on.
    void holdFrom(Clock::time_point begin) {
        last_ = begin;
        hold_ = 0;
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

// The main thread's longest hold from the charts summary's open until the loop settled, with
// nothing of the store read before it, or (the floor) with the symptom count it asks for taken
// already, as when a user comes back to it.
double openChartsSummary(WindowLoop& loop, bool countTaken) {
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
    if (!chart || chart->chartType() != MNChartType::Symptoms) std::abort();
    const bool drawn = loop.turnUntil([chart] {
        return chart->spinner() && !chart->spinner()->isAnimating() && chart->webView()->isUserInteractionEnabled();
    }, 60);
    run.wall = msSince(begin);
    run.hold = loop.hold();
    ui::Animation::setEnabled(true);
    if (!drawn || chart->selectedSymptoms().empty()) std::abort();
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
    std::size_t bytes = 0;
};

ReportRun tapReport(WindowLoop& loop) {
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
    reports->didSelectRow(*reports->tableView(), {0, 0});
    loop.turnUntil([&] { return reports->composer() != nullptr; }, 120);
    run.hold = loop.hold();
    run.wall = msSince(begin);
    if (!reports->composer()) std::abort();
    run.bytes = reports->composer()->message().body.size();
    window->setRootViewController(nullptr);
    foundation::RunLoop::main().runUntilIdle();
    return run;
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

struct Row {
    std::vector<double> work, floor, hold, floorHold;
};

void print(const char* what, int years, const Row& row, const char* floorName) {
    std::printf("%2d years %-26s %8.2f %8.2f | %-22s %8.2f %8.2f | ratio %5.2f", years, what, least(row.work),
                median(row.work), floorName, least(row.floor), median(row.floor), median(row.work) / median(row.floor));
    if (!row.hold.empty()) std::printf(" | hold %7.2f %7.2f (goal 16)", least(row.hold), median(row.hold));
    if (!row.floorHold.empty()) std::printf(" | floor's hold %7.2f %7.2f", least(row.floorHold), median(row.floorHold));
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    setenv("LANG", "en_US.UTF-8", 1);
    mail::ComposeViewController::setCanSendMail(true);
    // The composers' page engines need not be waited for between measures.
    foundation::RunLoop::main().setExternalWaitLimits(0.05, 0.5);
    std::printf("%-35s %8s %8s | %-22s %8s %8s\n", "ms", "least", "median", "floor", "least", "median");
    std::fflush(stdout);
    std::map<std::string, std::map<int, double>> growth;
    for (const int years : {2, 20, 40, 80}) {
        testsupport::TempFolder data;
        const std::string file = bench::writeUserFolder(data.path(), years);
        Row chart, choice, count, page, summary, report;
        const bool display = web::WebKitWebView::displayAvailable();
        std::size_t bytes = 0;
        for (int i = 0; i < rounds; ++i) {
            openStoreAsLaunched(data.path());
            foundation::UserDefaults::standard().removeObjectForKey(SymptomsChartSelectedSymptomIds);
            chart.work.push_back(openSymptomsChart());
            openStoreAsLaunched(data.path());
            foundation::UserDefaults::standard().removeObjectForKey(SymptomsChartSelectedSymptomIds);
            choice.work.push_back(chooseSymptoms());
            // The floor: the same open with the choice saved.
            openStoreAsLaunched(data.path());
            SaveSymptomsChartSelection(Symptom::allVisibleSymptoms(), std::vector<bool>(5, true));
            chart.floor.push_back(openSymptomsChart());
            choice.floor.push_back(chooseSymptoms());
            double longestTurn = 0;
            count.work.push_back(countSymptomUse(longestTurn));
            count.hold.push_back(longestTurn);
            count.floor.push_back(symptomsFloor(file));

            if (display) {
                // The page's first open after the store opened, the summary asking for the count
                // as it does; then its floor from the same start, its calls made ahead.
                bench::openReadyStore(data.path());
                foundation::UserDefaults::standard().removeObjectForKey(SymptomsChartSelectedSymptomIds);
                PageRun opened;
                {
                    WindowLoop loop;
                    opened = openSymptomsChartPage(loop);
                }
                page.work.push_back(opened.wall);
                page.hold.push_back(opened.hold);
                bench::openReadyStore(data.path());
                {
                    WindowLoop loop;
                    summary.work.push_back(openChartsSummary(loop, false));
                    summary.floor.push_back(openChartsSummary(loop, true));
                }
                bench::openReadyStore(data.path());
                foundation::UserDefaults::standard().removeObjectForKey(SymptomsChartSelectedSymptomIds);
                std::vector<std::string> calls = symptomsChartCalls();
                PageRun floor;
                {
                    WindowLoop loop;
                    floor = drawPreparedCalls(loop, std::move(calls));
                }
                page.floor.push_back(floor.wall);
                page.floorHold.push_back(floor.hold);
            }

            bench::openReadyStore(data.path());
            WindowLoop loop;
            const ReportRun run = tapReport(loop);
            report.work.push_back(run.wall);
            report.hold.push_back(run.hold);
            bytes = run.bytes;
            report.floor.push_back(notesFloor(file));
        }
        print("symptoms chart first open", years, chart, "saved choice");
        print("  of which the choice", years, choice, "saved choice");
        print("symptom count (turns)", years, count, "sqlite symptoms column");
        if (display) {
            print("symptoms chart page first", years, page, "same page, calls ahead");
            print("charts summary open, hold", years, summary, "count taken before");
        }
        else std::printf("%2d years symptoms chart page: no display (run under xvfb-run)\n", years);
        print("notes report tap", years, report, "sqlite printing notes");
        std::printf("         report %.1f MB\n", static_cast<double>(bytes) / 1e6);
        growth["symptoms chart"][years] = median(chart.work);
        growth["symptoms chart floor"][years] = median(chart.floor);
        growth["symptoms choice"][years] = median(choice.work);
        growth["symptom count (turns)"][years] = median(count.work);
        if (display) {
            growth["symptoms chart page"][years] = median(page.work);
            growth["symptoms chart page floor"][years] = median(page.floor);
            growth["symptoms chart page hold"][years] = median(page.hold);
            growth["charts summary hold"][years] = median(summary.work);
        }
        growth["report hold"][years] = median(report.hold);
        growth["report"][years] = median(report.work);
        MNDataStore::resetForTesting();
    }
    for (const auto& [what, by] : growth)
        std::printf("%-22s 80 years / 2 years: %.2f\n", what.c_str(), by.at(80) / by.at(2));
    return 0;
}
