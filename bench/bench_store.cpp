// Opening an old installation: a version-1 database holding ten years of daily notes with their
// item rows is opened, migrated to the current schema and made ready, as at the first launch
// after an upgrade.
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "model/Database.h"
#include "model/MNDataStore.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Counted from 1 January 2008 the last note, day 3649, falls on 28 December 2017, so the notes end
// before the virtual clock's 2 April 2018.
constexpr int kDays = 3650;

using bench::peakRssMegabytes;

// Ten years of old notes: every day a note with a remark, moods, symptoms, a temperature and
// a weight, and a period start and end every 28 days.
void buildVersionOneFixture(const fs::path& file) {
    // The tables come from the copied resource database; the code below only inserts rows, so the
    // columns it names must exist there.
    fs::copy_file(foundation::Folders::resources() / "menolia.sqlite", file, fs::copy_options::overwrite_existing);
    DatabaseHandle db = Database::open(file, Database::OpenMode::ReadWrite);
    // One transaction spans all the inserts, about 44,000 of them (12 a day, plus the periods and
    // the two lists); otherwise SQLite would commit each one by itself. Declared after `db`, it is
    // destroyed before the handle.
    Database::Transaction unit(*db);
    // A fixed seed gives the same rows on every run. The standard prescribes this generator's
    // sequence, and `%` is used instead of a distribution, whose results may differ between
    // libraries.
    std::mt19937 random(7);
    // Keys 1 to 12 match the `random() % 12 + 1` of the symptom rows below, as the moods' 1 to 10
    // match theirs. The floor joins on these keys, so an item pointing to a missing one would drop
    // out of its lists.
    for (int s = 1; s <= 12; ++s) {
        bench::mustWrite(db->executeUpdate("INSERT INTO symptoms (pk, name, image_name, hidden, value_map) values (?, ?, ?, 0, ?)",
                                           {s, "Symptom " + std::to_string(s), "s" + std::to_string(s), "light,medium,heavy"}));
    }
    for (int m = 1; m <= 10; ++m) {
        bench::mustWrite(
            db->executeUpdate("INSERT INTO moods (pk, name, hidden) values (?, ?, 0)", {m, "Mood " + std::to_string(m)}));
    }
    // The local time depends on TZ, so the caller has to set the zone before building the fixture.
    const double start = testsupport::LocalDate(2008, 1, 1, 9).timeIntervalSince1970();
    // Remarks, temperatures and weights share this key. It rises once a day, so it stays equal to
    // `day + 1`, the note's own key.
    std::int64_t itemId = 1;
    for (int day = 0; day < kDays; ++day) {
        // Steps of exactly 24 hours drift by an hour when daylight saving changes. Starting at
        // nine in the morning keeps that shift far from midnight, so each note still falls on a
        // calendar day of its own.
        const double date = start + day * 86400.0;
        bench::mustWrite(db->executeUpdate("INSERT INTO ptnotes (pk, date, intimate) values (?, ?, ?)", {day + 1, date, day % 3 == 0}));
        bench::mustWrite(db->executeUpdate("INSERT INTO remarks (pk, date, description) values (?, ?, ?)",
                                           {itemId, date, "A note written on day " + std::to_string(day)}));
        bench::mustWrite(db->executeUpdate("INSERT INTO remark_items (ptnote_id, remark_id) values (?, ?)", {day + 1, itemId}));
        // Values run from 36.2 to 37.1 in steps of 0.1; the weights below run from 130.0 to 134.9.
        bench::mustWrite(db->executeUpdate("INSERT INTO temperatures (pk, date, unit_type, value) values (?, ?, 0, ?)",
                                           {itemId, date, 36.2 + (random() % 10) / 10.0}));
        bench::mustWrite(db->executeUpdate("INSERT INTO temperature_items (ptnote_id, temperature_id) values (?, ?)", {day + 1, itemId}));
        bench::mustWrite(db->executeUpdate("INSERT INTO weights (pk, date, unit_type, value) values (?, ?, 0, ?)",
                                           {itemId, date, 130.0 + (random() % 50) / 10.0}));
        bench::mustWrite(db->executeUpdate("INSERT INTO weight_items (ptnote_id, weight_id) values (?, ?)", {day + 1, itemId}));
        // The two draws are independent and can pick the same mood twice for a day, as the three
        // symptom draws below can repeat a symptom.
        for (int k = 0; k < 2; ++k) {
            bench::mustWrite(db->executeUpdate("INSERT INTO mood_items (ptnote_id, mood_id) values (?, ?)",
                                               {day + 1, static_cast<int>(random() % 10) + 1}));
        }
        for (int k = 0; k < 3; ++k) {
            // Arguments in braces are evaluated left to right, so the symptom is drawn before its
            // value. A change in the number or order of draws alters every later row.
            bench::mustWrite(db->executeUpdate("INSERT INTO symptom_items (ptnote_id, symptom_id, value) values (?, ?, ?)",
                                               {day + 1, static_cast<int>(random() % 12) + 1, static_cast<int>(random() % 3)}));
        }
        ++itemId;
        // Days 0, 28, up to 3640 give 131 periods. Each has a type 0 row on its first day and a
        // type 1 row four days later; the last ends on day 3644, still within the notes.
        if (day % 28 == 0) {
            bench::mustWrite(db->executeUpdate("INSERT INTO periods (type, date) values (0, ?)", {date}));
            bench::mustWrite(db->executeUpdate("INSERT INTO periods (type, date) values (1, ?)", {date + 4 * 86400.0}));
        }
    }
    // The callers copy the file as soon as this function returns, so the rows must be committed by
    // then.
    bench::mustWrite(unit.commit());
}

void BM_OpenMigrateUpdateTenYears(benchmark::State& state) {
    // The zone is set first because the fixture's dates depend on it; `tzset` makes the C library
    // take up the new value.
    setenv("TZ", "America/New_York", 1);
    tzset();
    testsupport::TempFolder folder;
    // Must precede the call to `Folders::documents()` below, which gives the place of the store's
    // file.
    foundation::Folders::setDataFolder(folder.path());
    foundation::Folders::setResources(foundation::Folders::defaultResources());
    foundation::UserDefaults::standard().reset();
    foundation::UserDefaults::standard().setFile(folder.path() / "defaults.json");
    foundation::Clock::useVirtual(testsupport::LocalDate(2018, 4, 2, 9));
    RegisterDefaultSettings();

    // The fixture is kept apart from the file the store opens, since migrating changes that file
    // and every round needs an unmigrated one.
    const fs::path fixture = folder.path() / "version1.sqlite";
    buildVersionOneFixture(fixture);
    const fs::path target = foundation::Folders::documents() / "menolia_0.sqlite";
    // Taken after the fixture is built, so its building is part of this figure. A peak never
    // falls: the later figure exceeds this one only if the rounds needed more memory than anything
    // before them.
    const double rssBefore = peakRssMegabytes();

    for (auto _ : state) {
        state.PauseTiming();
        // The previous round's store is reset before its file is overwritten. Without the copy,
        // the second round would open a database already migrated.
        MNDataStore::resetForTesting();
        fs::copy_file(fixture, target, fs::copy_options::overwrite_existing);
        state.ResumeTiming();

        MNDataStore& store = MNDataStore::defaultStore();
        // The migration runs only if the account could be opened; `ok` is examined after the timed
        // work.
        bool ok = store.useAccount(0, false) && store.migrateDB();
        store.updateData();
        // Work left on the main loop counts towards the time and has to finish before the status
        // is read.
        foundation::RunLoop::main().runUntilIdle();
        if (!ok || store.status() != DataStoreStatusReady) state.SkipWithError("the store did not become ready");
    }
    // Done while `folder` still exists, and before another benchmark points the store at a
    // different one.
    MNDataStore::resetForTesting();
    state.counters["notes"] = kDays;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["peak_rss_before_MB"] = rssBefore;
}
BENCHMARK(BM_OpenMigrateUpdateTenYears)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the same conversion written as SQL and run in one transaction on a fresh copy,
// opening included.
double floorMilliseconds(const fs::path& file) {
    // Items are grouped per note before joining; joined directly, two moods and three symptoms
    // would turn one note into six rows. Beside `min(i.rowid)`, SQLite takes the other columns
    // from the row holding the minimum, so the first remark, weight and temperature win. LEFT JOIN
    // and IFNULL keep notes without items, with '' or 0. Lists look like '3:1,7:0' for symptoms
    // and '4,9' for moods. The first note's date becomes 20080101. Order matters: `yyyymmdd` is
    // filled before `ptnotes2` reads it, and that table exists before it gains columns.
    static const char* const kConversion[] = {
        "BEGIN",
        "CREATE TABLE IF NOT EXISTS db_info ('pk' INTEGER PRIMARY KEY, 'key' TEXT, 'value' TEXT)",
        "INSERT INTO db_info (key, value) values ('version', '1')",
        "ALTER TABLE ptnotes ADD 'yyyymmdd' INTEGER DEFAULT 0",
        "UPDATE ptnotes SET yyyymmdd = CAST(strftime('%Y%m%d', date, 'unixepoch', 'localtime') AS INTEGER) "
        "WHERE date > 0",
        "ALTER TABLE periods ADD 'yyyymmdd' INTEGER DEFAULT 0",
        "UPDATE periods SET yyyymmdd = CAST(strftime('%Y%m%d', date, 'unixepoch', 'localtime') AS INTEGER) "
        "WHERE date > 0",
        "CREATE TABLE ptnotes2 ('pk' INTEGER PRIMARY KEY, 'yyyymmdd' INTEGER DEFAULT 0, 'intimate' INTEGER DEFAULT 0, "
        "'remark' TEXT, 'weight' FLOAT DEFAULT 0, 'temp' FLOAT DEFAULT 0, 'symptoms' TEXT, 'moods' TEXT, 'cm' INTEGER "
        "DEFAULT 0, 'co_position' INTEGER DEFAULT 0, 'co_texture' INTEGER DEFAULT 0, 'co_opening' INTEGER DEFAULT 0)",
        "INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods) "
        "SELECT n.yyyymmdd, n.intimate, IFNULL(r.description, ''), IFNULL(w.value, 0), IFNULL(t.value, 0), "
        "IFNULL(s.list, ''), IFNULL(m.list, '') FROM ptnotes n "
        "LEFT JOIN (SELECT i.ptnote_id AS id, min(i.rowid), x.description FROM remark_items i JOIN remarks x "
        "ON x.pk = i.remark_id GROUP BY i.ptnote_id) r ON r.id = n.pk "
        "LEFT JOIN (SELECT i.ptnote_id AS id, min(i.rowid), x.value FROM weight_items i JOIN weights x "
        "ON x.pk = i.weight_id GROUP BY i.ptnote_id) w ON w.id = n.pk "
        "LEFT JOIN (SELECT i.ptnote_id AS id, min(i.rowid), x.value FROM temperature_items i JOIN temperatures x "
        "ON x.pk = i.temperature_id GROUP BY i.ptnote_id) t ON t.id = n.pk "
        "LEFT JOIN (SELECT i.ptnote_id AS id, group_concat(i.symptom_id || ':' || i.value) AS list "
        "FROM symptom_items i JOIN symptoms x ON x.pk = i.symptom_id GROUP BY i.ptnote_id) s ON s.id = n.pk "
        "LEFT JOIN (SELECT i.ptnote_id AS id, group_concat(i.mood_id) AS list FROM mood_items i JOIN moods x "
        "ON x.pk = i.mood_id GROUP BY i.ptnote_id) m ON m.id = n.pk ORDER BY n.yyyymmdd",
        "ALTER TABLE symptoms ADD 'custom' INTEGER DEFAULT 0",
        "ALTER TABLE moods ADD 'custom' INTEGER DEFAULT 0",
        "ALTER TABLE moods ADD 'image_name' TEXT",
        "ALTER TABLE ptnotes2 ADD 'pill' INTEGER DEFAULT 0",
        "CREATE TABLE pills ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER)",
        "ALTER TABLE ptnotes2 ADD 'pills' TEXT",
        "ALTER TABLE ptnotes2 ADD 'other_data' TEXT",
        "CREATE TABLE ovulations ('pk' INTEGER PRIMARY KEY, 'cycle' INTEGER DEFAULT 0, 'ov_master' INTEGER DEFAULT 0, "
        "'ov_manual' INTEGER DEFAULT 0, 'ov_temp' INTEGER DEFAULT 0, 'ov_temp_type' INTEGER DEFAULT 0, "
        "'ov_temp_manual' INTEGER DEFAULT 0, 'ov_opk' INTEGER DEFAULT 0, 'ov_fm' INTEGER DEFAULT 0, "
        "'ov_ferning' INTEGER DEFAULT 0, 'ov_watch' INTEGER DEFAULT 0, 'ov_temp_coverline' FLOAT DEFAULT 0, "
        "'ov_temp_manual_coverline' FLOAT DEFAULT 0)",
        "CREATE TABLE notifications ('pk' INTEGER PRIMARY KEY, 'type' INTEGER DEFAULT 0, 'yyyymmdd' INTEGER DEFAULT 0, "
        "'hhmmss' INTEGER DEFAULT 0, 'start_day' INTEGER DEFAULT 0, 'end_day' INTEGER DEFAULT 0, 'enabled' INTEGER "
        "DEFAULT 0, 'key' TEXT, 'name' TEXT, 'message' TEXT, 'count' INTEGER DEFAULT 0)",
        "CREATE TABLE fitbit_exercises ('pk' INTEGER PRIMARY KEY, 'act_id' TEXT, 'name' TEXT)",
        "UPDATE db_info SET value = '11' WHERE key = 'version'",
        "COMMIT",
    };
    const auto begin = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error, not a new empty database. Failures
    // abort, because a conversion cut short would give a floor that is too low.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    for (const char* sql : kConversion) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "floor: %s: %s\n", sql, error ? error : "");
            std::abort();
        }
    }
    // Closing happens before the clock is read, so it is part of the floor's time.
    sqlite3_close(db);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// The store's open + migrate + update against the floor, alternating on fresh copies of the
// fixture; medians and their ratio.
void BM_MigrateAgainstFloor(benchmark::State& state) {
    setenv("TZ", "America/New_York", 1);
    // SQLite's 'localtime' in the floor's conversion goes by the process's zone too, so the
    // fixture and both conversions share one.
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
    const fs::path floorCopy = folder.path() / "floor.sqlite";
    std::vector<double> store, floor;
    // The timer is not paused here, so the library's own time per iteration covers both sides and
    // the file copies. The figures to read are the counters, which come from the separate clocks.
    for (auto _ : state) {
        MNDataStore::resetForTesting();
        fs::copy_file(fixture, target, fs::copy_options::overwrite_existing);
        // Started after the reset and the copy, so only the store's work is measured.
        const auto begin = std::chrono::steady_clock::now();
        MNDataStore& s = MNDataStore::defaultStore();
        bool ok = s.useAccount(0, false) && s.migrateDB();
        s.updateData();
        foundation::RunLoop::main().runUntilIdle();
        store.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        if (!ok || s.status() != DataStoreStatusReady) state.SkipWithError("the store did not become ready");

        // The conversion cannot run twice on one file: adding a column that is already there
        // fails, and the floor would abort.
        fs::copy_file(fixture, floorCopy, fs::copy_options::overwrite_existing);
        floor.push_back(floorMilliseconds(floorCopy));
    }
    MNDataStore::resetForTesting();
    std::sort(store.begin(), store.end());
    std::sort(floor.begin(), floor.end());
    // With seven rounds this is index 3, the fourth smallest. At least one round is needed, or the
    // index would lie outside the vectors.
    const double m = store[store.size() / 2], f = floor[floor.size() / 2];
    state.counters["store_ms"] = m;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = m / f;
}
// An odd, fixed count makes the median the true middle value; with an even one the index would
// pick the upper of the middle two.
BENCHMARK(BM_MigrateAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

BENCHMARK_MAIN();
