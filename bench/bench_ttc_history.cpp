// TTC mode on a history without ovulation rows (a backup restored from before the mode was on,
// or the mode's rows lost), on the data of a user who has been through every screen for 2, 20,
// 40 and 80 years: the store made ready with TTC mode on asks the updater to compute every start
// without a row, as the launch and a restore do, through the shipped module. Timed from the ask
// to the answer stored, with the main thread's longest hold on the way (the ask itself and each
// turn of the main loop after it; the goal is one frame, 16 ms), against its floor in the same
// run: the same notes read in one query, the rest of the document read, and the shipped module
// run once on the call, in an engine of its own, on the main thread. Road and floor alternate, so
// that a busy machine disturbs both alike; the least and the median of each, of their paired
// ratios and of the holds are printed.
//
//   build/bench/bench_ttc_history [rounds] [years ...]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BenchSupport.h"
#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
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
#include "platform/web/HiddenWebView.h"
#include "platform/web/PageScriptEngine.h"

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
    service.setTtcjsWebView(std::make_shared<web::HiddenWebView>());
    auto updater = std::make_shared<MNTtcUpdater>(service.ttcjsWebView());
    service.setActiveUpdater(updater);
    bool stored = false;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNOvulationsChangedNotification, [&stored](const foundation::Notification&) { stored = true; });
    Road road;
    const auto start = Clock::now();
    road.hold = milliseconds([&] { updater->matchStartPeriodsWithOvulations(); });
    while (!stored) {
        road.hold = std::max(road.hold, milliseconds([] { foundation::RunLoop::main().runUntilIdle(); }));
        if (!stored) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    road.total = millisecondsSince(start);
    if (MNOvulation::ovulationsCycleSet().size() != starts) {
        std::fprintf(stderr, "not every start has its row\n");
        std::abort();
    }
    service.resetForTesting();
    return road;
}

// The floor: the same notes in one query, the rest of the document, and the module run once.
double floorOnce() {
    const auto start = Clock::now();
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
    const std::string answer = engine ? engine->evaluate(call) : "";
    const double ms = millisecondsSince(start);
    if (nlohmann::json::parse(answer, nullptr, false)["ovulations"].size() != cycles.size()) {
        std::fprintf(stderr, "the floor's module answered no row for some start\n");
        std::abort();
    }
    return ms;
}

struct Age {
    int years = 0;
    testsupport::TempFolder data;
    std::vector<double> road, floor, ratio, hold;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> ages;
    for (int i = 2; i < argc; ++i)
        if (int years = std::atoi(argv[i]); years > 0) ages.push_back(years);
    if (ages.empty()) ages = {2, 20, 40, 80};
    setenv("LANG", "en_US.UTF-8", 1);
    web::PageScriptEngine::prepare();

    std::vector<std::unique_ptr<Age>> all;
    for (int years : ages) {
        auto age = std::make_unique<Age>();
        age->years = years;
        bench::writeUserFolder(age->data.path(), years);
        all.push_back(std::move(age));
    }
    // Each round takes every age in turn, road and floor one after the other, which goes first
    // alternating.
    for (int round = 0; round < rounds; ++round) {
        for (const auto& age : all) {
            const std::size_t starts = openWithoutRows(age->data.path());
            double floor = 0;
            Road road;
            if (round % 2 == 0) {
                floor = floorOnce();
                road = computeMissingRows(starts);
            } else {
                road = computeMissingRows(starts);
                openWithoutRows(age->data.path());
                floor = floorOnce();
            }
            age->road.push_back(road.total);
            age->hold.push_back(road.hold);
            age->floor.push_back(floor);
            age->ratio.push_back(road.total / floor);
        }
    }
    std::printf("%-18s %9s %9s | %-8s %9s %9s | %-6s %6s %6s | %-16s %7s %7s\n", "ms", "least", "median", "floor",
                "least", "median", "ratio", "least", "median", "hold (goal 16)", "least", "median");
    for (const auto& age : all) {
        const std::string name = std::to_string(age->years) + " years";
        std::printf("%-18s %9.1f %9.1f | %-8s %9.1f %9.1f | %-6s %6.2f %6.2f | %-16s %7.2f %7.2f\n", name.c_str(),
                    bench::least(age->road), bench::median(age->road), "", bench::least(age->floor),
                    bench::median(age->floor), "", bench::least(age->ratio), bench::median(age->ratio), "",
                    bench::least(age->hold), bench::median(age->hold));
    }
    MNDataStore::resetForTesting();
    return 0;
}
