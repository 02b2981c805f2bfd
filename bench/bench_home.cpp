// The home screen over 20 years of data (the cycles of BenchSupport and a daily note with a
// Celsius temperature for every day): the temperature repair's check on its own, the whole
// load of the screen, and for comparison every note loaded as allTemperatureNotes does.
//
//   build/bench/bench_home

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/BenchSupport.h"
#include "model/DateFunctions.h"
#include "model/Database.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "shell/MainViewController.h"
#include "views/Skin.h"

namespace {

constexpr int kNotes = 7305; // 2 April 1998 up to 2 April 2018

// The 20 years of cycles and, in the same store, a note for each of their days with a morning
// temperature between 36.2 and 37.1 degrees, a weight and now and then a remark.
struct HomeHistory {
    bench::History& cycles = bench::history();
    int notes = 0;

    HomeHistory() {
        using namespace foundation;
        StringTable::clear();
        Locale::setCurrentIdentifier("en_US");
        Reachability::setInternetStatus(Reachability::Status::ViaWiFi);
        ui::Application::resetForTests();
        ui::Screen::reset();
        MNSkin::reset();

        Database::Transaction unit(*MNDataStore::defaultStore().currentDB());
        DayKey key = 19980402;
        for (int i = 0; key < 20180402; ++i, key = bench::addDays(key, 1)) {
            MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(*DateFromDayKey(key));
            note.setTemperature(36.2f + static_cast<float>((i * 7) % 10) / 10.0f);
            note.setTemphhmmss(63000);
            note.setWeight(130.0f + static_cast<float>(i % 50) / 10.0f);
            if (i % 7 == 0) note.setRemark("Day " + std::to_string(i));
            if (!note.saveAndLogForSync(false, false)) {
                std::fprintf(stderr, "cannot save the note of %lld\n", static_cast<long long>(key));
                std::abort();
            }
            ++notes;
        }
        bench::mustWrite(unit.commit());
        RunLoop::main().runUntilIdle();
    }
};

HomeHistory& homeHistory() {
    static auto* h = new HomeHistory();
    return *h;
}

void checkShape(benchmark::State& state, const HomeHistory& h) {
    if (h.cycles.cycles != 254 || h.notes != kNotes) state.SkipWithError("the history is not 254 cycles and 7,305 notes");
    state.counters["cycles"] = h.cycles.cycles;
    state.counters["notes"] = h.notes;
}

// (a) What the screen does on each load when nothing needs repair: one query for the first
// temperatures and a walk over them.
void BM_TemperatureRepairCheck(benchmark::State& state) {
    HomeHistory& h = homeHistory();
    MainViewController screen; // the repair needs no view
    for (auto _ : state) screen.reAdjustTempValues();
    checkShape(state, h);
    state.counters["temperatures"] = static_cast<double>(MNNote2::allFirstTemperatures().size());
}
BENCHMARK(BM_TemperatureRepairCheck)->Unit(benchmark::kMillisecond);

// (b) The whole load: the screen made, its view loaded, in a navigation controller in a key
// window (will-appear and did-appear), and the screen settled as the tests let it.
void BM_HomeScreenLoad(benchmark::State& state) {
    HomeHistory& h = homeHistory();
    ui::Driver driver;
    std::string dayText;
    for (auto _ : state) {
        auto home = std::make_shared<MainViewController>();
        auto nav = std::make_shared<ui::NavigationController>(home);
        auto window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.settle();

        state.PauseTiming();
        dayText = home->dayLeftLabel()->text();
        ui::Application::shared().removeWindow(window.get());
        window.reset();
        nav.reset();
        home.reset();
        // The cover's timer finds the screen gone.
        foundation::RunLoop::main().advance(5);
        state.ResumeTiming();
    }
    checkShape(state, h);
    state.SetLabel(dayText);
}
BENCHMARK(BM_HomeScreenLoad)->Unit(benchmark::kMillisecond);

// (c) For comparison: every note loaded whole, as allTemperatureNotes does.
void BM_AllTemperatureNotes(benchmark::State& state) {
    HomeHistory& h = homeHistory();
    std::size_t count = 0;
    for (auto _ : state) {
        std::optional<std::vector<MNNote2>> notes = MNNote2::allTemperatureNotes();
        count = notes ? notes->size() : 0;
        benchmark::DoNotOptimize(notes);
    }
    checkShape(state, h);
    if (count != kNotes) state.SkipWithError("not every temperature note loaded");
    state.counters["temperatures"] = static_cast<double>(count);
}
BENCHMARK(BM_AllTemperatureNotes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
