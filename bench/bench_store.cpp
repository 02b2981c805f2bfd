// Opening an old installation: a version-1 database holding ten years of daily notes with their
// item rows is opened, migrated to the current schema and made ready, as at the first launch
// after an upgrade.
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include <benchmark/benchmark.h>

#include "model/Database.h"
#include "model/MNDataStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/RegisteredDefaults.h"
#include "bench/BenchSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDays = 3650;

using bench::peakRssMegabytes;

// Ten years of old notes: every day a note with a remark, moods, symptoms, a temperature and
// a weight, and a period start and end every 28 days.
void buildVersionOneFixture(const fs::path& file) {
    fs::copy_file(foundation::Folders::resources() / "menolia.sqlite", file, fs::copy_options::overwrite_existing);
    DatabaseHandle db = Database::open(file, Database::OpenMode::ReadWrite);
    Database::Transaction unit(*db);
    std::mt19937 random(7);
    for (int s = 1; s <= 12; ++s) {
        db->executeUpdate("INSERT INTO symptoms (pk, name, image_name, hidden, value_map) values (?, ?, ?, 0, ?)",
                          {s, "Symptom " + std::to_string(s), "s" + std::to_string(s), "light,medium,heavy"});
    }
    for (int m = 1; m <= 10; ++m) {
        db->executeUpdate("INSERT INTO moods (pk, name, hidden) values (?, ?, 0)", {m, "Mood " + std::to_string(m)});
    }
    const double start = testsupport::LocalDate(2008, 1, 1, 9).timeIntervalSince1970();
    std::int64_t itemId = 1;
    for (int day = 0; day < kDays; ++day) {
        const double date = start + day * 86400.0;
        db->executeUpdate("INSERT INTO ptnotes (pk, date, intimate) values (?, ?, ?)", {day + 1, date, day % 3 == 0});
        db->executeUpdate("INSERT INTO remarks (pk, date, description) values (?, ?, ?)",
                          {itemId, date, "A note written on day " + std::to_string(day)});
        db->executeUpdate("INSERT INTO remark_items (ptnote_id, remark_id) values (?, ?)", {day + 1, itemId});
        db->executeUpdate("INSERT INTO temperatures (pk, date, unit_type, value) values (?, ?, 0, ?)",
                          {itemId, date, 36.2 + (random() % 10) / 10.0});
        db->executeUpdate("INSERT INTO temperature_items (ptnote_id, temperature_id) values (?, ?)", {day + 1, itemId});
        db->executeUpdate("INSERT INTO weights (pk, date, unit_type, value) values (?, ?, 0, ?)",
                          {itemId, date, 130.0 + (random() % 50) / 10.0});
        db->executeUpdate("INSERT INTO weight_items (ptnote_id, weight_id) values (?, ?)", {day + 1, itemId});
        for (int k = 0; k < 2; ++k) {
            db->executeUpdate("INSERT INTO mood_items (ptnote_id, mood_id) values (?, ?)",
                              {day + 1, static_cast<int>(random() % 10) + 1});
        }
        for (int k = 0; k < 3; ++k) {
            db->executeUpdate("INSERT INTO symptom_items (ptnote_id, symptom_id, value) values (?, ?, ?)",
                              {day + 1, static_cast<int>(random() % 12) + 1, static_cast<int>(random() % 3)});
        }
        ++itemId;
        if (day % 28 == 0) {
            db->executeUpdate("INSERT INTO periods (type, date) values (0, ?)", {date});
            db->executeUpdate("INSERT INTO periods (type, date) values (1, ?)", {date + 4 * 86400.0});
        }
    }
    unit.commit();
}

void BM_OpenMigrateUpdateTenYears(benchmark::State& state) {
    setenv("TZ", "America/New_York", 1);
    tzset();
    testsupport::TempFolder folder;
    foundation::Folders::setDataFolder(folder.path());
    foundation::Folders::setResources(foundation::Folders::defaultResources());
    foundation::UserDefaults::standard().reset();
    foundation::UserDefaults::standard().setFile(folder.path() / "defaults.json");
    foundation::Clock::useVirtual(testsupport::LocalDate(2018, 4, 2, 9));
    RegisterDefaultSettings();

    const fs::path fixture = folder.path() / "version1.sqlite";
    buildVersionOneFixture(fixture);
    const fs::path target = foundation::Folders::documents() / "menolia_0.sqlite";
    const double rssBefore = peakRssMegabytes();

    for (auto _ : state) {
        state.PauseTiming();
        MNDataStore::resetForTesting();
        fs::copy_file(fixture, target, fs::copy_options::overwrite_existing);
        state.ResumeTiming();

        MNDataStore& store = MNDataStore::defaultStore();
        bool ok = store.useAccount(0, false) && store.migrateDB();
        store.updateData();
        foundation::RunLoop::main().runUntilIdle();
        if (!ok || store.status() != DataStoreStatusReady) state.SkipWithError("the store did not become ready");
    }
    MNDataStore::resetForTesting();
    state.counters["notes"] = kDays;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["peak_rss_before_MB"] = rssBefore;
}
BENCHMARK(BM_OpenMigrateUpdateTenYears)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
