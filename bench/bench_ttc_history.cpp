// TTC mode on a history without ovulation rows (a backup restored from before the mode was on,
// or the mode's rows lost), on the data of a user who has been through every screen for 2, 20,
// 40 and 80 years: the store made ready with TTC mode on asks the updater to compute every start
// without a row, as the launch and a restore do, through the shipped module. Each run is a
// program of its own, started as the user's is: the page engine has not started, so its start
// is inside the clock, and home shows, following the answer as it does in the window. Timed
// from the ask to the answer stored, with the main thread's longest
// hold on the way (the longest gap between the turns of a probe of the first rank on the main
// loop, from the ask on; the goal is one frame, 16 ms), against its floor in the same run: a program that starts the engine at once, reads
// the same notes in one query and the rest of the document, runs the shipped module once on the
// call in an engine of its own and stores its answer in one transaction, all on the main
// thread (its hold is its whole time). Road and floor alternate, so that a busy machine
// disturbs both alike; the least and the median of each, of their paired ratios and of the
// holds are printed.
//
//   build/bench/bench_ttc_history [rounds] [years ...]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "bench/BenchSupport.h"
#include "bench/HoldProbe.h"
#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "fertility/TtcBridge.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/TtcCalls.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/PageScriptEngine.h"
#include "platform/web/WebKitWebView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "shell/MainViewController.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <class Work>
double milliseconds(Work work) {
    const auto start = Clock::now();
    work();
    return millisecondsSince(start);
}

// The store of the age's folder opened as the launch leaves it, TTC mode on, the shipped module
// installed, and no ovulation row.
std::size_t openWithoutRows(const std::filesystem::path& folder) {
    bench::openReadyStore(folder);
    auto& service = MNTtcService::sharedService();
    service.resetForTesting();
    foundation::UserDefaults::standard().setBool(TTCModeKey, true);
    service.registerDefaults();
    service.copyTTCResourcesToDocumentsDirectoryIfNeeded();
    bench::mustWrite(MNOvulation::database()->executeUpdate("DELETE FROM ovulations"));
    return Period::startPeriodsYYYYMMDDSet().size();
}

struct Road {
    double total = 0;
    double hold = 0;
};

// The updater asked to match the starts, as the ready store and the module page ask it, until
// every start has its row.
Road computeMissingRows(std::size_t starts) {
    auto& service = MNTtcService::sharedService();
    auto updater = std::make_shared<MNTtcUpdater>(service.moduleRunner());
    service.setActiveUpdater(updater);
    bool stored = false;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNOvulationsChangedNotification, [&stored](const foundation::Notification&) { stored = true; });
    // The loop is driven as the window's is: the run loop's turns and GLib's, one after the other.
    bench::HoldProbe probe;
    Road road;
    const auto start = Clock::now();
    probe.restart();
    updater->matchStartPeriodsWithOvulations();
    while (!stored) {
        foundation::RunLoop::main().runUntilIdle();
        g_main_context_iteration(nullptr, FALSE);
    }
    road.hold = probe.stop();
    road.total = millisecondsSince(start);
    if (MNOvulation::ovulationsCycleSet().size() != starts) {
        std::fprintf(stderr, "not every start has its row\n");
        std::abort();
    }
    service.resetForTesting();
    return road;
}

// The floor: the engine started at once, the same notes in one query, the rest of the document,
// the module run once and its answer stored.
double floorOnce(std::size_t starts) {
    const auto start = Clock::now();
    web::PageScriptEngine::prepare();
    std::string notes;
    MNNote2::appendDataForTTCJSBetweenYYYYMMDD(notes, 0, 0, TtcCalls::excludedNoteAttributes(), false);
    nlohmann::json cycles = nlohmann::json::array();
    for (DayKey day : Period::startPeriodsYYYYMMDDSet()) cycles.push_back(day);
    const nlohmann::json document = TtcCalls::dataDocument(nlohmann::json::array());
    std::string call = "TTCModule.get_ovulations(" + cycles.dump() + ", {";
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it != document.begin()) call += ',';
        call += nlohmann::json(it.key()).dump() + ":";
        call += it.key() == "notes" ? "[" + notes + "]" : it.value().dump();
    }
    call += "}, {\"platform\":\"ios\"})";
    const std::string html = foundation::readFile(MNTtcService::ttc_html_path()).value_or("");
    auto engine = web::PageScriptEngine::load(html, MNTtcService::ttc_base_path());
    const auto reply = TtcBridge::parseOvulationsReply(engine ? engine->evaluate(call) : "");
    bench::mustWrite(reply && TtcBridge::storeOvulationsReply(*reply));
    const double ms = millisecondsSince(start);
    if (MNOvulation::ovulationsCycleSet().size() != starts) {
        std::fprintf(stderr, "the floor's module answered no row for some start\n");
        std::abort();
    }
    return ms;
}

// What a commit on the main loop would hold it for: a commit waits for the disk (the answer's
// is made on a worker). A bare commit of a few rows, journalled as the store is, on the same disk.
std::vector<double> bareCommits(const std::filesystem::path& folder, int count) {
    sqlite3* db = nullptr;
    const std::string path = (folder / "bare-commit.sqlite").string();
    std::vector<double> times;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    bench::mustWrite(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; CREATE TABLE t (a INTEGER, b TEXT)", nullptr, nullptr,
                                  nullptr) == SQLITE_OK);
    for (int i = 0; i < count; ++i) {
        bench::mustWrite(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK);
        for (int row = 0; row < 50; ++row)
            bench::mustWrite(sqlite3_exec(db, "INSERT INTO t VALUES (20240101, 'a row of an ovulation')", nullptr,
                                          nullptr, nullptr) == SQLITE_OK);
        times.push_back(milliseconds([&] { bench::mustWrite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK); }));
    }
    sqlite3_close(db);
    std::filesystem::remove(path);
    return times;
}

// One run in a program of its own, as the user's program starts: "total hold" on its output.
Road runAlone(const char* self, const char* kind, const std::filesystem::path& folder) {
    const std::string command = std::string("'") + self + "' " + kind + " '" + folder.string() + "'";
    FILE* out = popen(command.c_str(), "r");
    Road road;
    if (!out || std::fscanf(out, "%lf %lf", &road.total, &road.hold) != 2) {
        std::fprintf(stderr, "the %s run failed\n", kind);
        std::abort();
    }
    if (pclose(out) != 0) std::abort();
    return road;
}

struct Age {
    int years = 0;
    testsupport::TempFolder data;
    std::vector<double> road, floor, ratio, hold, floorHold, commit;
};

} // namespace

int main(int argc, char** argv) {
    setenv("LANG", "en_US.UTF-8", 1);
    if (argc == 3 && (std::string(argv[1]) == "--road" || std::string(argv[1]) == "--floor")) {
        // The toolkit is up before any of this in the user's program (its window shows).
        web::WebKitWebView::displayAvailable();
        const std::size_t starts = openWithoutRows(argv[2]);
        Road road;
        if (std::string(argv[1]) == "--road") {
            // Home shows, as in the person's window: it follows the answer when it is stored.
            auto home = std::make_shared<MainViewController>();
            auto window = std::make_shared<ui::Window>();
            window->setRootViewController(std::make_shared<ui::NavigationController>(home));
            window->makeKeyAndVisible();
            ui::Driver().settle();
            road = computeMissingRows(starts);
            ui::Application::shared().removeWindow(window.get());
        }
        else road.total = road.hold = floorOnce(starts);
        std::printf("%f %f\n", road.total, road.hold);
        MNDataStore::resetForTesting();
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> ages;
    for (int i = 2; i < argc; ++i)
        if (int years = std::atoi(argv[i]); years > 0) ages.push_back(years);
    if (ages.empty()) ages = {2, 20, 40, 80};

    std::vector<std::unique_ptr<Age>> all;
    for (int years : ages) {
        auto age = std::make_unique<Age>();
        age->years = years;
        bench::writeUserFolder(age->data.path(), years);
        all.push_back(std::move(age));
    }
    MNDataStore::resetForTesting();
    // Each round takes every age in turn, road and floor one after the other, which goes first
    // alternating.
    for (int round = 0; round < rounds; ++round) {
        for (const auto& age : all) {
            Road road, floor;
            if (round % 2 == 0) {
                floor = runAlone(argv[0], "--floor", age->data.path());
                road = runAlone(argv[0], "--road", age->data.path());
            } else {
                road = runAlone(argv[0], "--road", age->data.path());
                floor = runAlone(argv[0], "--floor", age->data.path());
            }
            age->road.push_back(road.total);
            age->hold.push_back(road.hold);
            age->floor.push_back(floor.total);
            age->floorHold.push_back(floor.hold);
            age->ratio.push_back(road.total / floor.total);
            for (double ms : bareCommits(age->data.path(), 3)) age->commit.push_back(ms);
        }
    }
    std::printf("%-10s %9s %9s | %-8s %9s %9s | %-6s %6s %6s | %-16s %7s %7s | %-11s %7s %7s\n", "ms", "least",
                "median", "floor", "least", "median", "ratio", "least", "median", "hold (goal 16)", "least", "median",
                "floor hold", "least", "median");
    for (const auto& age : all) {
        const std::string name = std::to_string(age->years) + " years";
        std::printf("%-10s %9.1f %9.1f | %-8s %9.1f %9.1f | %-6s %6.2f %6.2f | %-16s %7.2f %7.2f | %-11s %7.1f %7.1f\n",
                    name.c_str(), bench::least(age->road), bench::median(age->road), "", bench::least(age->floor),
                    bench::median(age->floor), "", bench::least(age->ratio), bench::median(age->ratio), "",
                    bench::least(age->hold), bench::median(age->hold), "", bench::least(age->floorHold),
                    bench::median(age->floorHold));
    }
    std::vector<double> commits;
    for (const auto& age : all) commits.insert(commits.end(), age->commit.begin(), age->commit.end());
    std::printf("a bare commit on this disk (what one on the main loop would hold it for): least %.1f, median %.1f ms\n",
                bench::least(commits), bench::median(commits));
    return 0;
}
