// The calendar's marks of one month (what the grid asks for on every update), over 20 years of
// period starts and ends; and the page drawn right after a period change over 2 to 40 years,
// whose cost should not grow with the years stored; and a month's whole page over 20 years with
// a note on every day: the marks, the month's notes and recorded ovulations, and the day views
// built from them. The summary after the run gives the medians.
//
//   build/bench/bench_calendar

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "calendar/CalendarDayMarkViews.h"
#include "fertility/MNDataHelper.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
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

// The current month drawn again right after the newest period end moved a day (the save itself
// is not timed), with 2 to 40 years stored.
void BM_PageAfterPeriodChange(benchmark::State& state) {
    const int years = static_cast<int>(state.range(0));
    const bool ttc = state.range(1) != 0;
    static int openYears = 0;
    static History* open = nullptr;
    if (openYears != years) {
        auto* next = new History(years);
        delete open;
        open = next;
        openYears = years;
    }
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(TTCModeKey, ttc);
    defaults.setBool(TTCPredictUsingLutealKey, ttc);
    defaults.setBool(enableCDNumberKey, true);

    Period end = Period::allPeriodEndDates().back();
    const DayKey day = end.yyyymmdd();
    bool moved = false;
    auto change = [&] {
        moved = !moved;
        end.setYyyymmdd(moved ? bench::addDays(day, 1) : day);
        if (!end.save()) std::abort();
    };
    const Date date = *DateFromMonthDayYear(4, 15, 2018);
    std::size_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change();
        state.ResumeTiming();
        LegendsDictionary legends = MNDataHelper::legendsDictionaryForDate(date);
        entries = legends.size();
        benchmark::DoNotOptimize(legends);
    }
    // The figure for the summary: the median of the same steps timed by hand, which a busy
    // machine disturbs less than the mean.
    std::vector<double> times;
    for (int i = 0; i < 501; ++i) {
        change();
        const auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MNDataHelper::legendsDictionaryForDate(date));
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    bench::figures()[std::string(ttc ? "ttc " : "") + std::to_string(years)] = times[times.size() / 2];
    state.counters["starts"] = open->cycles;
    state.counters["entries"] = static_cast<double>(entries);
    state.SetLabel(std::to_string(years) + " years" + (ttc ? ", TTC" : ""));
}
BENCHMARK(BM_PageAfterPeriodChange)->ArgsProduct({{2, 10, 20, 40}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The same page over 2, 10, 20 and 40 years, interleaved so that a busy machine disturbs every
// length alike: all four histories are kept, and each round visits them in a new order, reopens
// the store on that history, warms the page up and times many changes and pages. Per length the
// summary gives the lowest and the median of the rounds' medians, and their spread.
void BM_PageAfterPeriodChangeInterleaved(benchmark::State& state) {
    constexpr int kYears[] = {2, 10, 20, 40};
    constexpr int kRounds = 31, kSamples = 201, kWarmUp = 20;
    std::vector<std::unique_ptr<History>> histories;
    for (int years : kYears) histories.push_back(std::make_unique<History>(years));
    // [ttc][length] -> the medians of the rounds.
    std::vector<double> medians[2][std::size(kYears)];
    std::mt19937 random(11);
    const Date date = *DateFromMonthDayYear(4, 15, 2018);
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::size_t> order = {0, 1, 2, 3};
            std::shuffle(order.begin(), order.end(), random);
            for (std::size_t index : order) {
                bench::openReadyStore(histories[index]->folder.path());
                // The saves between the pages are not timed: they need not wait for the disk.
                bench::mustWrite(MNDataStore::defaultStore().currentDB()->executeUpdate("PRAGMA synchronous = OFF"));
                for (int ttc = 0; ttc < 2; ++ttc) {
                    auto& defaults = foundation::UserDefaults::standard();
                    defaults.setBool(TTCModeKey, ttc != 0);
                    defaults.setBool(TTCPredictUsingLutealKey, ttc != 0);
                    defaults.setBool(enableCDNumberKey, true);
                    Period end = Period::allPeriodEndDates().back();
                    const DayKey day = end.yyyymmdd();
                    bool moved = false;
                    auto change = [&] {
                        moved = !moved;
                        end.setYyyymmdd(moved ? bench::addDays(day, 1) : day);
                        if (!end.save()) std::abort();
                    };
                    std::vector<double> times;
                    for (int i = 0; i < kWarmUp + kSamples; ++i) {
                        change();
                        const auto begin = std::chrono::steady_clock::now();
                        benchmark::DoNotOptimize(MNDataHelper::legendsDictionaryForDate(date));
                        const double us =
                            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
                        if (i >= kWarmUp) times.push_back(us);
                    }
                    if (moved) change(); // the history as it was
                    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
                    medians[ttc][index].push_back(times[times.size() / 2]);
                }
            }
        }
    }
    for (int ttc = 0; ttc < 2; ++ttc) {
        for (std::size_t index = 0; index < std::size(kYears); ++index) {
            std::vector<double>& rounds = medians[ttc][index];
            std::sort(rounds.begin(), rounds.end());
            const std::string key = std::string("interleaved ") + (ttc ? "ttc " : "") + std::to_string(kYears[index]);
            bench::figures()[key + " lowest"] = rounds.front();
            bench::figures()[key + " median"] = rounds[rounds.size() / 2];
            state.counters[std::string(ttc ? "ttc_" : "") + std::to_string(kYears[index]) + "y_us"] =
                rounds[rounds.size() / 2];
        }
    }
}
BENCHMARK(BM_PageAfterPeriodChangeInterleaved)->Iterations(1)->Unit(benchmark::kMillisecond);

// The 20-year history with a note on each of its last 7,300 days: remarks, flow in the periods'
// first days, intimacy and moods now and then. Opened once, after the other benchmarks' stores.
History& notedHistory() {
    static History* h = [] {
        auto* made = new History(20);
        Database& db = *Period::database();
        Database::Transaction unit(db);
        DayKey day = bench::addDays(20180402, -7299);
        for (int i = 0; i < 7300; ++i, day = bench::addDays(day, 1)) {
            const std::string symptoms = i % 28 < 3 ? "1:" + std::to_string(i % 3) : (i % 9 == 0 ? "2:1" : "");
            const std::string moods = i % 5 == 0 ? "1" : "";
            if (!db.executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, symptoms, moods, pills, other_data) "
                                  "VALUES (?, ?, ?, ?, ?, '', '')",
                                  {day, i % 7 == 0 ? 1 : 0, i % 2 == 0 ? "A short remark" : "", symptoms, moods}))
                std::abort();
        }
        bench::mustWrite(unit.commit());
        return made;
    }();
    return *h;
}

// The model work of one page: the marks, the month's notes and its recorded ovulations.
std::size_t readPage(const Month& month) {
    const Date date = *DateFromMonthDayYear(month.month, 15, month.year);
    LegendsDictionary legends = MNDataHelper::legendsDictionaryForDate(date);
    auto notes = MNNote2::noteOnMonth(month.month, month.year);
    const DayKey first = static_cast<DayKey>(month.year) * 10000 + month.month * 100 + 1;
    auto ovulations = Period::ovulationPeriodsFromYYYYMMDD(first, first + 31);
    benchmark::DoNotOptimize(ovulations);
    return legends.size() + (notes ? notes->size() : 0);
}

// range(0): the month; range(1): 0 the model work only, 1 with the day views built.
void BM_MonthPageWithDailyNotes(benchmark::State& state) {
    notedHistory();
    const Month& month = kMonths[state.range(0)];
    const bool views = state.range(1) != 0;
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(TTCModeKey, false);
    defaults.setBool(enableCDNumberKey, true);
    auto once = [&] {
        if (!views) return readPage(month);
        const Date date = *DateFromMonthDayYear(month.month, 15, month.year);
        const LegendsDictionary legends = MNDataHelper::legendsDictionaryForDate(date);
        return CalendarMarks::legendViewsForMonth(month.month, month.year, 53, 53, legends, {}).size();
    };
    std::size_t count = 0;
    for (auto _ : state) {
        count = once();
        benchmark::DoNotOptimize(count);
    }
    std::vector<double> times;
    for (int i = 0; i < 201; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(once());
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    bench::figures()[std::string(views ? "page views " : "page model ") + month.label] = times[times.size() / 2];
    state.counters["items"] = static_cast<double>(count);
    state.SetLabel(std::string(month.label) + (views ? ", views built" : ", model work"));
}
BENCHMARK(BM_MonthPageWithDailyNotes)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The page after a period change: its cost at each length and the spread between them.
    for (const char* mode : {"", "ttc "}) {
        double low = 0, high = 0;
        std::string line;
        for (int years : {2, 10, 20, 40}) {
            auto it = bench::figures().find(mode + std::to_string(years));
            if (it == bench::figures().end()) continue;
            line += "  " + std::to_string(years) + " years " + std::to_string(it->second).substr(0, 6) + " us";
            low = low == 0 ? it->second : std::min(low, it->second);
            high = std::max(high, it->second);
        }
        if (line.empty()) continue;
        std::printf("page after a period change%s:%s; slowest/fastest %.2fx\n", *mode ? " (TTC)" : "", line.c_str(),
                    high / low);
    }
    // The same, interleaved: the lowest and the median of the rounds' medians.
    for (const char* mode : {"", "ttc "}) {
        for (const char* statistic : {"lowest", "median"}) {
            double low = 0, high = 0;
            std::string line;
            for (int years : {2, 10, 20, 40}) {
                auto it = bench::figures().find(std::string("interleaved ") + mode + std::to_string(years) + " " + statistic);
                if (it == bench::figures().end()) continue;
                line += "  " + std::to_string(years) + " years " + std::to_string(it->second).substr(0, 6) + " us";
                low = low == 0 ? it->second : std::min(low, it->second);
                high = std::max(high, it->second);
            }
            if (line.empty()) continue;
            std::printf("page after a period change, interleaved%s, %s of the rounds:%s; slowest/fastest %.2fx\n",
                        *mode ? " (TTC)" : "", statistic, line.c_str(), high / low);
        }
    }
    for (const char* kind : {"model", "views"}) {
        std::string line;
        for (const Month& month : kMonths) {
            auto it = bench::figures().find(std::string("page ") + kind + " " + month.label);
            if (it != bench::figures().end()) line += "  " + std::string(month.label) + " " + std::to_string(it->second).substr(0, 6) + " us";
        }
        if (!line.empty())
            std::printf("month page with daily notes, %s:%s\n", *kind == 'm' ? "model work" : "views built", line.c_str());
    }
    return 0;
}
