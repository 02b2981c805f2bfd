// The health-store export and import against the stand-in: the full export of ten years of
// daily notes over twenty years of cycles, from the call to its completion.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "health/MNHealthKitIntegrationService.h"
#include "model/MNNote2.h"
#include "platform/foundation/RunLoop.h"
#include "platform/healthstore/HealthStore.h"

namespace {

using healthstore::HealthStore;

struct Service : MNHealthKitIntegrationService {};

struct ExportData {
    ExportData() {
        bench::history();
        bench::fillTenYears(*MNDataStore::defaultStore().currentDB());
    }
};

void grantEverything() {
    HealthStore::reset();
    std::set<healthstore::SampleType> all(healthstore::allSampleTypes().begin(), healthstore::allSampleTypes().end());
    HealthStore::shared().requestAuthorization(all, all, {});
    HealthStore::shared().waitUntilIdle();
}

void BM_FullExport(benchmark::State& state) {
    static ExportData data;
    Service service;
    service.setEnabledIntegration(true);
    std::size_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grantEverything();
        state.ResumeTiming();
        bool done = false;
        service.shareAllDataOnCompletion([&] { done = true; });
        while (!done) foundation::RunLoop::main().runUntilIdle();
        state.PauseTiming();
        written = HealthStore::shared().samples().size();
        state.ResumeTiming();
    }
    if (written == 0) state.SkipWithError("nothing was written");
    state.counters["samples"] = static_cast<double>(written);
    state.counters["peak_rss_MB"] = bench::peakRssMegabytes();
}
BENCHMARK(BM_FullExport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
