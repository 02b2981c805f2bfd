// The calendar's marks of one month (what the grid asks for on every update), over 20 years of
// period starts and ends.
//
//   build/bench/bench_calendar

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "calendar/MNDataHelper.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/RegisteredDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {

using foundation::Date;

// One store for the whole run: 20 years of cycles of 26 to 33 days, each start with an end 3
// to 6 days later, a recorded ovulation every twelfth cycle and a TTC result for every cycle.
struct History {
    testsupport::ScopedTimeZone zone{"America/New_York"};
    testsupport::TempFolder folder;
    int cycles = 0;

    History() {
        using namespace foundation;
        Folders::setDataFolder(folder.path());
        Folders::setResources(Folders::defaultResources());
        UserDefaults::standard().reset();
        UserDefaults::standard().setFile(folder.path() / "defaults.json");
        Clock::useVirtual(testsupport::LocalDate(2018, 4, 2, 9, 0, 0));
        RegisterDefaultSettings();
        MNDataStore& store = MNDataStore::defaultStore();
        if (!store.useAccount(0, false) || !store.migrateDB()) {
            std::fprintf(stderr, "cannot open the store\n");
            std::abort();
        }
        store.updateData();
        RunLoop::main().runUntilIdle();

        Database::Transaction unit(*Period::database());
        DayKey start = 19980406;
        const int lengths[] = {28, 29, 27, 31, 28, 30, 26, 29, 33, 28, 27, 30};
        for (int i = 0; start < 20180402; ++i) {
            save(Period::PeriodStart, start);
            save(Period::PeriodEnd, addDays(start, 3 + i % 4));
            const int length = lengths[i % 12];
            if (i % 12 == 5) save(Period::Ovulation, addDays(start, length - 15));
            MNOvulation result;
            result.setCycle(start);
            result.setOvMaster(addDays(start, length - 14));
            result.save();
            start = addDays(start, length);
            ++cycles;
        }
        unit.commit();
        Period::clearCache();
    }

    static DayKey addDays(DayKey key, int days) {
        return DayKeyFromDate(DateByAddingDaysKeepingLocalTime(*DateFromDayKey(key), days));
    }
    static void save(int type, DayKey key) {
        Period p;
        p.setType(type);
        p.setYyyymmdd(key);
        p.save();
    }
};

History& history() {
    static auto* h = new History();
    return *h;
}

struct Month {
    int month;
    int year;
    const char* label;
};

const Month kMonths[] = {
    {4, 2018, "April 2018"},    // the current cycle and the next predictions
    {6, 2005, "June 2005"},     // deep in the recorded history
    {12, 2019, "December 2019"}, // predictions only
};

void BM_LegendsForMonth(benchmark::State& state) {
    History& h = history();
    const Month& month = kMonths[state.range(0)];
    auto& defaults = foundation::UserDefaults::standard();
    const bool ttc = state.range(1) != 0;
    const bool numbering = state.range(2) != 0;
    const bool cold = state.range(3) != 0;
    defaults.setBool(TTCModeKey, ttc);
    defaults.setBool(TTCPredictUsingLutealKey, ttc);
    defaults.setBool(enableCDNumberKey, numbering);
    const Date date = *DateFromMonthDayYear(month.month, 15, month.year);
    std::size_t entries = 0;
    for (auto _ : state) {
        if (cold) Period::clearCache();
        LegendsDictionary legends = MNDataHelper::legendsDictionaryForDate(date);
        entries = legends.size();
        benchmark::DoNotOptimize(legends);
    }
    state.counters["starts"] = h.cycles;
    state.counters["entries"] = static_cast<double>(entries);
    state.SetLabel(std::string(month.label) + (ttc ? ", TTC" : "") + (numbering ? ", numbered" : "") +
                   (cold ? ", lists read afresh" : ""));
}
BENCHMARK(BM_LegendsForMonth)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}, {0}})
    ->Args({0, 0, 0, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
