// The fitness-tracker import of a whole year (last-read dates a year old): steps, distance and
// calories series of 365 days, 365 activities and 365 nights from the loopback stand-in, all in
// one read pass; and, for scale, 19 chained pages fetched through the web-service layer alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"
#include "health/MNFitbitService.h"
#include "online/MNAccountService.h"
#include "online/MNWebService.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/TrackerStandIn.h"

namespace {

using foundation::Clock;

// Adds nothing of its own; Year holds one as a plain member, so the service lives exactly as long
// as the fixture.
struct Service : MNFitbitService {};

struct Year {
    Year() {
        bench::openReadyStore(folder.path());
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        configuration->setFitbitHost(tracker.baseURL());
        // This has to come before the login below, whose requests would otherwise not go to the
        // loopback hosts.
        MNWebService::sharedService().setConfiguration(configuration);
        api.linkTracker(tracker);
        api.addAccount({"ann@example.com", "secret1", 200, 7, {{"first_name", "Ann"}, {"language", "en"}}});
        // Four names for the four import switches turned on below. Distance has neither a name nor
        // a switch here, though it is read as a kind with its own last-read date.
        api.setTrackerLink("ann@example.com", "exercise,nutrition,sleep,step");
        for (int i = 0; i < 365; ++i) {
            // i = 0 is 365 days ago and i = 364 is yesterday, so today has no data.
            const auto day = DateByAddingDaysKeepingLocalTime(Clock::now(), -365 + i);
            const std::string d = YearMonthDayStringFromDate(day);
            // A night belongs to the day it ends on, so its start needs the date before.
            const std::string previous = YearMonthDayStringFromDate(DateByAddingDaysKeepingLocalTime(day, -1));
            // The values vary by day: steps rise from 5000 to 7548, distance cycles through 3.5 to
            // 4.4 and calories through 1700 to 1999.
            tracker.setSteps(d, 5000 + i * 7);
            tracker.setDistance(d, 3.5 + (i % 10) * 0.1);
            tracker.setCalories(d, 1700 + i % 300);
            // Each log id is unique, while the type ids repeat after twelve, 90000 to 90011, all
            // under one name.
            tracker.addActivity({{"logId", 100000 + i}, {"activityTypeId", 90000 + i % 12}, {"activityName", "Activity"},
                                 {"calories", 200 + i % 90}, {"duration", 1800000}, {"startTime", d + "T07:00:00.000Z"}});
            // Ids from 200000 keep clear of the activities' 100000 to 100364. The night runs from
            // 23:00 to 06:45, 465 minutes, of which 430 count as asleep.
            tracker.addSleep({{"logId", 200000 + i}, {"dateOfSleep", d}, {"startTime", previous + "T23:00:00.000"},
                              {"endTime", d + "T06:45:00.000"}, {"minutesAsleep", 430}});
        }
        bool done = false;
        // All four callbacks set the same flag, so the wait ends on failure as well as on success;
        // the token check after it tells the two apart.
        MNAccountService::sharedService().loginWithEmail(
            "ann@example.com", "secret1", [&](const MNUserInfo&) { done = true; },
            [&](const foundation::Error&) { done = true; }, [&] { done = true; },
            [&](const foundation::Error&) { done = true; });
        while (!done) spin();
        if (MNAccountService::sharedService().fitbitAccessToken().empty()) {
            std::fprintf(stderr, "no tracker token\n");
            std::abort();
        }
        service.setEnabledExerciseImport(true);
        service.setEnabledNutritionImport(true);
        service.setEnabledSleepImport(true);
        service.setEnabledStepImport(true);
    }
    // One turn of waiting: runs what is due on the main loop, then sleeps briefly so that the wait
    // does not keep a core busy. The sleep also sets how finely a wait can be timed, about 200
    // microseconds.
    static void spin() {
        foundation::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The dates are compared for exact equality, so this can hold only if Clock::now() still gives
    // the value that the reads stored as their date.
    bool allRead() const {
        for (auto kind : {MNFitbitService::Exercise, MNFitbitService::Nutrition, MNFitbitService::Sleep,
                          MNFitbitService::Step, MNFitbitService::Distance})
            if (service.lastReadDate(kind) != Clock::now()) return false;
        return true;
    }
    testsupport::TempFolder folder;
    testsupport::TrackerStandIn tracker;
    testsupport::MakerApiStandIn api;
    Service service;
};

// The fixture is built on the first call, before the timed loop, and never deleted, so its servers
// and store are not torn down at exit.
void BM_YearInOnePass(benchmark::State& state) {
    static auto* year = new Year();
    for (auto _ : state) {
        state.PauseTiming();
        // The service is stopped before the tables are emptied and the dates set back, so that
        // each pass begins from the same state.
        year->service.stop();
        // Every pass a first import: no notes and no activity names yet.
        auto db = MNDataStore::defaultStore().currentDB();
        if (!db || !db->executeUpdate("DELETE FROM ptnotes2") || !db->executeUpdate("DELETE FROM fitbit_exercises"))
            state.SkipWithError("cannot empty the store");
        // One day before the oldest data, which is 365 days back, so the first day falls inside
        // the range.
        const auto yearAgo = DateByAddingDaysKeepingLocalTime(Clock::now(), -366);
        // These must be the same five kinds that allRead() checks. A kind left out would keep its
        // date from the pass before, and the wait could end without it having been read again.
        for (auto kind : {MNFitbitService::Exercise, MNFitbitService::Nutrition, MNFitbitService::Sleep,
                          MNFitbitService::Step, MNFitbitService::Distance})
            year->service.setLastReadDate(kind, yearAgo);
        state.ResumeTiming();
        year->service.readDataFromFitbit();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits for both signs, no read outstanding and all five dates moved up. The limit turns a
        // pass that never gets there into a reported error instead of a hang.
        while ((year->service.readsUnderWay() != 0 || !year->allRead()) && std::chrono::steady_clock::now() < limit)
            Year::spin();
        if (!year->allRead()) state.SkipWithError("the pass did not finish");
    }
}
BENCHMARK(BM_YearInOnePass)->Unit(benchmark::kMillisecond)->Iterations(3);

// 19 pages, each naming the next, read one after the other as the list reads do.
void BM_NineteenChainedPages(benchmark::State& state) {
    static auto* server = new testsupport::LocalHttpServer();
    for (int page = 0; page < 19; ++page) {
        // Pages 0 to 17 name their successor; page 18 gets an empty string, which ends the chain.
        const std::string next = page + 1 < 19 ? server->baseURL() + "page" + std::to_string(page + 1) : "";
        server->serve("/page" + std::to_string(page), nlohmann::json{{"items", nlohmann::json::array()},
                                                                      {"pagination", {{"next", next}}}}.dump());
    }
    for (auto _ : state) {
        int read = 0;
        bool done = false;
        // A std::function, because the lambda has to call itself by name. It is captured by
        // reference, so it must outlive the chain; the wait below keeps it in scope until done is
        // set.
        std::function<void(const std::string&)> fetch = [&](const std::string& url) {
            MNWebService::sharedService().getWithURL(
                url, {{"Authorization", "Bearer probe"}},
                [&](const nlohmann::json& reply) {
                    ++read;
                    // The conversion throws on anything but a string, so the last page carries an
                    // empty string rather than null.
                    const std::string next = reply["pagination"]["next"];
                    // The next fetch is queued on the main loop instead of being called from
                    // inside this reply handler. It takes its own copy of next, which is gone by
                    // the time it runs.
                    if (next.empty()) done = true;
                    else foundation::dispatchMain([&fetch, next] { fetch(next); });
                },
                [&](const foundation::Error&) { done = true; });
        };
        fetch(server->baseURL() + "page0");
        while (!done) Year::spin();
        // An error sets done too, so only the count shows that the whole chain arrived.
        if (read != 19) state.SkipWithError("not every page was read");
    }
}
BENCHMARK(BM_NineteenChainedPages)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
