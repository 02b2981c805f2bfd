// The backup document of ten years of data: writing it, restoring the store from it, and, for
// comparison, what libxml2 alone takes to parse the same document.
//
// Peak memory is the process's high-water mark, so run one benchmark per process to read it:
//   bench_backup --benchmark_filter=Write   (then Restore, Decode, ParseOnly)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>
#include <algorithm>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "model/DateFunctions.h"
#include "model/MNDataCodec.h"
#include "model/MNDataRestore.h"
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

// Ten years of daily notes with symptoms, moods, pills, a remark, weight and temperature,
// fertility signs and lifestyle entries; a period start and end every 28 days; custom
// catalogue entries and settings.
void fillTenYears(Database& db) {
    Database::Transaction unit(db);
    std::mt19937 random(7);
    for (int s = 0; s < 8; ++s) {
        db.executeUpdate("INSERT INTO symptoms (name, image_name, hidden, custom, value_map) values (?, '', 0, 1, ?)",
                         {"Custom symptom " + std::to_string(s), "light,medium,heavy"});
    }
    for (int m = 0; m < 6; ++m) {
        db.executeUpdate("INSERT INTO moods (name, image_name, hidden, custom) values (?, '', 0, 1)",
                         {"Custom mood " + std::to_string(m)});
    }
    for (int p = 0; p < 3; ++p) {
        db.executeUpdate("INSERT INTO pills (name, image_name, hidden) values (?, 'pill', 0)", {"Pill " + std::to_string(p)});
    }
    db.executeUpdate("INSERT INTO fitbit_exercises (act_id, name) values ('90013', 'Walk')");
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

    foundation::Date day = testsupport::LocalDate(2008, 4, 1, 9);
    for (int i = 0; i < kDays; ++i) {
        const DayKey key = DayKeyFromDate(day);
        if (i % 28 == 0) {
            db.executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (0, ?, 0)", {key});
            db.executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (1, ?, 0)",
                             {DayKeyFromDate(DateByAddingDaysKeepingLocalTime(day, 4))});
        }
        nlohmann::json other = {{"ttc_opk", i % 3}, {"ttc_fm", i % 4}, {"temp_hhmmss", 70000},
                                {"intimate_protected", i % 2 + 1}};
        if (i % 2 == 0) {
            other["exercise_infos"] = {{{"type", 0}, {"std_id", 1200 + i % 50}, {"compute_mode", 0},
                                        {"minutes", 30.0}, {"calories", 180.5}}};
            other["step_infos"] = {{{"count", 5000 + random() % 8000}, {"distance", 3.2}, {"type", 2}}};
        }
        if (i % 3 == 0) {
            other["sleep_infos"] = {{{"start_yyyymmdd", key}, {"start_hhmmss", 230000}, {"end_yyyymmdd", key},
                                     {"end_hhmmss", 63000}, {"type", 2}}};
            other["water_infos"] = {{{"amount", 48}}};
        }
        const std::string symptomList = std::to_string(pick(symptoms)) + ":" + std::to_string(random() % 3) + "," +
                                        std::to_string(pick(symptoms)) + ":1";
        const std::string moodList = std::to_string(pick(moods)) + "," + std::to_string(pick(moods));
        db.executeUpdate(
            "INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods, cm, co_position, "
            "co_texture, co_opening, pill, pills, other_data) values (?, ?, ?, ?, ?, ?, ?, ?, 1, 2, 1, 1, ?, ?)",
            {key, i % 3 == 0, "A note written on day " + std::to_string(i),
             static_cast<float>(130.0 + (random() % 50) / 10.0), static_cast<float>(36.2 + (random() % 10) / 10.0),
             symptomList, moodList, i % 6, std::to_string(pick(pills)), other.dump()});
        day = DateByAddingDaysKeepingLocalTime(day, 1);
    }
    unit.commit();
}

// One data folder and an open store for all benchmarks of the process, and the document of it.
struct Fixture {
    testsupport::TempFolder folder;
    std::string document;
    fs::path documentFile;

    Fixture() {
        bench::openReadyStore(folder.path());
        MNDataStore& store = MNDataStore::defaultStore();
        fillTenYears(*store.currentDB());
        document = MNDataCodec::xmlEncodedDataOfDatabase(copyOfStore(), nullptr);
        documentFile = folder.path() / "ten-years.xml";
        std::ofstream(documentFile, std::ios::binary) << document;
    }

    DatabaseHandle copyOfStore() const {
        const fs::path copy = foundation::Folders::temporary() / "copy.sqlite";
        fs::copy_file(MNDataStore::defaultStore().currentDBPath(), copy, fs::copy_options::overwrite_existing);
        return Database::open(copy, Database::OpenMode::ReadWrite);
    }

    static Fixture& shared() {
        static Fixture fixture;
        return fixture;
    }
    // The high-water mark once the data set and its document were built.
    static double baselineRss() {
        static double rss = (shared(), peakRssMegabytes());
        return rss;
    }
};

// The writer's floor: its seven queries over the same file, every column of every row printed
// as an element into one buffer, with plain SQLite.
std::string floorDocument(sqlite3* db) {
    static const char* const kQueries[] = {
        "SELECT * FROM db_info",           "SELECT * FROM periods ORDER BY yyyymmdd DESC",
        "SELECT * FROM symptoms ORDER BY pk", "SELECT * FROM moods ORDER BY pk",
        "SELECT * FROM pills ORDER BY pk",    "SELECT * FROM fitbit_exercises ORDER BY pk",
        "SELECT * FROM ptnotes2 ORDER BY yyyymmdd"};
    std::string out;
    for (const char* sql : kQueries) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) std::abort();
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

// The writer against its floor over the same copy, alternating, so that a busy machine
// disturbs both alike. The ratio is printed after the run.
void BM_WriteAgainstFloor(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    DatabaseHandle copy = fixture.copyOfStore();
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(copy->path().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    const MNDataCodec::LiveValues live = MNDataCodec::liveValues();
    std::vector<double> writer, floor;
    for (auto _ : state) {
        writer.push_back(bench::meanMicroseconds(1, [&] {
            benchmark::DoNotOptimize(MNDataCodec::xmlEncodedDataOfDatabase(copy, nullptr, live).data());
        }));
        floor.push_back(bench::meanMicroseconds(1, [&] { benchmark::DoNotOptimize(floorDocument(raw).data()); }));
    }
    sqlite3_close(raw);
    std::sort(writer.begin(), writer.end());
    std::sort(floor.begin(), floor.end());
    const double w = writer[writer.size() / 2] / 1000, f = floor[floor.size() / 2] / 1000;
    state.counters["writer_ms"] = w;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = w / f;
    bench::figures()["writer"] = w;
    bench::figures()["writer floor"] = f;
}
BENCHMARK(BM_WriteAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_WriteTenYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    Fixture::baselineRss();
    DatabaseHandle copy = fixture.copyOfStore();
    const MNDataCodec::LiveValues live = MNDataCodec::liveValues();
    std::size_t bytes = MNDataCodec::xmlEncodedDataOfDatabase(copy, nullptr, live).size(); // warm-up
    for (auto _ : state) {
        std::string text = MNDataCodec::xmlEncodedDataOfDatabase(copy, nullptr, live);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["document_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["notes"] = kDays;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["before_rss_MB"] = Fixture::baselineRss();
}
BENCHMARK(BM_WriteTenYears)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DecodeTenYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    Fixture::baselineRss();
    MNDataCodec::decodedDatabasePathFromXMLDataAtPath(fixture.documentFile, nullptr); // warm-up, as below
    for (auto _ : state) {
        auto decoded = MNDataCodec::decodedDatabasePathFromXMLDataAtPath(fixture.documentFile, nullptr);
        if (!decoded) state.SkipWithError("the document was refused");
    }
    state.counters["document_MB"] = static_cast<double>(fixture.document.size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["before_rss_MB"] = Fixture::baselineRss();
}
BENCHMARK(BM_DecodeTenYears)->Unit(benchmark::kMillisecond)->Iterations(5);

// Decoding, verifying, swapping the file in and reopening, migrating and updating the store.
void BM_RestoreTenYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    Fixture::baselineRss();
    const fs::path incoming = foundation::Folders::temporary() / "download.xml";
    fs::copy_file(fixture.documentFile, incoming, fs::copy_options::overwrite_existing);
    MNDataRestore::restoreXMLDataAtPath(incoming, nullptr); // warm-up, as below
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(fixture.documentFile, incoming, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        unsigned result = MNDataRestore::restoreXMLDataAtPath(incoming, nullptr);
        foundation::RunLoop::main().runUntilIdle();
        if (result != MNDataRestoreResultRestored) state.SkipWithError("the restore failed");
    }
    state.counters["document_MB"] = static_cast<double>(fixture.document.size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["before_rss_MB"] = Fixture::baselineRss();
}
BENCHMARK(BM_RestoreTenYears)->Unit(benchmark::kMillisecond)->Iterations(5);

// libxml2 alone: the same document file into a tree, read the way the reader reads it.
void BM_ParseOnlyTenYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    Fixture::baselineRss();
    auto parse = [&] {
        int fd = ::open(fixture.documentFile.c_str(), O_RDONLY | O_CLOEXEC);
        xmlDoc* doc = xmlReadFd(fd, nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
        ::close(fd);
        return doc;
    };
    xmlFreeDoc(parse()); // the first run also pays for growing the heap
    for (auto _ : state) {
        xmlDoc* doc = parse();
        if (!doc) state.SkipWithError("libxml2 refused the document");
        xmlFreeDoc(doc);
    }
    state.counters["document_MB"] = static_cast<double>(fixture.document.size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["before_rss_MB"] = Fixture::baselineRss();
}
BENCHMARK(BM_ParseOnlyTenYears)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
