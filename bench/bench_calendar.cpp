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
#include "bench/BenchSupport.h"

namespace {

using foundation::Date;

using bench::History;
using bench::history;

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
