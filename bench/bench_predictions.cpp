// The calendar's questions for one 42-day page, over 20 years of period starts and ends.
//
//   build/bench/bench_predictions

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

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

struct Page {
    int month;
    int year;
    DayKey firstDay; // the Sunday that opens the page
};

const Page kPages[] = {
    {4, 2018, 20180401},  // the current cycle and the next predictions
    {6, 2005, 20050529},  // deep in the recorded history
    {12, 2019, 20191201}, // predictions only
};

// What the calendar asks to draw one page.
void askPage(const Page& page) {
    auto previous = Period::periodStartDatesForMonth(page.month == 1 ? 12 : page.month - 1,
                                                     page.month == 1 ? page.year - 1 : page.year);
    benchmark::DoNotOptimize(previous);
    Date day = *DateFromDayKey(page.firstDay);
    for (int i = 0; i < 42; ++i) {
        int year = 0, month = 0;
        DateGetYearMonthDay(day, &year, &month, nullptr);
        auto starts = Period::periodStartDatesForMonth(month, year);
        benchmark::DoNotOptimize(starts);
        benchmark::DoNotOptimize(Period::isDatePeriodDayAtAnytimeWithAllowance(day));
        benchmark::DoNotOptimize(Period::ovulationDateAndTypeForPeriodDate(day));
        for (const Date& start : starts) benchmark::DoNotOptimize(Period::getPeriodDaysForDateWithAllowance(start));
        day = DateByAddingDaysKeepingLocalTime(day, 1);
    }
}

void setTTC(bool on) {
    foundation::UserDefaults::standard().setBool(TTCModeKey, on);
    foundation::UserDefaults::standard().setBool(TTCPredictUsingLutealKey, on);
}

void BM_CalendarPage(benchmark::State& state) {
    History& h = history();
    const Page& page = kPages[state.range(0)];
    setTTC(state.range(1) != 0);
    const bool cold = state.range(2) != 0;
    for (auto _ : state) {
        if (cold) Period::clearCache();
        askPage(page);
    }
    state.counters["starts"] = h.cycles;
    state.SetLabel(std::string(state.range(0) == 0 ? "April 2018" : state.range(0) == 1 ? "June 2005" : "December 2019") +
                   (state.range(1) ? ", TTC" : "") + (cold ? ", lists read afresh" : ""));
}
BENCHMARK(BM_CalendarPage)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0}})
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_HomeScreenAnswers(benchmark::State& state) {
    history();
    setTTC(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Period::nextPeriodDate());
        benchmark::DoNotOptimize(Period::daysLeftUntilNextPeriod());
        benchmark::DoNotOptimize(Period::currentCycleDay());
        benchmark::DoNotOptimize(Period::nextFertileCDRange());
        benchmark::DoNotOptimize(Period::next12PeriodDates());
    }
}
BENCHMARK(BM_HomeScreenAnswers)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
