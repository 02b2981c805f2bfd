// Deleting a custom symptom held by a note on every day of ten years: the catalogue record and
// the entry in 3,650 notes go in one unit. Measured with TTC mode off and on (on, every saved
// note also asks the ovulation updater).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "model/Database.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {

constexpr int kDays = bench::kTenYearDays;

struct Store {
    Store() { bench::openReadyStore(folder.path()); }
    testsupport::TempFolder folder;
};

Store& store() {
    static auto* s = new Store();
    return *s;
}

// A custom symptom on every day's note (beside a standard one); its key.
std::int64_t addHeldSymptom(Database& db) {
    Symptom custom;
    custom.setName("Hot flushes");
    custom.setCustom(true);
    custom.setValue_map(Symptom::DefaultValueMap);
    custom.setImage_name("symptom01-");
    bench::mustWrite(custom.saveAndLogForSync(false));
    const std::int64_t pk = custom.primaryKey();
    Database::Transaction unit(db);
    bench::mustWrite(db.executeUpdate("DELETE FROM ptnotes2"));
    DayKey key = 20080402;
    for (int i = 0; i < kDays; ++i, key = bench::addDays(key, 1))
        bench::mustWrite(db.executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, remark, symptoms, moods, pills, other_data) VALUES (?, ?, ?, '', '', '')",
                                          {key, "Day " + std::to_string(i), "1:1," + std::to_string(pk) + ":2"}));
    bench::mustWrite(unit.commit());
    Symptom::preload();
    return pk;
}

void BM_DeleteCustomSymptomHeldByTenYears(benchmark::State& state) {
    Store& s = store();
    (void)s;
    Database& db = *MNDataStore::defaultStore().currentDB();
    const bool ttc = state.range(0) != 0;
    foundation::UserDefaults::standard().setBool(TTCModeKey, ttc);
    MNTtcService::sharedService().setActiveUpdater(ttc ? std::make_shared<MNTtcUpdater>() : nullptr);
    bool removed = true;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t pk = addHeldSymptom(db);
        std::optional<Symptom> symptom = Symptom::symptomWithId(pk);
        state.ResumeTiming();
        removed = symptom && MNNote2::removeSymptomFromCatalogueAndNotes(*symptom) && removed;
    }
    MNTtcService::sharedService().setActiveUpdater(nullptr);
    if (!removed) state.SkipWithError("the deletion failed");
    state.SetLabel(ttc ? "TTC on" : "TTC off");
    state.counters["notes"] = kDays;
}
BENCHMARK(BM_DeleteCustomSymptomHeldByTenYears)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
