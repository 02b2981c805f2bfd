// The restore of a 20-year backup document (7,305 daily notes) against its floor: one streaming
// pass of libxml2 that builds the same rows into a new file in one transaction, written here with
// libxml2 and SQLite directly.
//
// The restore of a store's own database file of 80 years (the file door: command line, Ctrl+O,
// a kept message) against its floor: the file copied and synced beside the store's, opened, its
// schema read and its integrity checked, with SQLite directly.
//
// The peak memory of a restore is read in a fresh process (this program started again with
// --peak-restore or --peak-floor and a document file), as VmHWM less the resident size before.
#include <fcntl.h>
#include <sys/resource.h>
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
#include "bench/RestoreFloor.h"
#include "model/DateFunctions.h"
#include "model/MNDataCodec.h"
#include "model/MNDataRestore.h"
#include "model/MNDataStore.h"
#include "online/EmailBackup.h"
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

using bench::floorRestore;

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

// Wall and CPU milliseconds (user and system, every thread of the process) of one call.
struct Spent {
    double wall = 0;
    double cpu = 0;
};

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return bench::millisecondsOf(usage.ru_utime) + bench::millisecondsOf(usage.ru_stime);
}

template <typename Work>
Spent spentOn(Work work) {
    const double cpuBefore = cpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            cpuMilliseconds() - cpuBefore};
}

// The restore of the 20-year document against its floor, in pairs whose order alternates so that
// a busy machine disturbs both alike: the medians, and the least and the median of the pairs'
// ratios of wall and of CPU time. The decoding alone (the document into a new file) is timed in
// the same rounds, so that the rest (checking the file, swapping it in, reopening) shows too.
// Then the peak memory each adds, in five fresh processes each, against the document and the floor's.
void BM_RestoreTwentyYearsAgainstFloor(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    const fs::path incoming = foundation::Folders::temporary() / "download.xml";
    const fs::path out = foundation::Folders::temporary() / "floor.sqlite";
    auto restore = [&] {
        fs::copy_file(fixture.documentFile, incoming, fs::copy_options::overwrite_existing);
        Spent spent = spentOn([&] {
            if (MNDataRestore::restoreXMLDataAtPath(incoming, nullptr) != MNDataRestoreResultRestored) {
                state.SkipWithError("the restore failed");
            }
            foundation::RunLoop::main().runUntilIdle();
        });
        return spent;
    };
    auto floor = [&] {
        return spentOn([&] {
            if (!floorRestore(fixture.documentFile, out)) state.SkipWithError("the floor refused the document");
        });
    };
    auto decode = [&] {
        return spentOn([&] {
            if (!MNDataCodec::decodedDatabasePathFromXMLDataAtPath(fixture.documentFile, nullptr)) {
                state.SkipWithError("the document was refused");
            }
        });
    };
    restore(); // warm-up
    floor();
    decode();
    std::vector<double> restoreWalls, restoreCpus, floorWalls, floorCpus, decodeWalls, wallRatios, cpuRatios;
    bool restoreFirst = true;
    for (auto _ : state) {
        Spent r, f;
        if (restoreFirst) {
            r = restore();
            f = floor();
        } else {
            f = floor();
            r = restore();
        }
        restoreFirst = !restoreFirst;
        decodeWalls.push_back(decode().wall);
        restoreWalls.push_back(r.wall);
        restoreCpus.push_back(r.cpu);
        floorWalls.push_back(f.wall);
        floorCpus.push_back(f.cpu);
        wallRatios.push_back(r.wall / f.wall);
        cpuRatios.push_back(r.cpu / std::max(f.cpu, 0.5));
    }
    std::vector<double> restorePeaks, floorPeaks, peakRatios;
    for (int i = 0; i < 5; ++i) {
        const double r = peakInFreshProcess("--peak-restore"), f = peakInFreshProcess("--peak-floor");
        if (r < 0 || f <= 0) {
            state.SkipWithError("a peak could not be measured");
            break;
        }
        restorePeaks.push_back(r);
        floorPeaks.push_back(f);
        peakRatios.push_back(r / f);
    }
    using bench::least;
    using bench::median;
    state.counters["document_MB"] = documentMegabytes();
    state.counters["notes"] = kDays;
    state.counters["restore_ms"] = median(restoreWalls);
    state.counters["restore_cpu_ms"] = median(restoreCpus);
    state.counters["decode_ms"] = median(decodeWalls);
    state.counters["floor_ms"] = median(floorWalls);
    state.counters["floor_cpu_ms"] = median(floorCpus);
    state.counters["x_floor_least"] = least(wallRatios);
    state.counters["x_floor_median"] = median(wallRatios);
    state.counters["cpu_x_floor_least"] = least(cpuRatios);
    state.counters["cpu_x_floor_median"] = median(cpuRatios);
    state.counters["peak_added_MB"] = median(restorePeaks);
    state.counters["floor_peak_added_MB"] = median(floorPeaks);
    state.counters["peak_x_document"] = median(restorePeaks) / documentMegabytes();
    state.counters["peak_x_document_least"] = least(restorePeaks) / documentMegabytes();
    state.counters["peak_x_document_most"] = *std::max_element(restorePeaks.begin(), restorePeaks.end()) / documentMegabytes();
    state.counters["peak_x_floor_least"] = least(peakRatios);
    state.counters["peak_x_floor_median"] = median(peakRatios);
}
BENCHMARK(BM_RestoreTwentyYearsAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(11);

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

// The store's file of a user of 80 years, offered to the file door of a store of its own, against
// the floor of what the door must do with it before it is put in place: a durable copy beside the
// store's, then opened, its schema objects and version read and its integrity checked. In pairs
// whose order alternates; the least and median of the paired ratios.
void BM_RestoreStoreFileAgainstFloor(benchmark::State& state) {
    testsupport::TempFolder user, live;
    const fs::path offered = bench::writeUserFolder(user.path() / "80 years", 80);
    bench::openReadyStore(live.path());
    const fs::path copy = live.path() / "floor-copy.sqlite";
    auto restore = [&] {
        return spentOn([&] {
            if (MNDatabaseFileTransfer::restoreFromFile(offered) != MNFileTransferResult::Done)
                state.SkipWithError("the restore refused the store's file");
            foundation::RunLoop::main().runUntilIdle();
        });
    };
    double copyWall = 0;
    auto floor = [&] {
        return spentOn([&] {
            std::error_code ignored;
            fs::remove(copy, ignored);
            bool sound = false;
            copyWall = spentOn([&] { sound = foundation::copyFileDurably(offered, copy); }).wall;
            sqlite3* db = nullptr;
            sound = sound && sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
            for (const char* sql : {"SELECT type, name, tbl_name, sql FROM sqlite_master",
                                    "SELECT value FROM db_info WHERE key = 'version'", "PRAGMA integrity_check(1)"}) {
                sqlite3_stmt* stmt = nullptr;
                sound = sound && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK;
                while (sound && sqlite3_step(stmt) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
                sqlite3_finalize(stmt);
            }
            sqlite3_close(db);
            if (!sound) state.SkipWithError("the floor could not check the file");
        });
    };
    restore(); // warm-up
    floor();
    std::vector<double> restoreWalls, floorWalls, wallRatios, restoreCpus, floorCpus, cpuRatios, copyWalls;
    bool restoreFirst = true;
    for (auto _ : state) {
        Spent r, f;
        if (restoreFirst) {
            r = restore();
            f = floor();
        } else {
            f = floor();
            r = restore();
        }
        restoreFirst = !restoreFirst;
        restoreWalls.push_back(r.wall);
        floorWalls.push_back(f.wall);
        copyWalls.push_back(copyWall);
        wallRatios.push_back(r.wall / f.wall);
        restoreCpus.push_back(r.cpu);
        floorCpus.push_back(f.cpu);
        cpuRatios.push_back(r.cpu / std::max(f.cpu, 0.5));
    }
    using bench::least;
    using bench::median;
    std::error_code size;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(offered, size)) / (1024.0 * 1024.0);
    state.counters["restore_ms"] = median(restoreWalls);
    state.counters["restore_least_ms"] = least(restoreWalls);
    state.counters["floor_ms"] = median(floorWalls);
    state.counters["floor_least_ms"] = least(floorWalls);
    // The durable copy alone, within the floor.
    state.counters["copy_ms"] = median(copyWalls);
    state.counters["x_floor_least"] = least(wallRatios);
    state.counters["x_floor_median"] = median(wallRatios);
    state.counters["restore_cpu_ms"] = median(restoreCpus);
    state.counters["floor_cpu_ms"] = median(floorCpus);
    state.counters["cpu_x_floor_least"] = least(cpuRatios);
    state.counters["cpu_x_floor_median"] = median(cpuRatios);
}
BENCHMARK(BM_RestoreStoreFileAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(11);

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
