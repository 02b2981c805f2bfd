// The calendar's questions for one 42-day page, over 20 years of period starts and ends.
//
//   build/bench/bench_predictions

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench/BenchSupport.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using foundation::Date;

using bench::History;
using bench::history;

// Months count from 1 to 12; askPage relies on this when it steps back from January.
struct Page {
    int month;
    int year;
    DayKey firstDay; // the Sunday that opens the page
};

// The order is tied to the first benchmark argument and to the label texts in BM_CalendarPage, so
// change all three together. June 2005 starts on a Wednesday, hence its page opens on 29 May.
const Page kPages[] = {
    {4, 2018, 20180401},  // the current cycle and the next predictions
    {6, 2005, 20050529},  // deep in the recorded history
    {12, 2019, 20191201}, // predictions only
};

// What the calendar asks to draw one page.
void askPage(const Page& page) {
    // January steps back to December of the year before: month 1 of 2019 asks for month 12 of
    // 2018.
    auto previous = Period::periodStartDatesForMonth(page.month == 1 ? 12 : page.month - 1,
                                                     page.month == 1 ? page.year - 1 : page.year);
    benchmark::DoNotOptimize(previous);
    Date day = *DateFromDayKey(page.firstDay);
    for (int i = 0; i < 42; ++i) {
        int year = 0, month = 0;
        DateGetYearMonthDay(day, &year, &month, nullptr);
        // Asked again for every cell, not once per month: the June 2005 page asks for May 3 times,
        // June 30 times and July 9 times.
        auto starts = Period::periodStartDatesForMonth(month, year);
        benchmark::DoNotOptimize(starts);
        benchmark::DoNotOptimize(Period::isDatePeriodDayAtAnytimeWithAllowance(day));
        benchmark::DoNotOptimize(Period::ovulationDateAndTypeForPeriodDate(day));
        // Runs for each start of the cell's month, so a month with two starts doubles these calls
        // in each of its cells.
        for (const Date& start : starts) benchmark::DoNotOptimize(Period::getPeriodDaysForDateWithAllowance(start));
        day = DateByAddingDaysKeepingLocalTime(day, 1);
    }
}

// The settings outlast the benchmark that makes them, so each benchmark sets its own mode before
// its loop.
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
        // Inside the loop, so the cold case pays for the fresh read in every iteration.
        if (cold) Period::clearCache();
        askPage(page);
    }
    state.counters["starts"] = h.cycles;
    state.SetLabel(std::string(state.range(0) == 0 ? "April 2018" : state.range(0) == 1 ? "June 2005" : "December 2019") +
                   (state.range(1) ? ", TTC" : "") + (cold ? ", lists read afresh" : ""));
}
// The arguments are page, TTC and cold. The product gives 3 x 2 x 1 = 6 warm cases, and Args adds
// a seventh: April 2018, TTC off, cold.
BENCHMARK(BM_CalendarPage)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0}})
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMicrosecond);

// The history is requested only for its effect. The cache is not cleared here, so repeated rounds
// may reuse lists already read.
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
