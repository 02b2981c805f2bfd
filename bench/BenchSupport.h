#pragma once
// What the benchmarks share: an open store on a temporary data folder and a long history.

#include <sys/resource.h>

#include <cstdio>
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

// 20 years of cycles of 26 to 33 days up to 2 April 2018, each start with an end 3 to 6 days
// later, a recorded ovulation every twelfth cycle and a TTC result for every cycle. Answers
// the number of cycles.
inline int addTwentyYearsOfCycles() {
    auto save = [](int type, DayKey key) {
        Period p;
        p.setType(type);
        p.setYyyymmdd(key);
        p.save();
    };
    int cycles = 0;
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
    return cycles;
}

// One store for the whole run with 20 years of cycles (see addTwentyYearsOfCycles).
struct History {
    testsupport::TempFolder folder;
    int cycles = 0;

    History() {
        openReadyStore(folder.path());
        cycles = addTwentyYearsOfCycles();
    }
};

inline History& history() {
    static auto* h = new History();
    return *h;
}

} // namespace bench
