// The restore of a 20-year backup document (7,305 daily notes) against its floor: one streaming
// pass of libxml2 that builds the same rows into a new file in one transaction, written here with
// libxml2 and SQLite directly.
//
// The peak memory of a restore is read in a fresh process (this program started again with
// --peak-restore or --peak-floor and a document file), as VmHWM less the resident size before.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "bench/BenchSupport.h"
#include "model/DateFunctions.h"
#include "model/MNDataCodec.h"
#include "model/MNDataRestore.h"
#include "model/MNDataStore.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDays = 7305;

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS").
long statusKilobytes(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// Twenty years of daily notes from 2 April 1998, as the ten years of the other benchmarks.
void fillTwentyYears(Database& db) { bench::fillDailyNotes(db, testsupport::LocalDate(1998, 4, 2, 9), kDays); }

std::string readFile(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// ---- The floor -----------------------------------------------------------------------------------

const char* const kTables[] = {
    "CREATE TABLE db_info ('pk' INTEGER PRIMARY KEY, 'key' TEXT, 'value' TEXT)",
    "CREATE TABLE periods ('pk' INTEGER PRIMARY KEY, 'type' INTEGER, 'yyyymmdd' INTEGER, 'date' DOUBLE)",
    "CREATE TABLE symptoms ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER, "
    "'custom' INTEGER, 'value_map' TEXT)",
    "CREATE TABLE moods ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER, 'custom' INTEGER)",
    "CREATE TABLE pills ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER)",
    "CREATE TABLE ptnotes2 ('pk' INTEGER PRIMARY KEY, 'yyyymmdd' INTEGER DEFAULT 0, 'intimate' INTEGER DEFAULT 0, "
    "'remark' TEXT, 'weight' FLOAT DEFAULT 0, 'temp' FLOAT DEFAULT 0, 'symptoms' TEXT, 'moods' TEXT, 'cm' INTEGER "
    "DEFAULT 0, 'co_position' INTEGER DEFAULT 0, 'co_texture' INTEGER DEFAULT 0, 'co_opening' INTEGER DEFAULT 0, "
    "'pill' INTEGER DEFAULT 0, 'pills' TEXT, 'other_data' TEXT)",
    "CREATE TABLE fitbit_exercises ('pk' INTEGER PRIMARY KEY, 'act_id' TEXT, 'name' TEXT)",
};

// Element name -> text of the children of one element, and its list children's fields.
struct Entry {
    std::unordered_map<std::string, std::string> fields;
    // For a note: the list fields, each a list of items (field -> text; a plain item's own text under "").
    std::unordered_map<std::string, std::vector<std::unordered_map<std::string, std::string>>> lists;
};

long integerOf(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

class Floor {
public:
    explicit Floor(sqlite3* db) : db_(db) {}
    ~Floor() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    }

    bool run(const std::string& bytes) {
        xmlTextReaderPtr reader = xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!reader) return false;
        exec("BEGIN");
        for (const char* sql : kTables) exec(sql);
        bind("INSERT INTO db_info (key, value) values (?, ?)", {"version", "11"}, {});
        // Depth 1: section, 2: entry, 3: field, 4: list item, 5: item field.
        std::string section;
        Entry entry;
        std::string field, itemField;
        std::string text;
        int ret;
        while ((ret = xmlTextReaderRead(reader)) == 1) {
            const int type = xmlTextReaderNodeType(reader);
            const int depth = xmlTextReaderDepth(reader);
            const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
            if (type == XML_READER_TYPE_ELEMENT) {
                if (depth == 1) section = name;
                else if (depth == 2) entry = Entry();
                else if (depth == 3) field = name, text.clear();
                else if (depth == 4) entry.lists[field].emplace_back(), itemField.clear(), text.clear();
                else if (depth == 5) itemField = name, text.clear();
                if (xmlTextReaderIsEmptyElement(reader)) {
                    if (depth == 2) finishEntry(section, entry);
                    else if (depth == 3) entry.fields[field];
                }
            } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
                text += reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
            } else if (type == XML_READER_TYPE_END_ELEMENT) {
                if (depth == 2) finishEntry(section, entry);
                else if (depth == 3) entry.fields[field] = text;
                else if (depth == 4 && !entry.lists[field].empty()) entry.lists[field].back()[""] = text;
                else if (depth == 5) entry.lists[field].back()[itemField] = text;
                if (depth >= 3) text.clear();
            }
        }
        xmlFreeTextReader(reader);
        if (ret != 0) {
            exec("ROLLBACK");
            return false;
        }
        return exec("COMMIT");
    }

private:
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    sqlite3_stmt* statement(const char* sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        statements_[sql] = stmt;
        return stmt;
    }

    // Texts then doubles, in the order of the statement's parameters given by `order` ('t'/'d').
    void bind(const char* sql, std::vector<std::string> texts, std::vector<double> numbers, const char* order = nullptr) {
        sqlite3_stmt* stmt = statement(sql);
        std::size_t t = 0, d = 0;
        const std::string pattern = order ? order : std::string(texts.size(), 't');
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == 't') {
                sqlite3_bind_text(stmt, static_cast<int>(i + 1), texts[t].data(), static_cast<int>(texts[t].size()),
                                  SQLITE_TRANSIENT);
                ++t;
            } else if (pattern[i] == 'i') {
                sqlite3_bind_int64(stmt, static_cast<int>(i + 1), static_cast<sqlite3_int64>(numbers[d++]));
            } else {
                sqlite3_bind_double(stmt, static_cast<int>(i + 1), numbers[d++]);
            }
        }
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }

    static std::string get(const Entry& e, const char* name) {
        auto it = e.fields.find(name);
        return it == e.fields.end() ? std::string() : it->second;
    }
    static std::string get(const std::unordered_map<std::string, std::string>& item, const char* name) {
        auto it = item.find(name);
        return it == item.end() ? std::string() : it->second;
    }

    void finishEntry(const std::string& section, const Entry& e) {
        if (section == "db_infos") {
            bind("INSERT INTO db_info (key, value) values (?, ?)", {get(e, "key"), get(e, "value")}, {});
        } else if (section == "periods") {
            bind("INSERT INTO periods (yyyymmdd, type, date) values (?,?,?)", {},
                 {double(integerOf(get(e, "yyyymmdd"))), double(integerOf(get(e, "type"))), 0.0}, "iid");
        } else if (section == "symptoms") {
            bind("INSERT INTO symptoms (name, hidden, value_map, image_name, custom) values (?, ?, ?, ?, ?)",
                 {get(e, "name"), get(e, "value_map"), get(e, "image_name")},
                 {double(integerOf(get(e, "hidden")) != 0), double(integerOf(get(e, "custom")) != 0)}, "titti");
            symptoms_[get(e, "name")] = sqlite3_last_insert_rowid(db_);
        } else if (section == "moods") {
            bind("INSERT INTO moods (name, hidden, image_name, custom) values (?, ?, ?, ?)",
                 {get(e, "name"), get(e, "image_name")},
                 {double(integerOf(get(e, "hidden")) != 0), double(integerOf(get(e, "custom")) != 0)}, "titi");
            moods_[get(e, "name")] = sqlite3_last_insert_rowid(db_);
        } else if (section == "pills") {
            bind("INSERT INTO pills (name, image_name, hidden) values (?, ?, ?)", {get(e, "name"), get(e, "image_name")},
                 {double(integerOf(get(e, "hidden")) != 0)}, "tti");
            pills_[get(e, "name")] = sqlite3_last_insert_rowid(db_);
        } else if (section == "fitbit_exercises") {
            bind("INSERT INTO fitbit_exercises (name,act_id) values (?,?)", {get(e, "name"), get(e, "act_id")}, {});
        } else if (section == "notes") {
            note(e);
        }
    }

    void note(const Entry& e) {
        auto idList = [&](const char* list, const std::unordered_map<std::string, std::int64_t>& map, bool values) {
            std::string out;
            auto it = e.lists.find(list);
            if (it == e.lists.end()) return out;
            for (const auto& item : it->second) {
                if (!out.empty()) out += ',';
                auto found = map.find(values ? get(item, "name") : get(item, ""));
                out += std::to_string(found == map.end() ? 0 : found->second);
                if (values) out += ":" + std::to_string(integerOf(get(item, "value")));
            }
            return out;
        };
        std::string other = "{";
        for (const char* key : {"ttc_opk", "ttc_fm", "ttc_ferning", "ttc_ovw", "ttc_artiinsem", "ttc_intrainsem",
                                "ttc_vitro", "pregnancy_test", "temp_hhmmss", "temp_disregarded", "intimate_protected",
                                "intimate_orgasm", "intimate_position"}) {
            if (other.size() > 1) other += ',';
            other += '"';
            other += key;
            other += "\":" + std::to_string(integerOf(get(e, key)));
        }
        for (const char* list : {"exercise_infos", "sleep_infos", "step_infos", "water_infos", "nutrition_infos"}) {
            auto it = e.lists.find(list);
            if (it == e.lists.end()) continue;
            other += ",\"" + std::string(list) + "\":[";
            bool first = true;
            for (const auto& item : it->second) {
                if (!first) other += ',';
                first = false;
                other += '{';
                bool firstField = true;
                for (const auto& [name, value] : item) {
                    if (name.empty()) continue;
                    if (!firstField) other += ',';
                    firstField = false;
                    other += '"' + name + "\":" + std::to_string(std::strtod(value.c_str(), nullptr));
                }
                other += '}';
            }
            other += ']';
        }
        other += '}';
        bind("INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods, cm, co_position, "
             "co_texture, co_opening, pill, pills, other_data) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {get(e, "remark"), idList("symptoms", symptoms_, true), idList("moods", moods_, false),
              idList("pills", pills_, false), other},
             {double(integerOf(get(e, "yyyymmdd"))), double(integerOf(get(e, "intimate")) != 0),
              double(std::strtof(get(e, "weight").c_str(), nullptr)), double(std::strtof(get(e, "temp").c_str(), nullptr)),
              double(integerOf(get(e, "cm"))), double(integerOf(get(e, "co_position"))),
              double(integerOf(get(e, "co_texture"))), double(integerOf(get(e, "co_opening"))),
              double(integerOf(get(e, "pill")))},
             "iitddtttiiiiitt");
    }

    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::unordered_map<std::string, std::int64_t> symptoms_, moods_, pills_;
};

// The floor on the document at `path`: read, parsed, rows into a new file at `out`.
bool floorRestore(const fs::path& path, const fs::path& out) {
    fs::remove(out);
    const std::string bytes = readFile(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(out.c_str(), &db) != SQLITE_OK) return false;
    bool ok = Floor(db).run(bytes);
    sqlite3_close(db);
    return ok;
}

// ---- The fixture -------------------------------------------------------------------------------

struct Fixture {
    testsupport::TempFolder folder;
    std::string document;
    fs::path documentFile;

    Fixture() {
        bench::openReadyStore(folder.path());
        MNDataStore& store = MNDataStore::defaultStore();
        fillTwentyYears(*store.currentDB());
        const fs::path copy = foundation::Folders::temporary() / "copy.sqlite";
        fs::copy_file(store.currentDBPath(), copy, fs::copy_options::overwrite_existing);
        document = MNDataCodec::xmlEncodedDataOfDatabase(Database::open(copy, Database::OpenMode::ReadWrite), nullptr);
        documentFile = folder.path() / "twenty-years.xml";
        std::ofstream(documentFile, std::ios::binary) << document;
    }

    static Fixture& shared() {
        static Fixture fixture;
        return fixture;
    }
};

double documentMegabytes() { return static_cast<double>(Fixture::shared().document.size()) / (1024.0 * 1024.0); }

// Runs this program again with `mode` on the document; its answer: the megabytes that the
// restore added at its peak (VmHWM less VmRSS before), or a negative number on a failure.
double peakInFreshProcess(const char* mode) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        const std::string file = Fixture::shared().documentFile.string();
        ::execl("/proc/self/exe", "bench_restore", mode, file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::atof(answer.c_str());
}

// The child: a ready store in a fresh folder, then one restore (or the floor) of the document.
int childMain(const std::string& mode, const fs::path& document) {
    testsupport::TempFolder folder;
    bench::openReadyStore(folder.path());
    const fs::path incoming = foundation::Folders::temporary() / "download.xml";
    fs::copy_file(document, incoming, fs::copy_options::overwrite_existing);
    const long before = statusKilobytes("VmRSS");
    bool ok;
    if (mode == "--peak-restore") {
        ok = MNDataRestore::restoreXMLDataAtPath(incoming, nullptr) == MNDataRestoreResultRestored;
    } else {
        ok = floorRestore(incoming, foundation::Folders::temporary() / "floor.sqlite");
    }
    const long peak = statusKilobytes("VmHWM");
    std::printf("%.2f\n", static_cast<double>(peak - before) / 1024.0);
    return ok ? 0 : 1;
}

// ---- Benchmarks --------------------------------------------------------------------------------

// Milliseconds of one pass of the floor, measured by its benchmark, which runs first.
double& floorMilliseconds() {
    static double ms = 0;
    return ms;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_FloorTwentyYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    const fs::path out = foundation::Folders::temporary() / "floor.sqlite";
    floorRestore(fixture.documentFile, out); // warm-up
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!floorRestore(fixture.documentFile, out)) state.SkipWithError("the floor refused the document");
        total += millisecondsSince(start);
    }
    floorMilliseconds() = total / static_cast<double>(state.iterations());
    state.counters["document_MB"] = documentMegabytes();
    state.counters["peak_added_MB"] = peakInFreshProcess("--peak-floor");
}
BENCHMARK(BM_FloorTwentyYears)->Unit(benchmark::kMillisecond)->Iterations(5);

// The writer of the 20-year document against its floor (the seven queries with every column
// printed into one buffer), alternating over one copy of the file so that a busy machine
// disturbs both alike; the medians and their ratio.
void BM_WriteTwentyYearsAgainstFloor(benchmark::State& state) {
    Fixture::shared();
    const fs::path copy = foundation::Folders::temporary() / "write-copy.sqlite";
    fs::copy_file(MNDataStore::defaultStore().currentDBPath(), copy, fs::copy_options::overwrite_existing);
    DatabaseHandle db = Database::open(copy, Database::OpenMode::ReadOnly);
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(copy.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    const MNDataCodec::LiveValues live = MNDataCodec::liveValues();
    std::vector<double> writer, floor;
    std::size_t bytes = 0;
    for (auto _ : state) {
        writer.push_back(bench::meanMicroseconds(1, [&] {
            std::string text = MNDataCodec::xmlEncodedDataOfDatabase(db, nullptr, live);
            bytes = text.size();
            benchmark::DoNotOptimize(text.data());
        }));
        floor.push_back(bench::meanMicroseconds(1, [&] { benchmark::DoNotOptimize(bench::floorDocument(raw).data()); }));
    }
    sqlite3_close(raw);
    std::sort(writer.begin(), writer.end());
    std::sort(floor.begin(), floor.end());
    const double w = writer[writer.size() / 2] / 1000, f = floor[floor.size() / 2] / 1000;
    state.counters["document_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["writer_ms"] = w;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = w / f;
}
BENCHMARK(BM_WriteTwentyYearsAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(21);

// Decoding only: the document into "restore.sqlite".
void BM_DecodeTwentyYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    MNDataCodec::decodedDatabasePathFromXMLDataAtPath(fixture.documentFile, nullptr); // warm-up
    for (auto _ : state) {
        if (!MNDataCodec::decodedDatabasePathFromXMLDataAtPath(fixture.documentFile, nullptr)) {
            state.SkipWithError("the document was refused");
        }
    }
    state.counters["document_MB"] = documentMegabytes();
}
BENCHMARK(BM_DecodeTwentyYears)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole restore: decoding, verifying, swapping the file in, reopening, migrating, updating.
void BM_RestoreTwentyYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    const fs::path incoming = foundation::Folders::temporary() / "download.xml";
    fs::copy_file(fixture.documentFile, incoming, fs::copy_options::overwrite_existing);
    MNDataRestore::restoreXMLDataAtPath(incoming, nullptr); // warm-up
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(fixture.documentFile, incoming, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        unsigned result = MNDataRestore::restoreXMLDataAtPath(incoming, nullptr);
        foundation::RunLoop::main().runUntilIdle();
        total += millisecondsSince(start);
        if (result != MNDataRestoreResultRestored) state.SkipWithError("the restore failed");
    }
    const double peak = peakInFreshProcess("--peak-restore");
    state.counters["document_MB"] = documentMegabytes();
    state.counters["notes"] = kDays;
    state.counters["peak_added_MB"] = peak;
    state.counters["peak_x_document"] = peak / documentMegabytes();
    if (floorMilliseconds() > 0) {
        state.counters["x_floor"] = total / static_cast<double>(state.iterations()) / floorMilliseconds();
    }
}
BENCHMARK(BM_RestoreTwentyYears)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::strcmp(argv[1], "--peak-restore") == 0 || std::strcmp(argv[1], "--peak-floor") == 0)) {
        return childMain(argv[1], argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
