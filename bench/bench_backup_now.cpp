// "Backup Now" and the restore of a backup with 20 years of daily notes (7,305) and every setting
// the store mirrors (as a user who has been through every settings screen), with moto_server
// as the object storage, against their floors measured in the same run, alternating so that a
// busy machine disturbs both alike:
// - the backup: the writer's floor (the document's seven queries with every column printed into
//   one buffer, plain SQLite on the store's file) plus one plain signed PUT of the same bytes
//   with libcurl;
// - the restore: one plain signed GET of the object plus the restore's floor (one libxml2 pass
//   building the rows into a new file).
// - the tap: the longest the main thread is held from the tap to the backup's end (the call
//   itself and each turn of the main loop after it), against one frame (16 ms).
// The least and median of the paired ratios are printed after the run.
//
//   build/bench/bench_backup_now
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "bench/BenchAccount.h"
#include "bench/BenchSupport.h"
#include "bench/RestoreFloor.h"
#include "online/AmazonClientManager.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "online/SigV4Signer.h"
#include "online/StorageClient.h"
#include "platform/device/Device.h"
#include "platform/foundation/Reachability.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/MotoServer.h"
#include "tests/support/TokenVendingStandIn.h"

namespace {

using bench::median;
using bench::pumpUntil;

namespace fs = std::filesystem;

constexpr const char* kEmail = "ann@example.com";

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <class Work>
double milliseconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return millisecondsSince(start);
}

// Twenty years of daily notes in a ready store; the account signed in as user 42 on the API
// stand-in, its storage credentials moto's, handed out by the token stand-in.
struct Fixture {
    testsupport::TempFolder folder;
    testsupport::MakerApiStandIn api;
    testsupport::TokenVendingStandIn tokens;
    testsupport::MotoServer* moto = nullptr;
    std::string problem;
    bool ready = false;

    Fixture() {
        bench::openReadyStore(folder.path());
        bench::fillDailyNotes(*MNDataStore::defaultStore().currentDB(), testsupport::LocalDate(1998, 4, 2, 9), 7305);
        bench::setEverySetting();
        moto = testsupport::MotoServer::shared(problem);
        if (!moto) return;
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        device::Device::current().setName("Bench phone");
        api.setNextAccountID(42);
        api.addAccount({kEmail, "secret1"});
        api.setBackupStorage(moto->baseURL() + "/" + moto->bucket());
        const auto& sts = moto->credentials();
        tokens.handOutForADay(sts.accessKey, sts.secretKey, sts.securityToken);
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        configuration->setTvmHost(tokens.baseURL());
        configuration->setStorageHost(moto->baseURL() + "/");
        configuration->setBucket(moto->bucket());
        configuration->setStorageRegion(moto->region());
        ready = bench::logInAt(configuration, kEmail, "secret1");
        if (!ready) problem = "the account could not log in on the stand-ins";
    }

    static Fixture& shared() {
        static Fixture fixture;
        return fixture;
    }

    // The object key of the latest registered backup.
    std::string latestKey() const {
        const auto backups = api.backups(kEmail);
        if (backups.empty()) return {};
        return "users/42/backups/" + backups.back()["name"].get<std::string>() + ".xml";
    }

    // A signed request of the object storage with libcurl.
    testsupport::HttpExchange send(const std::string& method, const std::string& key, const std::string& body,
                                   sigv4::HeaderList headers = {}, sigv4::HeaderList query = {},
                                   bool publicRead = false) const {
        sigv4::Request request;
        request.method = method;
        request.host = moto->host();
        request.path = "/" + moto->bucket() + "/" + key;
        request.query = query;
        request.headers = headers;
        request.payloadHash = sigv4::hexSHA256(body);
        request.publicRead = publicRead;
        for (auto& header : sigv4::sign(request, moto->credentials(), moto->region(), foundation::Date::now()))
            headers.push_back(std::move(header));
        const std::string url = moto->baseURL() + sigv4::encodePath(request.path) +
                                (query.empty() ? "" : "?" + sigv4::canonicalQuery(query));
        return testsupport::sendHttp(method, url, headers, body);
    }
};

// One Backup Now, from the tap to the backup's registration; its milliseconds, or none. The
// longest the main thread is held on the way (the tap's call, or one turn of the main loop) goes
// to *held, the tap's call alone to *call.
std::optional<double> backUpOnce(double* held = nullptr, double* call = nullptr) {
    bool done = false, ok = false;
    const auto start = std::chrono::steady_clock::now();
    MNBackupService::sharedService().backupOnCompletion([&] { done = ok = true; },
                                                        [&](const foundation::Error&) { done = true; },
                                                        [&] { done = true; });
    double longest = millisecondsSince(start);
    if (call) *call = longest;
    const auto limit = start + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < limit) {
        longest = std::max(longest, milliseconds([] { foundation::RunLoop::main().runUntilIdle(); }));
        if (!done) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (held) *held = longest;
    if (!done || !ok) return std::nullopt;
    return millisecondsSince(start);
}

struct Figures {
    std::vector<double> measured, floor;
};
std::map<std::string, Figures>& results() {
    static std::map<std::string, Figures> all;
    return all;
}

void BM_BackupNowTwentyYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    if (!fixture.ready) {
        state.SkipWithError(fixture.problem.c_str());
        return;
    }
    if (!backUpOnce()) { // warm-up: the first credentials, the connections
        state.SkipWithError("the backup failed");
        return;
    }
    const std::string key = fixture.latestKey();
    const auto stored = fixture.moto->signedGet(key);
    if (stored.status != 200) {
        state.SkipWithError("the backup is not in the storage");
        return;
    }
    const std::string& bytes = stored.body;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(MNDataStore::defaultStore().currentDBPath().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        std::abort();
    std::vector<double> backups, held, calls, writer, put;
    for (auto _ : state) {
        double tap = 0, call = 0;
        const auto ms = backUpOnce(&tap, &call);
        if (!ms) {
            state.SkipWithError("the backup failed");
            break;
        }
        backups.push_back(*ms);
        held.push_back(tap);
        calls.push_back(call);
        writer.push_back(milliseconds([&] { benchmark::DoNotOptimize(bench::floorDocument(raw).data()); }));
        put.push_back(milliseconds([&] {
            if (fixture.send("PUT", "floor/backup.xml", bytes, {{"Content-Type", "application/xml"}}).status != 200)
                state.SkipWithError("the plain PUT failed");
        }));
    }
    sqlite3_close(raw);
    const double b = median(backups), w = median(writer), p = median(put);
    state.counters["document_MB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    state.counters["backup_ms"] = b;
    state.counters["main_thread_held_ms"] = median(held);
    state.counters["tap_call_ms"] = median(calls);
    state.counters["writer_floor_ms"] = w;
    state.counters["put_ms"] = p;
    state.counters["ratio"] = b / (w + p);
    std::vector<double> floors;
    for (std::size_t i = 0; i < writer.size(); ++i) floors.push_back(writer[i] + put[i]);
    results()["backup now"] = {backups, floors};
    results()["tap's hold"] = {held, std::vector<double>(held.size(), 16.0)};
}
BENCHMARK(BM_BackupNowTwentyYears)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_RestoreTwentyYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    if (!fixture.ready) {
        state.SkipWithError(fixture.problem.c_str());
        return;
    }
    if (fixture.latestKey().empty() && !backUpOnce()) {
        state.SkipWithError("the backup failed");
        return;
    }
    // The download is an unsigned GET of an address: the backup's bytes are put again readable by
    // all, and moto stops checking signatures (for as many requests as this run makes).
    const auto backup = fixture.moto->signedGet(fixture.latestKey());
    const std::string key = "public/backup.xml";
    if (backup.status != 200 ||
        fixture.send("PUT", key, backup.body, {{"Content-Type", "application/xml"}}, {}, true).status != 200 ||
        testsupport::sendHttp("POST", fixture.moto->baseURL() + "/moto-api/reset-auth",
                              {{"Content-Type", "text/plain"}}, "1000000")
                .status != 200) {
        state.SkipWithError("the backup cannot be made public");
        return;
    }
    const std::string url = fixture.moto->baseURL() + "/" + fixture.moto->bucket() + "/" + key;
    auto restoreOnce = [&]() -> std::optional<double> {
        bool done = false, ok = false;
        const auto start = std::chrono::steady_clock::now();
        MNBackupService::sharedService().restoreBackupFromURL(
            url, [&] { done = ok = true; },
            [&](const foundation::Error& error) {
                std::fprintf(stderr, "the restore failed: %s %ld\n", error.domain.c_str(), error.code);
                done = true;
            });
        if (!pumpUntil([&] { return done; }) || !ok) return std::nullopt;
        foundation::RunLoop::main().runUntilIdle();
        return millisecondsSince(start);
    };
    if (!restoreOnce()) { // warm-up
        state.SkipWithError("the restore failed");
        return;
    }
    const fs::path download = foundation::Folders::temporary() / "floor-download.xml";
    const fs::path rebuilt = foundation::Folders::temporary() / "floor-restore.sqlite";
    std::vector<double> restores, get, floor;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto ms = restoreOnce();
        if (!ms) {
            state.SkipWithError("the restore failed");
            break;
        }
        restores.push_back(*ms);
        get.push_back(milliseconds([&] {
            const auto object = fixture.send("GET", key, "");
            bytes = object.body.size();
            std::ofstream(download, std::ios::binary) << object.body;
        }));
        floor.push_back(milliseconds([&] {
            if (!bench::floorRestore(download, rebuilt)) state.SkipWithError("the floor refused the document");
        }));
    }
    Database& db = *MNDataStore::defaultStore().currentDB();
    ResultSet rs = db.executeQuery("SELECT count(*) FROM ptnotes2");
    state.counters["notes"] = rs.next() ? static_cast<double>(rs.longForColumnIndex(0)) : 0;
    const double r = median(restores), g = median(get), f = median(floor);
    state.counters["document_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["restore_ms"] = r;
    state.counters["get_ms"] = g;
    state.counters["restore_floor_ms"] = f;
    state.counters["ratio"] = r / (g + f);
    std::vector<double> floors;
    for (std::size_t i = 0; i < get.size(); ++i) floors.push_back(get[i] + floor[i]);
    results()["restore"] = {restores, floors};
}
BENCHMARK(BM_RestoreTwentyYears)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MNBackupService::sharedService().stop();
    MNAccountService::sharedService().stop();
    MNWebService::sharedService().stop();
    for (const auto& [name, f] : results()) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < f.measured.size() && i < f.floor.size(); ++i)
            ratios.push_back(f.measured[i] / f.floor[i]);
        if (ratios.empty()) continue;
        std::printf("%-12s median %.1f ms (least %.1f), floor median %.1f ms; paired ratio least %.2f median %.2f\n",
                    name.c_str(), median(f.measured), *std::min_element(f.measured.begin(), f.measured.end()),
                    median(f.floor), *std::min_element(ratios.begin(), ratios.end()), median(ratios));
    }
    return 0;
}
