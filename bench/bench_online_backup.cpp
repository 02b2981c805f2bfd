// The online backup of ten years of data: a backup to the loopback storage stand-in, registered
// with the account, and a download and restore of that document. Each must stay under a second.
//
// The stand-ins run in a child process, so that the objects they keep do not count towards
// this process's peak memory, which is the application's alone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/BenchAccount.h"
#include "bench/BenchSupport.h"
#include "bench/StandInProcess.h"
#include "online/AmazonClientManager.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "online/StorageClient.h"
#include "platform/device/Device.h"
#include "platform/foundation/Reachability.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TokenVendingStandIn.h"

namespace {

using bench::median;
using bench::pumpUntil;

constexpr const char* kBucket = "menolia-bench-bucket";
// Compared with >= in both report() and main, so a median of exactly 1000 ms already counts as
// over the budget. The slowest run is reported but never held against it.
constexpr double kBudgetMilliseconds = 1000;

// The process's high-water mark of resident memory.
double vmHWMMegabytes() {
    // The kernel gives this figure as text such as "VmHWM:   204800 kB". atol skips the blanks
    // after the label and stops at the unit, so that line yields 204800 / 1024 = 200 MB. An
    // unreadable file or a missing line yields -1.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kilobytes = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kilobytes = std::atol(line + 6);
    std::fclose(status);
    return kilobytes < 0 ? -1 : static_cast<double>(kilobytes) / 1024.0;
}

// The steady clock cannot be set back or forward, so a change of the system time during a run does
// not distort the result.
double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// ---- The stand-ins' process --------------------------------------------------------------------

void addAccounts(testsupport::MakerApiStandIn& api) { api.addAccount({"ann@example.com", "secret1"}); }

// Built on the first call, which main makes before any benchmark runs. The Fixture is therefore
// constructed later and destroyed earlier than this object.
bench::StandInProcess& standIns() {
    static bench::StandInProcess process(kBucket);
    return process;
}

// ---- The application's side --------------------------------------------------------------------

// Ten years of data in a ready store, the account signed in as user 42 on the stand-ins.
struct Fixture {
    testsupport::TempFolder folder;
    bool ready = false;
    double baselineRss = 0;

    Fixture() {
        bench::openReadyStore(folder.path());
        bench::fillTenYears(*MNDataStore::defaultStore().currentDB());
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        device::Device::current().setName("Bench phone");
        // The address and password must match those in addAccounts; when the login fails, ready
        // stays false and both benchmarks skip.
        ready = bench::logInAt(standIns().configuration(), "ann@example.com", "secret1");
        // Taken last, so it includes the cost of filling the store and logging in. A high-water
        // mark never falls: 180 MB here and 210 MB in report() means the benchmarks raised the
        // peak by 30 MB.
        baselineRss = vmHWMMegabytes();
    }

    // Whichever benchmark runs first pays for the setup, outside its timed iterations; the other
    // reuses the same store and login.
    static Fixture& shared() {
        static Fixture fixture;
        return fixture;
    }
};

// One backup, start to registration; its milliseconds, or none on a failure.
std::optional<double> backUpOnce() {
    bool done = false, ok = false;
    const auto start = std::chrono::steady_clock::now();
    // Each of the three callbacks ends the wait, but only the first sets ok, so the other two
    // outcomes both count as a failed backup.
    MNBackupService::sharedService().backupOnCompletion([&] { done = ok = true; },
                                                        [&](const foundation::Error&) { done = true; },
                                                        [&] { done = true; });
    if (!pumpUntil([&] { return done; }) || !ok) return std::nullopt;
    return millisecondsSince(start);
}

// The address of the latest registered backup and its size, through the account's API.
std::optional<std::pair<std::string, double>> latestBackup() {
    nlohmann::json reply;
    bool done = false;
    MNBackupService::sharedService().getLatestBackupOnCompletion(
        [&](const nlohmann::json& r) { reply = r, done = true; }, [&](const foundation::Error&) { done = true; });
    if (!pumpUntil([&] { return done; })) return std::nullopt;
    // After an error reply is still null. Indexing a non-const null value creates the missing
    // keys, so backup is then null and fails the is_object test instead of throwing.
    const nlohmann::json& backup = reply["response"]["backup"];
    if (!backup.is_object() || !backup["url"].is_string()) return std::nullopt;
    return std::make_pair(backup["url"].get<std::string>(), backup.value("item_file_size", 0.0));
}

void report(benchmark::State& state, const char* figure, const std::vector<double>& times) {
    const double med = median(times);
    const double worst = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    state.counters["median_ms"] = med;
    state.counters["max_ms"] = worst;
    state.counters["peak_rss_MB"] = vmHWMMegabytes();
    state.counters["before_rss_MB"] = Fixture::shared().baselineRss;
    // Stored before the budget check, so that main also prints a median that is over it and turns
    // it into the exit code.
    bench::figures()[figure] = med;
    if (med >= kBudgetMilliseconds) state.SkipWithError("over the budget of one second");
}

void BM_OnlineBackupTenYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    if (!fixture.ready) {
        state.SkipWithError("the account could not log in on the stand-ins");
        return;
    }
    if (!backUpOnce()) { // warm-up: the first credentials, the connections
        state.SkipWithError("the backup failed");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto ms = backUpOnce();
        if (!ms) {
            state.SkipWithError("the backup failed");
            return;
        }
        times.push_back(*ms);
        // The library expects seconds: 250 ms is passed as 0.25.
        state.SetIterationTime(*ms / 1000);
    }
    if (const auto latest = latestBackup()) state.counters["document_MB"] = latest->second / (1024.0 * 1024.0);
    report(state, "backup", times);
}
// Manual time makes the library use the value given to SetIterationTime. Benchmarks run in the
// order they are registered, so in a full run the restore finds the backups made here.
BENCHMARK(BM_OnlineBackupTenYears)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_OnlineRestoreTenYears(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    // Run alone, it makes the backup it restores.
    if (fixture.ready && !latestBackup()) backUpOnce();
    // Asked again because a backup may just have been made. If that backup failed, its result is
    // not looked at, but the empty answer here ends the benchmark.
    const auto latest = fixture.ready ? latestBackup() : std::nullopt;
    if (!latest) {
        state.SkipWithError("no backup to restore");
        return;
    }
    auto restoreOnce = [&]() -> std::optional<double> {
        bool done = false, ok = false;
        const auto start = std::chrono::steady_clock::now();
        MNBackupService::sharedService().restoreBackupFromURL(
            latest->first, [&] { done = ok = true; }, [&](const foundation::Error&) { done = true; });
        if (!pumpUntil([&] { return done; }) || !ok) return std::nullopt;
        // Work still queued on the main loop after the completion callback is run before the clock
        // is read, so it counts as part of the restore.
        foundation::RunLoop::main().runUntilIdle();
        return millisecondsSince(start);
    };
    if (!restoreOnce()) { // warm-up
        state.SkipWithError("the restore failed");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto ms = restoreOnce();
        if (!ms) {
            state.SkipWithError("the restore failed");
            return;
        }
        times.push_back(*ms);
        state.SetIterationTime(*ms / 1000);
    }
    Database& db = *MNDataStore::defaultStore().currentDB();
    // Read after the last restore, so the counter shows how many notes the restored store holds; a
    // count of zero would reveal an empty restore.
    ResultSet rs = db.executeQuery("SELECT count(*) FROM ptnotes2");
    state.counters["notes"] = rs.next() ? static_cast<double>(rs.longForColumnIndex(0)) : 0;
    state.counters["document_MB"] = latest->second / (1024.0 * 1024.0);
    report(state, "download and restore", times);
}
BENCHMARK(BM_OnlineRestoreTenYears)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (!standIns().start(addAccounts)) {
        std::fprintf(stderr, "cannot start the stand-ins\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MNBackupService::sharedService().stop();
    MNAccountService::sharedService().stop();
    MNWebService::sharedService().stop();
    bool over = false;
    for (const auto& [name, ms] : bench::figures()) {
        std::printf("%s: median %.0f ms (budget %.0f ms)\n", name.c_str(), ms, kBudgetMilliseconds);
        // Compares the unrounded value: 999.7 is printed as 1000 yet passes.
        over = over || ms >= kBudgetMilliseconds;
    }
    std::printf("peak RSS (VmHWM): %.1f MB\n", vmHWMMegabytes());
    return over ? 1 : 0;
}
