#pragma once
// What the benchmarks share: an open store on a temporary data folder and a long history.

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <cstdlib>
#include <filesystem>

#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/RegisteredDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace bench {

inline double peakRssMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Points the application at `folder` on 2 April 2018 09:00 in New York, with the registered
// defaults, and opens, migrates and readies the store there. Aborts when the store won't open.
inline void openReadyStore(const std::filesystem::path& folder) {
    using namespace foundation;
    setenv("TZ", "America/New_York", 1);
    tzset();
    Folders::setDataFolder(folder);
    Folders::setResources(Folders::defaultResources());
    UserDefaults::standard().reset();
    UserDefaults::standard().setFile(folder / "defaults.json");
    Clock::useVirtual(testsupport::LocalDate(2018, 4, 2, 9, 0, 0));
    RegisterDefaultSettings();
    MNDataStore::resetForTesting();
    MNDataStore& store = MNDataStore::defaultStore();
    bool ok = store.useAccount(0, false) && store.migrateDB();
    store.updateData();
    RunLoop::main().runUntilIdle();
    if (!ok || store.status() != DataStoreStatusReady) {
        std::fprintf(stderr, "cannot open the store\n");
        std::abort();
    }
}

inline DayKey addDays(DayKey key, int days) {
    return DayKeyFromDate(DateByAddingDaysKeepingLocalTime(*DateFromDayKey(key), days));
}

// About `years` years of cycles of 26 to 33 days up to 2 April 2018, each start with an end 3 to
// 6 days later, a recorded ovulation every twelfth cycle and a TTC result for every cycle. The
// histories of every length end in the same cycles, so that a month's page is the same on all of
// them. Answers the number of cycles.
inline int addYearsOfCycles(int years) {
    auto save = [](int type, DayKey key) {
        Period p;
        p.setType(type);
        p.setYyyymmdd(key);
        p.save();
    };
    int cycles = 0;
    Database::Transaction unit(*Period::database());
    // Whole rounds of the twelve lengths (346 days) before or after the 20-year history's start.
    const int rounds = static_cast<int>(std::lround((20 - years) * 365.25 / 346));
    DayKey start = addDays(19980406, rounds * 346);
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
    return cycles;
}

inline int addTwentyYearsOfCycles() { return addYearsOfCycles(20); }

// One store for the whole run with 20 years of cycles (see addYearsOfCycles).
struct History {
    testsupport::TempFolder folder;
    int cycles = 0;

    explicit History(int years = 20) {
        openReadyStore(folder.path());
        cycles = addYearsOfCycles(years);
    }
};

inline History& history() {
    static auto* h = new History();
    return *h;
}

// Figures that a benchmark of the run records for the summary printed after the run.
inline std::map<std::string, double>& figures() {
    static std::map<std::string, double> all;
    return all;
}

// Times `work` `rounds` times after one warm-up; the mean in microseconds.
template <typename Work>
double meanMicroseconds(int rounds, Work work) {
    work();
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) work();
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - begin;
    return spent.count() / rounds;
}

} // namespace bench
