// "Backup Now" at 2, 20, 40 and 80 years of daily notes and every setting the store mirrors (as
// a user who has been through every settings screen), and the restore of a backup at 20 years,
// with moto_server as the object storage, against their floors measured in the same run,
// alternating so that a busy machine disturbs both alike:
// - the backup: each round a new process on the user's data folder, signed in as the program
//   is at its start, taps Backup Now (the first backup after start), then again (a later one);
//   the floor is the writer's (the document's seven queries with every column printed into one
//   buffer, plain SQLite on the store's file) plus one plain signed PUT of the same bytes with
//   libcurl, as a new object as each backup is, and one plain POST registering it. It runs right
//   after, in a new process started as the backup's was, twice: the first pairs with the first
//   backup, the second with the later one. A process just started takes all its memory fresh,
//   each page a fault, which costs the first of anything that needs megabytes there far more
//   than a later one; the floor measured in this process (printed too, "floor here") had its
//   memory long in use and was lighter than the first backup's. Both read the store's file from
//   the system's cache through a connection whose own cache is cold. The storage peer takes a
//   document of that age just before both (untimed, after one round that is not kept);
// - the tap: the longest the main thread is held from the tap to the alert (the call itself and
//   each turn of the main loop after it), against one frame (16 ms);
// - the restore: one plain signed GET of the object plus the restore's floor (one libxml2 pass
//   building the rows into a new file).
// The least and median of the paired ratios are printed after the run, for the milliseconds and,
// steadier on a busy machine, for the processor time and page faults of the backup's and the
// floor's processes over the same span ("cpu", "faults"; the storage peer's own work is in neither).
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
#include <sstream>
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
#include "platform/foundation/Folders.h"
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

// The process's processor time (user and system, every thread) and page faults so far: on a busy
// machine they hold steadier than the wall's milliseconds.
struct Usage {
    double cpu = 0;
    long faults = 0;
};
Usage usageNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {bench::millisecondsOf(usage.ru_utime) + bench::millisecondsOf(usage.ru_stime),
            usage.ru_minflt + usage.ru_majflt};
}

template <class Work>
double milliseconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return millisecondsSince(start);
}

// The registration of a stored backup as the program posts it, with libcurl on the session
// this process signed in with: the same backup again, so the latest stays the one stored.
bool registerPlainly(const std::string& apiBaseURL, const std::string& name, std::size_t bytes) {
    std::string cookie;
    for (const auto& c : cookies::CookieStorage::shared().cookies())
        cookie += (cookie.empty() ? "" : "; ") + c.name + "=" + c.value;
    const MNParameters fields{{"backup[item_file_size]", std::to_string(bytes)},
                              {"backup[name]", name},
                              {"backup[device_name]", "Bench phone"}};
    const auto reply = testsupport::sendHttp(
        "POST", apiBaseURL + "backups.json",
        {{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", cookie}},
        MNWebService::formEncodedPostBody(fields));
    const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
    return reply.status == 200 && answer.is_object() &&
           answer.value("response", nlohmann::json::object()).value("status", nlohmann::json()) == 200;
}

// Where the object storage is and the keys it takes.
struct Storage {
    std::string baseURL, bucket, region;
    sigv4::Credentials keys;
};

// A signed request of the object storage with libcurl.
testsupport::HttpExchange sendSigned(const Storage& storage, const std::string& method, const std::string& key,
                                     const std::string& body, sigv4::HeaderList headers = {},
                                     sigv4::HeaderList query = {}, bool publicRead = false) {
    sigv4::Request request;
    request.method = method;
    request.host = storage.baseURL.substr(storage.baseURL.find("://") + 3);
    request.path = "/" + storage.bucket + "/" + key;
    request.query = query;
    request.headers = headers;
    request.payloadHash = sigv4::hexSHA256(body);
    request.publicRead = publicRead;
    for (auto& header : sigv4::sign(request, storage.keys, storage.region, foundation::Date::now()))
        headers.push_back(std::move(header));
    const std::string url = storage.baseURL + sigv4::encodePath(request.path) +
                            (query.empty() ? "" : "?" + sigv4::canonicalQuery(query));
    return testsupport::sendHttp(method, url, headers, body);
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

    Storage storage() const { return {moto->baseURL(), moto->bucket(), moto->region(), moto->credentials()}; }

    testsupport::HttpExchange send(const std::string& method, const std::string& key, const std::string& body,
                                   sigv4::HeaderList headers = {}, sigv4::HeaderList query = {},
                                   bool publicRead = false) const {
        return sendSigned(storage(), method, key, body, std::move(headers), std::move(query), publicRead);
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

// A new process started as the program is: the store of `folder` opened and home's predictions
// read, the account signed in at the addresses given.
bool startAsHome(const fs::path& folder, const std::string& api, const std::string& tokens,
                 const std::string& storage, const std::string& bucket, const std::string& region) {
    bench::openReadyStore(folder);
    auto configuration = MNServiceConfiguration::testConfiguration();
    configuration->setHost(api);
    configuration->setTvmHost(tokens);
    configuration->setStorageHost(storage + "/");
    configuration->setBucket(bucket);
    configuration->setStorageRegion(region);
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    device::Device::current().setName("Bench phone");
    if (!bench::logInAt(configuration, kEmail, "secret1")) return false;
    // What home shows at the start: the predictions, over every period.
    benchmark::DoNotOptimize(Period::nextPeriodDate());
    return true;
}

// One process started as the program is, then Backup Now `backups` times; each backup's
// milliseconds, the main thread's longest hold, and the process's processor milliseconds and page
// faults meanwhile, one line each, into `out`. Exits non-zero
// when a backup fails.
int backUpInNewProcess(char** argv) {
    const int backups = std::atoi(argv[8]);
    const fs::path out = argv[9];
    if (!startAsHome(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7])) return 2;
    std::ofstream lines(out);
    for (int i = 0; i < backups; ++i) {
        double held = 0;
        const Usage before = usageNow();
        const auto ms = backUpOnce(&held);
        const Usage after = usageNow();
        if (!ms) return 3;
        lines << *ms << ' ' << held << ' ' << after.cpu - before.cpu << ' ' << after.faults - before.faults << '\n';
    }
    lines.flush();
    MNBackupService::sharedService().stop();
    MNAccountService::sharedService().stop();
    MNWebService::sharedService().stop();
    return lines ? 0 : 4;
}

// The floor's process: started as the backup's is, then the floor twice (the first after start,
// then a later one): the writer's queries on the store's file `store`, the document in `document`
// put as the object `key`-0 then -1, and registered as `name`; their milliseconds, one line each
// ("writer put registration cpu faults"), into `out`. The storage's keys come in the file `keys`.
int floorInNewProcess(char** argv) {
    const std::string store = argv[8], key = argv[11], name = argv[12];
    const fs::path out = argv[13];
    if (!startAsHome(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7])) return 2;
    // Read before the clock starts, as the backup's bytes are its own work's.
    const std::string document = foundation::readFile(argv[9]).value_or("");
    std::istringstream keyLines(foundation::readFile(argv[10]).value_or(""));
    Storage storage{argv[5], argv[6], argv[7], {}};
    std::getline(keyLines, storage.keys.accessKey);
    std::getline(keyLines, storage.keys.secretKey);
    std::getline(keyLines, storage.keys.securityToken);
    if (document.empty() || storage.keys.secretKey.empty()) return 3;
    std::ofstream lines(out);
    for (int i = 0; i < 2; ++i) {
        const Usage before = usageNow();
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(store.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(raw);
            return 4;
        }
        const double writer = milliseconds([&] { benchmark::DoNotOptimize(bench::floorDocument(raw).data()); });
        sqlite3_close(raw);
        int status = 0;
        const double put = milliseconds([&] {
            status = sendSigned(storage, "PUT", key + "-" + std::to_string(i) + ".xml", document,
                                {{"Content-Type", "application/xml"}})
                         .status;
        });
        bool registered = false;
        const double registration = milliseconds([&] { registered = registerPlainly(argv[3], name, document.size()); });
        if (status != 200 || !registered) return 5;
        const Usage after = usageNow();
        lines << writer << ' ' << put << ' ' << registration << ' ' << after.cpu - before.cpu << ' '
              << after.faults - before.faults << '\n';
    }
    lines.flush();
    MNAccountService::sharedService().stop();
    MNWebService::sharedService().stop();
    return lines ? 0 : 6;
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
    const fs::path document = foldersRoot().path() / "document.xml";
    const fs::path keys = foldersRoot().path() / "keys.txt";
    {
        const auto& k = fixture.moto->credentials();
        if (!foundation::writeFileAtomically(keys, k.accessKey + "\n" + k.secretKey + "\n" + k.securityToken + "\n")) {
            state.SkipWithError("the storage's keys cannot be handed to the floor's process");
            return;
        }
    }
    struct Age {
        std::vector<double> first, later, heldFirst, heldLater, floorFirst, floorLater, floorHere;
        std::vector<double> cpuFirst, cpuLater, floorCpuFirst, floorCpuLater;
        std::vector<double> faultsFirst, faultsLater, floorFaultsFirst, floorFaultsLater;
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
                double ms = 0, held = 0, cpu = 0, faults = 0;
                in >> ms >> held >> cpu >> faults;
                age.first.push_back(ms);
                age.heldFirst.push_back(held);
                age.cpuFirst.push_back(cpu);
                age.faultsFirst.push_back(faults);
                in >> ms >> held >> cpu >> faults;
                age.later.push_back(ms);
                age.heldLater.push_back(held);
                age.cpuLater.push_back(cpu);
                age.faultsLater.push_back(faults);
                // The floor on the same file and bytes, right after, in a process of its own
                // started as the backup's: a first after start in a process whose memory is all
                // fresh, then a later one, as the backup's two.
                const std::string latestName = fixture.latestName();
                const auto stored = fixture.moto->signedGet(fixture.latestKey());
                if (stored.status != 200 || !foundation::writeFileAtomically(document, stored.body)) {
                    state.SkipWithError("the floor cannot have the backup's bytes");
                    return;
                }
                // A new object each time, as each backup is: the storage keeps every one. The
                // backup is timed until the account holds it: its registration is work every
                // backup does, and so one plain POST of it is in the floor too.
                const std::string floorKey = "floor/" + std::to_string(years) + "-" + std::to_string(round);
                const pid_t floor = bench::spawnQuietly(
                    {self, "--floor", userFolders()[years].folder.string(), fixture.api.baseURL(),
                     fixture.tokens.baseURL(), fixture.moto->baseURL(), fixture.moto->bucket(),
                     fixture.moto->region(), userFolders()[years].store, document.string(), keys.string(),
                     floorKey, latestName, lines.string()});
                if (floor == 0 || waitpid(floor, &status, 0) != floor || !WIFEXITED(status) ||
                    WEXITSTATUS(status) != 0) {
                    state.SkipWithError("the floor in a new process failed");
                    return;
                }
                std::ifstream floorIn(lines);
                double writer = 0, put = 0, registration = 0;
                floorIn >> writer >> put >> registration >> cpu >> faults;
                age.floorFirst.push_back(writer + put + registration);
                age.floorCpuFirst.push_back(cpu);
                age.floorFaultsFirst.push_back(faults);
                floorIn >> writer >> put >> registration >> cpu >> faults;
                age.floorLater.push_back(writer + put + registration);
                age.floorCpuLater.push_back(cpu);
                age.floorFaultsLater.push_back(faults);
                // The same floor in this process, as it was measured before it had a process of
                // its own: its memory long in use, lighter than a process just started.
                sqlite3* raw = nullptr;
                if (sqlite3_open_v2(userFolders()[years].store.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
                    SQLITE_OK) {
                    sqlite3_close(raw);
                    state.SkipWithError("the floor cannot read the store");
                    return;
                }
                writer = milliseconds([&] { benchmark::DoNotOptimize(bench::floorDocument(raw).data()); });
                sqlite3_close(raw);
                put = milliseconds([&] {
                    if (fixture.send("PUT", floorKey + "-here.xml", stored.body, {{"Content-Type", "application/xml"}})
                            .status != 200)
                        state.SkipWithError("the plain PUT failed");
                });
                registration = milliseconds([&] {
                    if (!registerPlainly(fixture.api.baseURL(), latestName, stored.body.size()))
                        state.SkipWithError("the plain registration failed");
                });
                age.floorHere.push_back(writer + put + registration);
                age.megabytes = static_cast<double>(stored.body.size()) / (1024.0 * 1024.0);
                if (!bench::documentHoldsEveryRecord(stored.body, userFolders()[years].store)) {
                    state.SkipWithError("the backup document leaves out records of the store");
                    return;
                }
                documents[years] = stored.body;
                if (round < 0) {
                    for (auto* figures : {&age.first, &age.later, &age.heldFirst, &age.heldLater, &age.floorFirst,
                                          &age.floorLater, &age.floorHere, &age.cpuFirst, &age.cpuLater,
                                          &age.floorCpuFirst, &age.floorCpuLater, &age.faultsFirst, &age.faultsLater,
                                          &age.floorFaultsFirst, &age.floorFaultsLater})
                        figures->pop_back();
                }
            }
        }
    }
    for (auto& [years, age] : ages) {
        const std::string name = std::to_string(years) + " years";
        state.counters["document_MB_" + std::to_string(years)] = age.megabytes;
        results()["backup " + name + " first"] = {age.first, age.floorFirst};
        results()["backup " + name + " later"] = {age.later, age.floorLater};
        results()["backup " + name + " first, floor here"] = {age.first, age.floorHere};
        results()["backup " + name + " later, floor here"] = {age.later, age.floorHere};
        // The processor time and page faults of the same pairs, in the processes measured.
        results()["cpu " + name + " first"] = {age.cpuFirst, age.floorCpuFirst};
        results()["cpu " + name + " later"] = {age.cpuLater, age.floorCpuLater};
        results()["faults " + name + " first"] = {age.faultsFirst, age.floorFaultsFirst};
        results()["faults " + name + " later"] = {age.faultsLater, age.floorFaultsLater};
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
    if (argc == 14 && std::string(argv[1]) == "--floor") return floorInNewProcess(argv);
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
        const char* unit = name.rfind("faults", 0) == 0 ? "" : " ms";
        std::printf("%-12s median %.1f%s (least %.1f, most %.1f), floor median %.1f%s; paired ratio least %.2f "
                    "median %.2f\n",
                    name.c_str(), median(f.measured), unit, *std::min_element(f.measured.begin(), f.measured.end()),
                    *std::max_element(f.measured.begin(), f.measured.end()), median(f.floor), unit,
                    *std::min_element(ratios.begin(), ratios.end()), median(ratios));
    }
    return 0;
}
