// "Backup Now" at 2, 20, 40 and 80 years of daily notes and every setting the store mirrors (as
// a user who has been through every settings screen), and the restore of a backup at 20 years,
// with moto_server as the object storage, against their floors measured in the same run,
// alternating so that a busy machine disturbs both alike:
// - the backup: each round a new process on the user's data folder, signed in as the program
//   is at its start, taps Backup Now (the first backup after start), then again (a later one);
//   the floor is the writer's (the document's seven queries with every column printed into one
//   buffer, plain SQLite on the store's file) plus one plain signed PUT of the same bytes with
//   libcurl, as a new object as each backup is, and one plain POST registering it, measured right
//   after each process, the storage peer having taken a document of that age just before both
//   (untimed, after one round that is not kept). The floor runs in this process, not a new
//   one: the backup is timed from the tap, when its process has its libraries loaded and its
//   network library started (the sign-in used them), and both read the store's file from the
//   system's cache through a connection whose own cache is cold (the floor opens its own);
// - the tap: the longest the main thread is held from the tap to the alert (the call itself and
//   each turn of the main loop after it), against one frame (16 ms);
// - the restore: one plain signed GET of the object plus the restore's floor (one libxml2 pass
//   building the rows into a new file).
// The least and median of the paired ratios are printed after the run.
//
//   build/bench/bench_backup_now [--benchmark_filter=...]
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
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
#include "model/Period.h"
#include "online/AmazonClientManager.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "online/SigV4Signer.h"
#include "online/StorageClient.h"
#include "platform/cookies/CookieStorage.h"
#include "platform/device/Device.h"
#include "platform/foundation/Clock.h"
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

    // The name of the latest registered backup, and its object key.
    std::string latestName() const {
        const auto backups = api.backups(kEmail);
        return backups.empty() ? std::string() : backups.back()["name"].get<std::string>();
    }
    std::string latestKey() const {
        const std::string name = latestName();
        return name.empty() ? std::string() : "users/42/backups/" + name + ".xml";
    }

    // The registration of a stored backup as the program posts it, with libcurl on the session
    // this process signed in with: the same backup again, so the latest stays the one stored.
    bool registerPlainly(const std::string& name, std::size_t bytes) const {
        std::string cookie;
        for (const auto& c : cookies::CookieStorage::shared().cookies())
            cookie += (cookie.empty() ? "" : "; ") + c.name + "=" + c.value;
        const MNParameters fields{{"backup[item_file_size]", std::to_string(bytes)},
                                  {"backup[name]", name},
                                  {"backup[device_name]", "Bench phone"}};
        const auto reply = testsupport::sendHttp(
            "POST", api.baseURL() + "backups.json",
            {{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", cookie}},
            MNWebService::formEncodedPostBody(fields));
        const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
        return reply.status == 200 && answer.is_object() && answer.value("response", nlohmann::json::object())
                                                                    .value("status", nlohmann::json()) == 200;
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

// The main loop asleep between its turns, as the program's host keeps it: until a task is posted
// or a timer falls due. Polled in short sleeps instead, it woke a processor ten thousand times a
// second while the storage peer took the document, a load the program does not put on the
// machine and the floor's blocking PUT does not either.
class MainLoopSleep {
public:
    MainLoopSleep() {
        foundation::RunLoop::main().setWakeUp([this] {
            std::lock_guard lock(mutex_);
            woken_ = true;
            wake_.notify_one();
        });
    }
    ~MainLoopSleep() { foundation::RunLoop::main().setWakeUp(nullptr); }
    MainLoopSleep(const MainLoopSleep&) = delete;
    MainLoopSleep& operator=(const MainLoopSleep&) = delete;

    // Returns when woken since the last call, when a timer is due, or at `limit`.
    void untilWoken(std::chrono::steady_clock::time_point limit) {
        const double due = foundation::RunLoop::main().nextDueBootTime() - foundation::Clock::bootTime();
        if (due <= 0) return;
        auto until = limit;
        if (due < 60)
            until = std::min(until, std::chrono::steady_clock::now() +
                                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(due)));
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, until, [&] { return woken_; });
        woken_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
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
    MainLoopSleep sleep;
    while (!done && std::chrono::steady_clock::now() < limit) {
        longest = std::max(longest, milliseconds([] { foundation::RunLoop::main().runUntilIdle(); }));
        if (!done) sleep.untilWoken(limit);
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

constexpr int kYears[] = {2, 20, 40, 80};
constexpr int kRounds = 5;

// The data folders of the users of each age and their stores' files, written before anything
// else opens a store.
struct UserFolder {
    fs::path folder;
    std::string store;
};
std::map<int, UserFolder>& userFolders() {
    static std::map<int, UserFolder> folders;
    return folders;
}
testsupport::TempFolder& foldersRoot() {
    static testsupport::TempFolder root;
    return root;
}

// One process: the store of `folder` opened and home's predictions read, the account signed in at
// the addresses given, then Backup Now `backups` times; each backup's milliseconds and the main
// thread's longest hold, one line each, into `out`. Exits non-zero when a backup fails.
int backUpInNewProcess(char** argv) {
    const fs::path folder = argv[2];
    const std::string api = argv[3], tokens = argv[4], storage = argv[5], bucket = argv[6], region = argv[7];
    const int backups = std::atoi(argv[8]);
    const fs::path out = argv[9];
    bench::openReadyStore(folder);
    auto configuration = MNServiceConfiguration::testConfiguration();
    configuration->setHost(api);
    configuration->setTvmHost(tokens);
    configuration->setStorageHost(storage + "/");
    configuration->setBucket(bucket);
    configuration->setStorageRegion(region);
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    device::Device::current().setName("Bench phone");
    if (!bench::logInAt(configuration, kEmail, "secret1")) return 2;
    // What home shows at the start: the predictions, over every period.
    benchmark::DoNotOptimize(Period::nextPeriodDate());
    std::ofstream lines(out);
    for (int i = 0; i < backups; ++i) {
        double held = 0;
        const auto ms = backUpOnce(&held);
        if (!ms) return 3;
        lines << *ms << ' ' << held << '\n';
    }
    lines.flush();
    MNBackupService::sharedService().stop();
    MNAccountService::sharedService().stop();
    MNWebService::sharedService().stop();
    return lines ? 0 : 4;
}

// The first backup after start and a later one, in a new process a round, at each age.
void BM_BackupNowFirstAfterStart(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    if (!fixture.ready) {
        state.SkipWithError(fixture.problem.c_str());
        return;
    }
    const std::string self = fs::read_symlink("/proc/self/exe");
    const fs::path lines = foldersRoot().path() / "backups.txt";
    struct Age {
        std::vector<double> first, later, heldFirst, heldLater, floor;
        double megabytes = 0;
    };
    std::map<int, Age> ages;
    // The last document stored at each age.
    std::map<int, std::string> documents;
    for (auto _ : state) {
        // Round -1 only fills `documents`: its figures are not kept.
        for (int round = -1; round < kRounds; ++round) {
            for (int years : kYears) {
                Age& age = ages[years];
                // The storage peer is a Python program: a body larger than those it took lately
                // costs it fresh memory, two or three times the same body again. The backup
                // process goes first at each age, so the peer's warming up fell on its first
                // backup every round and on the floor never. Both meet it warm: one untimed PUT
                // of the last document of this age before them.
                if (auto last = documents.find(years); last != documents.end() &&
                    fixture.send("PUT", "warm/" + std::to_string(years) + ".xml", last->second,
                                 {{"Content-Type", "application/xml"}})
                            .status != 200) {
                    state.SkipWithError("the peer's warming PUT failed");
                    return;
                }
                const std::size_t registered = fixture.api.backups(kEmail).size();
                const pid_t child = bench::spawnQuietly(
                    {self, "--backup-now", userFolders()[years].folder.string(), fixture.api.baseURL(),
                     fixture.tokens.baseURL(), fixture.moto->baseURL(), fixture.moto->bucket(),
                     fixture.moto->region(), "2", lines.string()});
                int status = 0;
                if (child == 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
                    WEXITSTATUS(status) != 0 || fixture.api.backups(kEmail).size() != registered + 2) {
                    state.SkipWithError("a backup in a new process failed");
                    return;
                }
                std::ifstream in(lines);
                double ms = 0, held = 0;
                in >> ms >> held;
                age.first.push_back(ms);
                age.heldFirst.push_back(held);
                in >> ms >> held;
                age.later.push_back(ms);
                age.heldLater.push_back(held);
                // The floor on the same file and bytes, right after.
                const std::string latestName = fixture.latestName();
                const auto stored = fixture.moto->signedGet(fixture.latestKey());
                sqlite3* raw = nullptr;
                if (stored.status != 200 ||
                    sqlite3_open_v2(userFolders()[years].store.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
                        SQLITE_OK) {
                    sqlite3_close(raw);
                    state.SkipWithError("the floor cannot read the backup or the store");
                    return;
                }
                const double writer = milliseconds([&] { benchmark::DoNotOptimize(bench::floorDocument(raw).data()); });
                sqlite3_close(raw);
                // A new object each time, as each backup is: the storage keeps every one.
                const std::string floorKey = "floor/" + std::to_string(years) + "-" + std::to_string(round) + ".xml";
                const double put = milliseconds([&] {
                    if (fixture.send("PUT", floorKey, stored.body, {{"Content-Type", "application/xml"}}).status != 200)
                        state.SkipWithError("the plain PUT failed");
                });
                // The backup is timed until the account holds it: its registration is work every
                // backup does, and so one plain POST of it is in the floor too.
                const double registration = milliseconds([&] {
                    if (!fixture.registerPlainly(latestName, stored.body.size()))
                        state.SkipWithError("the plain registration failed");
                });
                age.megabytes = static_cast<double>(stored.body.size()) / (1024.0 * 1024.0);
                documents[years] = stored.body;
                if (round < 0) {
                    age.first.pop_back();
                    age.later.pop_back();
                    age.heldFirst.pop_back();
                    age.heldLater.pop_back();
                    continue;
                }
                age.floor.push_back(writer + put + registration);
            }
        }
    }
    for (auto& [years, age] : ages) {
        const std::string name = std::to_string(years) + " years";
        state.counters["document_MB_" + std::to_string(years)] = age.megabytes;
        results()["backup " + name + " first"] = {age.first, age.floor};
        results()["backup " + name + " later"] = {age.later, age.floor};
        results()["hold " + name + " first"] = {age.heldFirst, std::vector<double>(age.heldFirst.size(), 16.0)};
        results()["hold " + name + " later"] = {age.heldLater, std::vector<double>(age.heldLater.size(), 16.0)};
    }
}
BENCHMARK(BM_BackupNowFirstAfterStart)->Unit(benchmark::kMillisecond)->Iterations(1);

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
    if (argc == 10 && std::string(argv[1]) == "--backup-now") return backUpInNewProcess(argv);
    for (int years : kYears) {
        const fs::path folder = foldersRoot().path() / (std::to_string(years) + " years");
        userFolders()[years] = {folder, bench::writeUserFolder(folder, years)};
    }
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
        std::printf("%-12s median %.1f ms (least %.1f, most %.1f), floor median %.1f ms; paired ratio least %.2f "
                    "median %.2f\n",
                    name.c_str(), median(f.measured), *std::min_element(f.measured.begin(), f.measured.end()),
                    *std::max_element(f.measured.begin(), f.measured.end()), median(f.floor),
                    *std::min_element(ratios.begin(), ratios.end()), median(ratios));
    }
    return 0;
}
