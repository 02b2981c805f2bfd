// The backup document of ten years of data: writing it, restoring the store from it, and, for
// comparison, what libxml2 alone takes to parse the same document. Also what an upload of the
// partner copy pays on the main loop (the snapshot of the open store) and on its worker (the
// partner document), each against its floor, with a budget of 100 ms.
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
#include <chrono>
#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "bench/BenchSupport.h"
#include "model/DateFunctions.h"
#include "model/MNDataCodec.h"
#include "model/MNDataRestore.h"
#include "model/MNDataStore.h"
#include "model/RegisteredDefaults.h"
#include "model/Schema.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {

using bench::median;

namespace fs = std::filesystem;

using bench::fillTenYears;
// Reported as the "notes" counter by the write benchmark; the counter repeats this constant and
// doesn't count rows.
constexpr int kDays = bench::kTenYearDays;

using bench::peakRssMegabytes;

// One data folder and an open store for all benchmarks of the process, and the document of it.
struct Fixture {
    testsupport::TempFolder folder;
    std::string document;
    fs::path documentFile;

    // The order matters: the default store has to be open on the folder before it can be filled,
    // and filled before it is copied and encoded. The ofstream is a temporary that dies at the end
    // of its statement, so the document is flushed and closed before a benchmark opens it by path.
    Fixture() {
        bench::openReadyStore(folder.path());
        MNDataStore& store = MNDataStore::defaultStore();
        fillTenYears(*store.currentDB());
        document = MNDataCodec::xmlEncodedDataOfDatabase(copyOfStore(), nullptr);
        documentFile = folder.path() / "ten-years.xml";
        std::ofstream(documentFile, std::ios::binary) << document;
    }

    // Each call overwrites the same copy.sqlite, so a handle from an earlier call must no longer
    // be in use. Only the bytes of the database file are copied, so call it while nothing is
    // writing to the store.
    DatabaseHandle copyOfStore() const {
        const fs::path copy = foundation::Folders::temporary() / "copy.sqlite";
        fs::copy_file(MNDataStore::defaultStore().currentDBPath(), copy, fs::copy_options::overwrite_existing);
        return Database::open(copy, Database::OpenMode::ReadWrite);
    }

    // Built on the first call and kept until the process exits. The benchmarks call it ahead of
    // their loops, so filling the store is not part of a measured iteration.
    static Fixture& shared() {
        static Fixture fixture;
        return fixture;
    }
    // The high-water mark once the data set and its document were built.
    static double baselineRss() {
        // The comma operator makes the order certain: the fixture is built first, then the mark is
        // read. The static keeps that first reading; if other benchmarks ran before the first
        // call, their memory is already in it.
        static double rss = (shared(), peakRssMegabytes());
        return rss;
    }
};

using bench::floorDocument;

// The writer against its floor over the same copy, alternating, so that a busy machine
// disturbs both alike. The ratio is printed after the run.
void BM_WriteAgainstFloor(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    DatabaseHandle copy = fixture.copyOfStore();
    // A second, plain SQLite connection to the file the writer reads, so both sides work on
    // identical rows. It is read-only and can't alter what the writer sees.
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(copy->path().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    // Taken once ahead of the loop and passed in, so that gathering these values is not counted in
    // the writer's time.
    const MNDataCodec::LiveValues live = MNDataCodec::liveValues();
    std::vector<double> writer, floor;
    // One iteration runs both sides, so the time the benchmark library reports is their sum. The
    // separate figures are the ones in the counters.
    for (auto _ : state) {
        writer.push_back(bench::meanMicroseconds(1, [&] {
            benchmark::DoNotOptimize(MNDataCodec::xmlEncodedDataOfDatabase(copy, nullptr, live).data());
        }));
        floor.push_back(bench::meanMicroseconds(1, [&] { benchmark::DoNotOptimize(floorDocument(raw).data()); }));
    }
    sqlite3_close(raw);
    std::sort(writer.begin(), writer.end());
    std::sort(floor.begin(), floor.end());
    // Sorting comes first because the median is picked by position: with 15 iterations, index 7,
    // the eighth smallest. The division by 1000 turns microseconds into milliseconds.
    const double w = writer[writer.size() / 2] / 1000, f = floor[floor.size() / 2] / 1000;
    state.counters["writer_ms"] = w;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = w / f;
    // main looks these up by the same keys after the run; a key changed here must be changed there
    // too, or its line is silently left out.
    bench::figures()["writer"] = w;
    bench::figures()["writer floor"] = f;
}
BENCHMARK(BM_WriteAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(15);

// The restore's floor: one streaming pass of libxml2 over the document, each entry expanded on
// its own, building the same rows in a new file in one transaction, with plain SQLite.
double restoreFloorMilliseconds(const fs::path& document, const fs::path& target) {
    // The clock covers the whole job, from removing the old file and creating the tables to the
    // commit and the close.
    const auto begin = std::chrono::steady_clock::now();
    // The previous iteration left its file here, with tables and rows in it. Removing a file that
    // doesn't exist is no error, so the first iteration passes too.
    fs::remove(target);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) std::abort();
    auto exec = [db](const std::string& sql) {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    };
    // One transaction around the tables and all the rows: without it SQLite would commit, and wait
    // for the disk, after each insert, and the floor would measure that instead.
    exec("BEGIN");
    for (const Schema::Table& table : Schema::currentTables()) exec(table.statement);
    struct Insert {
        const char* entry;
        std::vector<std::string> columns;
        sqlite3_stmt* stmt = nullptr;
    };
    // Each item pairs an element name of the document with the columns to fill. A field whose name
    // is not among the columns is read but never bound, so this list decides what reaches the
    // table.
    std::vector<Insert> inserts = {
        {"db_info", {"key", "value"}},
        {"period", {"yyyymmdd", "type"}},
        {"symptom", {"name", "value_map", "image_name", "hidden", "custom"}},
        {"mood", {"name", "image_name", "hidden", "custom"}},
        {"pill", {"name", "image_name", "hidden"}},
        {"fitbit_exercise", {"name", "act_id"}},
        {"ovulation", {"cycle", "ov_master", "ov_manual", "ov_temp", "ov_temp_type", "ov_temp_manual", "ov_opk",
                       "ov_fm", "ov_ferning", "ov_watch", "ov_temp_coverline", "ov_temp_manual_coverline"}},
        {"note", {"yyyymmdd", "intimate", "cm", "co_position", "co_texture", "co_opening", "weight", "temp", "pill",
                  "remark", "symptoms", "moods", "pills", "other_data"}},
    };
    // Element names are mostly singular and table names plural, and notes live in ptnotes2, so the
    // names can't be derived from one another.
    const std::map<std::string, std::string> tables = {{"db_info", "db_info"}, {"period", "periods"},
                                                       {"symptom", "symptoms"}, {"mood", "moods"},
                                                       {"pill", "pills"}, {"fitbit_exercise", "fitbit_exercises"},
                                                       {"ovulation", "ovulations"}, {"note", "ptnotes2"}};
    // For "period" this gives INSERT INTO periods (yyyymmdd, type) values (?, ?). An empty
    // `values` marks the first column, which takes no comma. Preparing has to follow the creation
    // of the tables, as SQLite resolves table and column names at that point.
    for (Insert& insert : inserts) {
        std::string sql = "INSERT INTO " + tables.at(insert.entry) + " (", values;
        for (const std::string& column : insert.columns) {
            sql += (values.empty() ? "" : ", ") + column;
            values += values.empty() ? "?" : ", ?";
        }
        sql += ") values (" + values + ")";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert.stmt, nullptr) != SQLITE_OK) std::abort();
    }
    // Notes name their symptoms, moods and pills, while the table stores ids. These maps are
    // filled as the catalogue entries are inserted, so the catalogues must come before the notes
    // in the document; a name not met yet would yield an empty id.
    std::map<std::string, std::string> symptomIds, moodIds, pillIds;
    // Joins the direct text and CDATA children, since one value may be split over several nodes.
    // Nested elements are not entered, and an element without children gives an empty string.
    auto text = [](xmlNode* node) {
        std::string value;
        for (xmlNode* c = node->children; c; c = c->next)
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) value += reinterpret_cast<const char*>(c->content);
        return value;
    };
    auto named = [](xmlNode* node, const char* name) { return xmlStrEqual(node->name, BAD_CAST name); };

    xmlTextReader* reader = xmlReaderForFile(document.c_str(), "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                                            XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
    if (!reader) std::abort();
    // The reader returns 1 for a node, 0 at the end of the document and -1 on an error. The loop
    // stops on either of the last two, and the check after it tells them apart.
    int read = xmlTextReaderRead(reader);
    while (read == 1) {
        // The root has depth 0, the groups inside it 1 and the entries 2. Everything else,
        // whitespace and closing tags included, is stepped over one node at a time.
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT || xmlTextReaderDepth(reader) != 2) {
            read = xmlTextReaderRead(reader);
            continue;
        }
        // Builds the tree of this one entry, so memory doesn't grow with the document. The nodes
        // belong to the reader and are valid only until it moves on, which is why the values are
        // copied into strings.
        xmlNode* entry = xmlTextReaderExpand(reader);
        if (!entry) std::abort();
        Insert* insert = nullptr;
        for (Insert& candidate : inserts)
            if (named(entry, candidate.entry)) insert = &candidate;
        // An entry with a name outside the list leaves `insert` null and is passed over without a
        // row.
        if (insert) {
            std::map<std::string, std::string> fields;
            // `other` gathers a JSON object piece by piece: it starts as the opening brace and is
            // closed once all fields are read, so a note with nothing to put there stores {}.
            std::string other = "{", symptoms, moods, pills;
            for (xmlNode* field = entry->children; field; field = field->next) {
                if (field->type != XML_ELEMENT_NODE) continue;
                const std::string name = reinterpret_cast<const char*>(field->name);
                // A plain value is a single text node, so a second child marks a list. Blanks are
                // not dropped by the parser options, so whitespace around the items counts as a
                // node as well.
                if (insert->entry == std::string("note") && field->children && field->children->next) {
                    // A compound field: its items.
                    std::string list;
                    for (xmlNode* item = field->children; item; item = item->next) {
                        if (item->type != XML_ELEMENT_NODE) continue;
                        if (name == "symptoms") {
                            std::string symptom, value;
                            for (xmlNode* part = item->children; part; part = part->next) {
                                if (part->type != XML_ELEMENT_NODE) continue;
                                (named(part, "name") ? symptom : value) = text(part);
                            }
                            // Builds pairs of id and value: symptom 3 with value 2, then symptom 7
                            // with value 1, become 3:2,7:1.
                            symptoms += (symptoms.empty() ? "" : ",") + symptomIds[symptom] + ":" + value;
                        } else if (name == "moods" || name == "pills") {
                            // Both are bare lists of ids, such as 2,5; only the map and the target
                            // string differ.
                            auto& ids = name == "moods" ? moodIds : pillIds;
                            auto& into = name == "moods" ? moods : pills;
                            into += (into.empty() ? "" : ",") + ids[text(item)];
                        } else {
                            // Other lists become JSON objects: two items with the parts a and b
                            // give {"a":1,"b":2},{"a":3,"b":4}. `list` is still empty at the first
                            // item, which is how the comma between objects is left out.
                            list += list.empty() ? "{" : ",{";
                            bool first = true;
                            for (xmlNode* part = item->children; part; part = part->next) {
                                if (part->type != XML_ELEMENT_NODE) continue;
                                // Part values go in as they stand, without quotes or escaping, so
                                // this form suits numbers.
                                list += (first ? "\"" : ",\"") + std::string(reinterpret_cast<const char*>(part->name)) +
                                        "\":" + text(part);
                                first = false;
                            }
                            list += "}";
                        }
                    }
                    // Symptoms, moods and pills never touch `list`, so they add no key here. A
                    // size above 1 means something already follows the opening brace and a comma
                    // is needed.
                    if (!list.empty()) other += (other.size() > 1 ? ",\"" : "\"") + name + "\":[" + list + "]";
                    continue;
                }
                std::string value = text(field);
                // These fields of a note have no column of their own and join the JSON object. The
                // prefixes end in an underscore, so "temp" and "intimate" themselves still go to
                // their columns.
                if (insert->entry == std::string("note") &&
                    (name.starts_with("ttc_") || name.starts_with("intimate_") || name.starts_with("temp_") ||
                     name == "pregnancy_test"))
                    other += (other.size() > 1 ? ",\"" : "\"") + name + "\":" + value;
                else
                    fields[name] = std::move(value);
            }
            // Set for every kind of entry, but only the note's column list has these names, so the
            // others never bind them. A note without symptoms thus stores an empty string, not
            // NULL.
            fields["symptoms"] = symptoms;
            fields["moods"] = moods;
            fields["pills"] = pills;
            fields["other_data"] = other + "}";
            // The statement still stands at the end of its previous run, and SQLite refuses new
            // bindings until it is reset. On the first use this does nothing.
            sqlite3_reset(insert->stmt);
            // Every column is bound on every pass, to NULL when the entry lacks the field, so
            // nothing carries over from the row before. SQLite numbers parameters from 1, hence i
            // + 1. SQLITE_TRANSIENT makes it take its own copy of the text.
            for (std::size_t i = 0; i < insert->columns.size(); ++i) {
                auto it = fields.find(insert->columns[i]);
                if (it == fields.end()) sqlite3_bind_null(insert->stmt, static_cast<int>(i + 1));
                else sqlite3_bind_text(insert->stmt, static_cast<int>(i + 1), it->second.data(),
                                       static_cast<int>(it->second.size()), SQLITE_TRANSIENT);
            }
            if (sqlite3_step(insert->stmt) != SQLITE_DONE) std::abort();
            // Must be read before the next insert on this connection replaces it. For catalogue
            // entries it becomes the id that later notes write in their lists.
            const std::string id = std::to_string(sqlite3_last_insert_rowid(db));
            if (named(entry, "symptom")) symptomIds[fields["name"]] = id;
            if (named(entry, "mood")) moodIds[fields["name"]] = id;
            if (named(entry, "pill")) pillIds[fields["name"]] = id;
        }
        // Moves past the whole entry just handled, subtree included; a plain read would go down
        // into its fields again.
        read = xmlTextReaderNext(reader);
    }
    xmlFreeTextReader(reader);
    // A document that breaks off or is malformed ends the run here, so that a partial pass can't
    // appear as a fast floor.
    if (read != 0) std::abort();
    // Finalized before the close, because sqlite3_close refuses a connection that still has
    // prepared statements.
    for (Insert& insert : inserts) sqlite3_finalize(insert.stmt);
    exec("COMMIT");
    sqlite3_close(db);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// The restore against its floor, alternating; medians and their ratio.
void BM_RestoreAgainstFloor(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    const fs::path incoming = foundation::Folders::temporary() / "download.xml";
    const fs::path floorFile = foundation::Folders::temporary() / "floor.sqlite";
    std::vector<double> restore, floor;
    // Each iteration gives the restore a fresh copy, made before its clock starts, while the floor
    // reads the fixture's own file. As the two sides are timed separately, the library's own time
    // for an iteration covers both and the copying.
    for (auto _ : state) {
        fs::copy_file(fixture.documentFile, incoming, fs::copy_options::overwrite_existing);
        const auto begin = std::chrono::steady_clock::now();
        unsigned result = MNDataRestore::restoreXMLDataAtPath(incoming, nullptr);
        // Inside the measured span, so work waiting on the main loop when the restore returns is
        // counted as part of it.
        foundation::RunLoop::main().runUntilIdle();
        restore.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        if (result != MNDataRestoreResultRestored) state.SkipWithError("the restore failed");
        floor.push_back(restoreFloorMilliseconds(fixture.documentFile, floorFile));
    }
    std::sort(restore.begin(), restore.end());
    std::sort(floor.begin(), floor.end());
    const double r = restore[restore.size() / 2], f = floor[floor.size() / 2];
    // The floor built every note: a check that it did the same work.
    DatabaseHandle built = Database::open(floorFile, Database::OpenMode::ReadOnly);
    // Run after all timing, on the file of the last iteration. Rows with NULL in either column
    // would not count, since a comparison with NULL is not true.
    ResultSet notes = built->executeQuery("SELECT count(*) FROM ptnotes2 WHERE symptoms != '' AND moods != ''");
    state.counters["floor_notes"] = notes.next() ? static_cast<double>(notes.longForColumnIndex(0)) : 0;
    state.counters["restore_ms"] = r;
    state.counters["floor_ms"] = f;
    // These medians go to the counters only; nothing is put into the shared figures, so main
    // prints no line for the restore.
    state.counters["ratio"] = r / f;
}
BENCHMARK(BM_RestoreAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(7);

// ---- The partner copy ----------------------------------------------------------------------

constexpr double kPartnerBudgetMilliseconds = 100;

// Wall time of a single call. The callable is taken by value, so results have to come out through
// captured references, as the callers here do.
template <typename Work>
double milliseconds(Work work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// The snapshot the uploader takes on the main loop: the open store's own connection copied by
// SQLite's backup API, and VACUUM INTO for comparison, against the floor of copying the file's
// bytes (which a live store cannot use: it may tear mid-write and misses the journal).
void BM_SnapshotAgainstFloor(benchmark::State& state) {
    // Called for its effect alone: it opens and fills the default store that the next lines use.
    Fixture::shared();
    MNDataStore& store = MNDataStore::defaultStore();
    const fs::path source = store.currentDBPath();
    const fs::path target = foundation::Folders::temporary() / "snapshot.sqlite";
    const fs::path vacuumed = foundation::Folders::temporary() / "vacuumed.sqlite";
    const fs::path floorFile = foundation::Folders::temporary() / "bytes.sqlite";
    std::vector<double> snapshot, vacuum, floor;
    for (auto _ : state) {
        // Both old targets are removed outside the clock. For VACUUM INTO this is required as
        // well: SQLite reports an error when the file it should write already has content.
        fs::remove(target);
        snapshot.push_back(milliseconds([&] {
            // A store without an open database counts as a failed snapshot, just as a failed copy
            // does.
            DatabaseHandle db = store.currentDB();
            if (!db || !db->backupTo(target)) state.SkipWithError("the snapshot failed");
        }));
        fs::remove(vacuumed);
        vacuum.push_back(milliseconds([&] {
            // Runs on the store's own connection, which must have no transaction open, as SQLite
            // refuses to vacuum inside one.
            if (!store.currentDB()->executeUpdate("VACUUM INTO ?", {vacuumed.string()}))
                state.SkipWithError("VACUUM INTO failed");
        }));
        floor.push_back(milliseconds([&] { fs::copy_file(source, floorFile, fs::copy_options::overwrite_existing); }));
    }
    const double s = median(snapshot), v = median(vacuum), f = median(floor);
    state.counters["snapshot_ms"] = s;
    state.counters["vacuum_into_ms"] = v;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = s / f;
    state.counters["store_MB"] = static_cast<double>(fs::file_size(source)) / (1024.0 * 1024.0);
    bench::figures()["snapshot"] = s;
    bench::figures()["snapshot floor"] = f;
    bench::figures()["vacuum into"] = v;
    // Reaching the budget counts as over it: 99.9 ms passes, 100.0 ms does not. The figures are
    // stored first, so main still prints the median of a run marked here as failed.
    if (s >= kPartnerBudgetMilliseconds) state.SkipWithError("the snapshot is over its budget");
}
BENCHMARK(BM_SnapshotAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(15);

// The partner document's floor: the rows it holds (catalogues, the periods from the earliest
// start the predictions use, ovulations and the notes of its window), every column printed as an
// element, with plain SQLite.
std::string partnerFloorDocument(sqlite3* db, DayKey windowStart, DayKey periodStart) {
    // The day beside a query is the value for its placeholder; queries without one take the whole
    // table. Periods and ovulations start at `periodStart`, which may lie before the notes'
    // window, because predictions need older cycles than the notes shown.
    return bench::floorRows(db, {{"SELECT * FROM db_info"},
                                 {"SELECT * FROM periods WHERE yyyymmdd >= ? ORDER BY yyyymmdd", periodStart},
                                 {"SELECT * FROM symptoms ORDER BY pk"},
                                 {"SELECT * FROM moods ORDER BY pk"},
                                 {"SELECT * FROM pills ORDER BY pk"},
                                 {"SELECT * FROM fitbit_exercises ORDER BY pk"},
                                 {"SELECT * FROM ovulations WHERE cycle >= ? ORDER BY cycle", periodStart},
                                 {"SELECT * FROM ptnotes2 WHERE yyyymmdd >= ? ORDER BY yyyymmdd", windowStart}});
}

// The uploader's worker: the partner document of a snapshot with the types shared by default,
// against its floor over the same snapshot, alternating.
void BM_PartnerDocumentAgainstFloor(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    DatabaseHandle copy = fixture.copyOfStore();
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(copy->path().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    // Starts from the exclusions that follow from the default shared types, then adds the flag for
    // the partner's document. The writer gets this object where the full backup passes null.
    nlohmann::json options =
        MNDataShareService::excludeOptionsForSharedTypes(MNDataShareService::defaultEnabledSharedDataTypes());
    options[backup_options::CompanionDataOnly] = true;
    const MNDataCodec::LiveValues live = MNDataCodec::liveValues();
    // Used for the floor only; the writer is handed the options and live values, not this day. A
    // change to the window on the writer's side has to be repeated here, or the two sides no
    // longer cover the same rows.
    const DayKey windowStart = DayKeyFromDate(DateByAddingDaysKeepingLocalTime(foundation::Clock::now(), -124));
    // The earlier of the two days. A start 30 days before the window moves the periods back by
    // those 30 days; a start inside the window, or none at all, leaves them at the window's first
    // day.
    const DayKey periodStart = std::min(windowStart, live.earliestStartAffectingComputation.value_or(windowStart));
    std::vector<double> writer, floor;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The string is destroyed inside the timed call, and so is the floor's, so both sides also
        // pay for freeing their document. `bytes` keeps the size of the last one.
        writer.push_back(milliseconds([&] {
            std::string document = MNDataCodec::xmlEncodedDataOfDatabase(copy, options, live);
            bytes = document.size();
            benchmark::DoNotOptimize(document.data());
        }));
        floor.push_back(milliseconds(
            [&] { benchmark::DoNotOptimize(partnerFloorDocument(raw, windowStart, periodStart).data()); }));
    }
    sqlite3_close(raw);
    const double w = median(writer), f = median(floor);
    state.counters["document_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["writer_ms"] = w;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = w / f;
    bench::figures()["partner document"] = w;
    bench::figures()["partner document floor"] = f;
    // An empty document would be fast and pass the budget, so it is an error of its own.
    if (bytes == 0) state.SkipWithError("no partner document");
    if (w >= kPartnerBudgetMilliseconds) state.SkipWithError("the partner document is over its budget");
}
BENCHMARK(BM_PartnerDocumentAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_WriteTenYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    // Called early for its side effect: it fixes the baseline before this benchmark allocates
    // anything, so the two memory counters can be compared.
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
    // The result is dropped; the call only brings the process to the state the timed iterations
    // start from.
    MNDataCodec::decodedDatabasePathFromXMLDataAtPath(fixture.documentFile, nullptr); // warm-up, as below
    for (auto _ : state) {
        // An empty result means the codec would not take the document.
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
        // Here the library's own clock is the measure, so it is stopped while the incoming
        // document is replaced and only the restore and its main loop work count.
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
    // libxml2 doesn't close a descriptor it was given, so the lambda does. The caller owns the
    // returned tree and must free it; null means that the document could not be read.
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
        // Inside the timed loop, so the figure includes tearing the tree down as well as building
        // it.
        xmlFreeDoc(doc);
    }
    state.counters["document_MB"] = static_cast<double>(fixture.document.size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["before_rss_MB"] = Fixture::baselineRss();
}
BENCHMARK(BM_ParseOnlyTenYears)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// Written out in place of the library's ready-made main, because the medians are printed after the
// run and decide the exit status.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& figures = bench::figures();
    // Prints one figure and returns whether it reached its budget; a budget of 0 means none. A
    // figure absent because its benchmark was filtered out prints nothing and counts as within
    // budget. The floor is shown only if present and above zero, which also guards the division:
    // 42 ms against a floor of 21 ms prints 2.00x.
    auto line = [&](const char* label, const char* figure, const char* floor, double budget) {
        const auto it = figures.find(figure), low = figures.find(floor);
        if (it == figures.end()) return false;
        std::printf("%s: median %.1f ms", label, it->second);
        if (low != figures.end() && low->second > 0)
            std::printf(", floor %.1f ms, ratio %.2fx", low->second, it->second / low->second);
        if (budget > 0) std::printf(" (budget %.0f ms)", budget);
        std::printf("\n");
        return budget > 0 && it->second >= budget;
    };
    bool over = false;
    line("backup document", "writer", "writer floor", 0);
    // The call stands to the left of || so that it is made, and its line printed, even when `over`
    // is already true.
    over = line("snapshot of the open store", "snapshot", "snapshot floor", kPartnerBudgetMilliseconds) || over;
    line("VACUUM INTO, for comparison", "vacuum into", "snapshot floor", 0);
    over = line("partner document", "partner document", "partner document floor", kPartnerBudgetMilliseconds) || over;
    // A nonzero exit status lets a script notice a missed budget. Only the snapshot and the
    // partner document can cause it.
    return over ? 1 : 0;
}
