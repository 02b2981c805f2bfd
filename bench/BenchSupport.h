#pragma once
// What the benchmarks share: an open store on a temporary data folder and a long history.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "fertility/MNTtcService.h"
#include "model/DBInfo.h"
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
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

namespace bench {

// A setup write the store refused would leave the run measuring something else: it ends the run.
inline void mustWrite(bool written) {
    if (written) return;
    std::fprintf(stderr, "the store refused a setup write\n");
    std::abort();
}

// The middle of the measured values (0 for none).
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Turns the main loop until `done` holds; false when `seconds` pass first.
template <class Condition>
bool pumpUntil(Condition done, double seconds = 60) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        foundation::RunLoop::main().runUntilIdle();
        if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// Starts `arguments` (the program's path first) with its output thrown away: its process id,
// or 0 when it could not start.
inline pid_t spawnQuietly(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : 0;
}

// A whole process's run.
struct Run {
    double wall = -1; // milliseconds; negative on a failure
    double cpu = 0;   // milliseconds of user and system time
    double peakMiB = 0;
    // Minor and major page faults: each costs the process time in the kernel, and unlike the
    // times their count holds steady on a busy machine.
    long faults = 0;
};

inline double millisecondsOf(const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

// Starts `arguments` (the program first) and waits for its end, its output thrown away.
inline Run run(const std::vector<std::string>& arguments) {
    Run r;
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = bench::spawnQuietly(arguments);
    if (child == 0) return r;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    r.wall = ms;
    r.cpu = millisecondsOf(usage.ru_utime) + millisecondsOf(usage.ru_stime);
    r.peakMiB = usage.ru_maxrss / 1024.0;
    r.faults = usage.ru_minflt + usage.ru_majflt;
    return r;
}

inline double least(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

inline double peakRssMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Takes every window off the screen. A window left there is drawn into every later screen's
// picture, and a report's composer page left there costs more to draw the longer the report.
inline void clearScreen() {
    auto& app = ui::Application::shared();
    const std::vector<std::shared_ptr<ui::Window>> windows = app.windows();
    for (const auto& window : windows) {
        window->setRootViewController(nullptr);
        app.removeWindow(window.get());
    }
    foundation::RunLoop::main().runUntilIdle();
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
        bench::mustWrite(p.save());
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
        bench::mustWrite(result.save());
        start = addDays(start, length);
        ++cycles;
    }
    bench::mustWrite(unit.commit());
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

// 20 years of cycles and a note a day with weight, temperature, symptoms and steps; the chart
// pages' resources in place.
inline History& notedHistory() {
    static History* h = [] {
        auto* history = new History();
        Database& db = *MNNote2::database();
        Database::Transaction unit(db);
        for (DayKey day = 19980406; day <= 20180402; day = addDays(day, 1)) {
            bench::mustWrite(db.executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, weight, temp, symptoms, moods, pills, remark, other_data) "
                                              "VALUES (?, ?, ?, ?, '', '', '', ?)",
                                              {day, 150.0 + day % 7, 36.4 + (day % 5) * 0.1, std::string("2:1,3:") + std::to_string(day % 3),
                                               std::string("{\"step_infos\":[{\"type\":0,\"count\":") + std::to_string(3000 + day % 4000) + "}]}"}));
        }
        bench::mustWrite(unit.commit());
        MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
        return history;
    }();
    return *h;
}

// Days of the ten-year data set.
inline constexpr int kTenYearDays = 3650;

// `days` daily notes from `firstDay` with symptoms, moods, pills, a remark, weight and
// temperature, fertility signs and lifestyle entries; a period start and end every 28 days;
// custom catalogue entries and settings.
inline void fillDailyNotes(Database& db, foundation::Date firstDay, int days) {
    Database::Transaction unit(db);
    std::mt19937 random(7);
    for (int s = 0; s < 8; ++s) {
        bench::mustWrite(db.executeUpdate("INSERT INTO symptoms (name, image_name, hidden, custom, value_map) values (?, '', 0, 1, ?)",
                                          {"Custom symptom " + std::to_string(s), "light,medium,heavy"}));
    }
    for (int m = 0; m < 6; ++m) {
        bench::mustWrite(db.executeUpdate("INSERT INTO moods (name, image_name, hidden, custom) values (?, '', 0, 1)",
                                          {"Custom mood " + std::to_string(m)}));
    }
    for (int p = 0; p < 3; ++p) {
        bench::mustWrite(db.executeUpdate("INSERT INTO pills (name, image_name, hidden) values (?, 'pill', 0)",
                                          {"Pill " + std::to_string(p)}));
    }
    bench::mustWrite(db.executeUpdate("INSERT INTO fitbit_exercises (act_id, name) values ('90013', 'Walk')"));
    auto ids = [&](const char* table) {
        std::vector<std::int64_t> list;
        ResultSet rs = db.executeQuery(std::string("SELECT pk FROM ") + table);
        while (rs.next()) list.push_back(rs.longForColumnIndex(0));
        return list;
    };
    const auto symptoms = ids("symptoms");
    const auto moods = ids("moods");
    const auto pills = ids("pills");
    auto pick = [&](const std::vector<std::int64_t>& from) { return from[random() % from.size()]; };

    foundation::Date day = firstDay;
    for (int i = 0; i < days; ++i) {
        const DayKey key = DayKeyFromDate(day);
        if (i % 28 == 0) {
            bench::mustWrite(db.executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (0, ?, 0)", {key}));
            bench::mustWrite(db.executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (1, ?, 0)",
                                              {DayKeyFromDate(DateByAddingDaysKeepingLocalTime(day, 4))}));
        }
        nlohmann::json other = {{"ttc_opk", i % 3}, {"ttc_fm", i % 4}, {"temp_hhmmss", 70000},
                                {"intimate_protected", i % 2 + 1}};
        if (i % 2 == 0) {
            other["exercise_infos"] = {{{"type", 0}, {"std_id", 1200 + i % 50}, {"compute_mode", 0},
                                        {"minutes", 30.0}, {"calories", 180.5}}};
            other["step_infos"] = {{{"count", 5000 + random() % 8000}, {"distance", 3.2}, {"type", 2}}};
        }
        if (i % 3 == 0) {
            // A night's sleep: to bed at 23:00, up at 6:30 the next day.
            other["sleep_infos"] = {{{"start_yyyymmdd", key},
                                     {"start_hhmmss", 230000},
                                     {"end_yyyymmdd", DayKeyFromDate(DateByAddingDaysKeepingLocalTime(day, 1))},
                                     {"end_hhmmss", 63000},
                                     {"type", 2}}};
            other["water_infos"] = {{{"amount", 48}}};
        }
        const std::string symptomList = std::to_string(pick(symptoms)) + ":" + std::to_string(random() % 3) + "," +
                                        std::to_string(pick(symptoms)) + ":1";
        const std::string moodList = std::to_string(pick(moods)) + "," + std::to_string(pick(moods));
        bench::mustWrite(db.executeUpdate(
                             "INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods, cm, co_position, "
                             "co_texture, co_opening, pill, pills, other_data) values (?, ?, ?, ?, ?, ?, ?, ?, 1, 2, 1, 1, ?, ?)",
                             {key, i % 3 == 0, "A note written on day " + std::to_string(i),
                              static_cast<float>(130.0 + (random() % 50) / 10.0), static_cast<float>(36.2 + (random() % 10) / 10.0),
                              symptomList, moodList, i % 6, std::to_string(pick(pills)), other.dump()}));
        day = DateByAddingDaysKeepingLocalTime(day, 1);
    }
    bench::mustWrite(unit.commit());
}

// The settings of a user who has been through every settings screen: each one the store mirrors,
// saved as its screen saves it (the store's row and the defaults alike).
inline void setEverySetting() {
    for (const auto& [key, value] : {std::pair{PeriodDaysKey, 5}, {DefaultCycleKey, 29}, {DefaultOvulationKey, 2},
                                     {DefaultMinCycleKey, 25}, {DefaultMaxCycleKey, 34}, {SleepGoalKey, 480},
                                     {StepsGoalKey, 9000}, {WaterIntakeGoalKey, 64}, {WaterIntakeUnitKey, 1}})
        bench::mustWrite(DBInfo::setInteger(value, key).has_value());
    for (const auto& [key, value] : {std::pair{PregnancyModeEnabledKey, 0}, {AlwaysDefaultCycleKey, 1}, {TempUnitKey, 1},
                                     {WeightUnitKey, 1}, {HasNoneDefaultMaxCycleKey, 1}, {HideSocialTabKey, 0}})
        bench::mustWrite(DBInfo::setBool(value, key).has_value());
    for (const auto& [key, value] : {std::pair{CalorieIntakeGoalKey, 1850.5f}, {WeightGoalKey, 132.5f}, {HeightKey, 65.5f}})
        bench::mustWrite(DBInfo::setFloat(value, key).has_value());
}

// A data folder as the application keeps it for a user of `years` years who has been through
// every screen (a note a day, its periods, custom catalogue entries, every mirrored setting),
// written by a store opened on it here and closed again. Answers the store's file.
inline std::string writeUserFolder(const std::filesystem::path& folder, int years) {
    std::filesystem::create_directories(folder);
    openReadyStore(folder);
    fillDailyNotes(*MNDataStore::defaultStore().currentDB(), testsupport::LocalDate(2018 - years, 4, 2, 9),
                   static_cast<int>(years * 365.25));
    setEverySetting();
    foundation::UserDefaults::standard().synchronize();
    std::string file = MNDataStore::defaultStore().currentDBPath();
    MNDataStore::resetForTesting();
    return file;
}

// Whether a backup document holds every note and period event of the store's file: a writer
// that left out some years would make the benchmark time a smaller document than the user's.
inline bool documentHoldsEveryRecord(const std::string& document, const std::string& storeFile) {
    sqlite3* raw = nullptr;
    auto countOf = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        long long n = -1;
        if (sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            n = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return n;
    };
    auto occurrences = [&](const std::string& tag) {
        long long n = 0;
        for (std::size_t at = document.find(tag); at != std::string::npos; at = document.find(tag, at + tag.size())) ++n;
        return n;
    };
    if (sqlite3_open_v2(storeFile.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return false;
    }
    const bool every = countOf("SELECT count(*) FROM ptnotes2") == occurrences("\t\t<note>\n") &&
                       countOf("SELECT count(*) FROM periods") == occurrences("\t\t<period>\n");
    sqlite3_close(raw);
    return every;
}

// Ten years of them, from 1 April 2008.
inline void fillTenYears(Database& db) { fillDailyNotes(db, testsupport::LocalDate(2008, 4, 1, 9), kTenYearDays); }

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

// A query of a floor, with the value bound to its one parameter if it has one.
struct FloorQuery {
    const char* sql;
    long long from = 0;
};

// A document's floor: the queries over the same file, every column of every row printed as an
// element into one buffer, with plain SQLite. The buffer is sized once from the row counts, as
// the writers size theirs: grown as it fills, it copied its megabytes over and over into fresh
// memory, work no writer does.
inline std::string floorRows(sqlite3* db, std::initializer_list<FloorQuery> queries) {
    auto prepared = [db](const std::string& sql, long long from) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) std::abort();
        if (sqlite3_bind_parameter_count(stmt) > 0) sqlite3_bind_int64(stmt, 1, from);
        return stmt;
    };
    // Each row's tags, and room for its values.
    constexpr std::size_t kValueRoom = 512;
    std::vector<sqlite3_stmt*> statements;
    std::size_t room = 0;
    for (const auto& [sql, from] : queries) {
        sqlite3_stmt* rows = prepared(std::string("SELECT count(*) FROM (") + sql + ")", from);
        const auto count = sqlite3_step(rows) == SQLITE_ROW ? static_cast<std::size_t>(sqlite3_column_int64(rows, 0)) : 0;
        sqlite3_finalize(rows);
        sqlite3_stmt* stmt = statements.emplace_back(prepared(sql, from));
        std::size_t tags = std::strlen("\t\t<row>\n\t\t</row>\n");
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            tags += 2 * std::strlen(sqlite3_column_name(stmt, i)) + std::strlen("\t\t\t<></>\n");
        room += count * (tags + kValueRoom);
    }
    std::string out;
    out.reserve(room);
    for (sqlite3_stmt* stmt : statements) {
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out += "\t\t<row>\n";
            for (int i = 0; i < columns; ++i) {
                const char* name = sqlite3_column_name(stmt, i);
                out += "\t\t\t<";
                out += name;
                out += '>';
                if (const unsigned char* text = sqlite3_column_text(stmt, i))
                    out.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
                out += "</";
                out += name;
                out += ">\n";
            }
            out += "\t\t</row>\n";
        }
        sqlite3_finalize(stmt);
    }
    return out;
}

// The writer's floor: its seven queries.
inline std::string floorDocument(sqlite3* db) {
    return floorRows(db, {{"SELECT * FROM db_info"},
                          {"SELECT * FROM periods ORDER BY yyyymmdd DESC"},
                          {"SELECT * FROM symptoms ORDER BY pk"},
                          {"SELECT * FROM moods ORDER BY pk"},
                          {"SELECT * FROM pills ORDER BY pk"},
                          {"SELECT * FROM fitbit_exercises ORDER BY pk"},
                          {"SELECT * FROM ptnotes2 ORDER BY yyyymmdd"}});
}

} // namespace bench
