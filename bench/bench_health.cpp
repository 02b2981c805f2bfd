// The health-store export and import against the stand-in: the full export of ten years of
// daily notes over twenty years of cycles, from the call to its completion; the import of a
// year of another app's samples into an empty store by one forced pass, until the last answer
// has committed, and a second pass that finds nothing new.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "health/MNHealthKitIntegrationService.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "platform/foundation/RunLoop.h"
#include "platform/healthstore/HealthStore.h"

namespace {

using healthstore::HealthStore;

struct Service : MNHealthKitIntegrationService {};

// Builds the history first and then adds the notes to the store that is current by then.
// BM_FullExport keeps it static, so the passes repeat the export and not the filling.
struct ExportData {
    ExportData() {
        bench::history();
        bench::fillTenYears(*MNDataStore::defaultStore().currentDB());
    }
};

// Gives an export a reset store with every sample type granted, the one set serving for both
// arguments of the request. The request gets an empty completion, so waitUntilIdle() is what makes
// sure it has been dealt with before the export starts.
void grantEverything() {
    HealthStore::reset();
    std::set<healthstore::SampleType> all(healthstore::allSampleTypes().begin(), healthstore::allSampleTypes().end());
    HealthStore::shared().requestAuthorization(all, all, {});
    HealthStore::shared().waitUntilIdle();
}

// The reset and the grant happen with the timer paused, so only the export counts. The service
// itself is shared by all passes, and the sample count reported is that of the last one.
void BM_FullExport(benchmark::State& state) {
    static ExportData data;
    Service service;
    service.setEnabledIntegration(true);
    std::size_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grantEverything();
        state.ResumeTiming();
        // The completion writes to this local by reference; the loop below does not leave the pass
        // until that has happened.
        bool done = false;
        service.shareAllDataOnCompletion([&] { done = true; });
        while (!done) foundation::RunLoop::main().runUntilIdle();
        // Counting the samples is kept out of the time. The timer has to be running again when the
        // pass ends, because the library stops it itself after the last one.
        state.PauseTiming();
        written = HealthStore::shared().samples().size();
        state.ResumeTiming();
    }
    if (written == 0) state.SkipWithError("nothing was written");
    state.counters["samples"] = static_cast<double>(written);
    state.counters["peak_rss_MB"] = bench::peakRssMegabytes();
}
BENCHMARK(BM_FullExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// A year of samples of another app up to 1 April 2018: each day a temperature, a mucus value,
// a weight, an intimacy, a workout, a meal and a night asleep, and steps and distance in three
// parts each.
struct ImportData {
    // A member and not a local of the constructor, because the store opened in it is used for as
    // long as the benchmark runs.
    testsupport::TempFolder folder;
    ImportData() {
        bench::openReadyStore(folder.path());
        HealthStore::reset();
        std::vector<healthstore::Sample> samples;
        using healthstore::Quantity;
        using healthstore::Sample;
        using healthstore::SampleType;
        using healthstore::Unit;
        // 365 days from here end on 1 April 2018.
        foundation::Date day = testsupport::LocalDate(2017, 4, 2);
        for (int i = 0; i < 365; ++i) {
            // Hours are counted as 3600 elapsed seconds from the day's start; a negative hour
            // reaches into the evening before, so at(-1) is 23:00 unless the clocks change in
            // between.
            auto at = [&](int hour) { return day.addingTimeInterval(hour * 3600.0); };
            // The remainder is taken first and then divided as a double: i = 3 gives 36.4 + 0.3 =
            // 36.7, and the values cycle through 36.4 to 36.8.
            samples.push_back(Sample::quantitySample(SampleType::basalBodyTemperature, {36.4 + i % 5 / 10.0, Unit::degreeCelsius}, at(7), at(7)));
            samples.push_back(Sample::categorySample(SampleType::cervicalMucusQuality, 1 + i % 5, at(8), at(8)));
            samples.push_back(Sample::quantitySample(SampleType::bodyMass, {60 + i % 7 / 10.0, Unit::kilogram}, at(8), at(8)));
            // The protection flag is true on even days and false on odd ones, so both cases are
            // imported.
            samples.push_back(Sample::categorySample(SampleType::sexualActivity, 0, at(22), at(22),
                                                     {{healthstore::MetadataKeySexualActivityProtectionUsed, i % 2 == 0}}));
            samples.push_back(Sample::workoutSample(37, at(17), at(17).addingTimeInterval(1800), Quantity{250, Unit::kilocalorie}));
            samples.push_back(Sample::quantitySample(SampleType::dietaryEnergy, {650, Unit::kilocalorie}, at(12), at(12)));
            // Eight hours that begin on the previous date and end on this one, so the import has
            // to deal with a night across midnight.
            samples.push_back(Sample::categorySample(SampleType::sleepAnalysis, healthstore::SleepAsleep, at(-1), at(7)));
            // The parts run from 9 to 10, 13 to 14 and 17 to 18 o'clock and never overlap. A day
            // adds up to 2000 + 2001 + 2002 = 6003 steps and 3.6 km.
            for (int part = 0; part < 3; ++part) {
                samples.push_back(Sample::quantitySample(SampleType::stepCount, {2000.0 + part, Unit::count}, at(9 + part * 4), at(10 + part * 4)));
                samples.push_back(Sample::quantitySample(SampleType::distanceWalkingRunning, {1.2, Unit::kilometer}, at(9 + part * 4), at(10 + part * 4)));
            }
            // Steps by calendar day and not by 86,400 seconds, so the day's start does not drift
            // when the clocks change.
            day = DateByAddingDaysKeepingLocalTime(day, 1);
        }
        // Thirteen samples a day, 4,745 in all, handed over in one call.
        HealthStore::shared().addSamples(std::move(samples));
    }
};

// Turns on the integration and each optional import, and sets how far back they may read.
void switchImportsOn(Service& service) {
    service.setEnabledIntegration(true);
    service.setEnabledExerciseImport(true);
    service.setEnabledNutritionImport(true);
    service.setEnabledSleepImport(true);
    service.setEnabledStepsImport(true);
    // A day before the first sample day, so that the first night, which starts at 23:00 on 1
    // April, is still inside.
    const auto earliest = testsupport::LocalDate(2017, 4, 1);
    service.setExerciseEarliestReadDate(earliest);
    service.setNutritionEarliestReadDate(earliest);
    service.setSleepEarliestReadDate(earliest);
    service.setStepsEarliestReadDate(earliest);
}

// Puts the import back to its beginning. Notes and reading positions must go together: with the
// notes deleted but the anchors kept, the next pass would ask only for newer samples and the year
// would not come back.
void forgetImport(Service& service) {
    bench::mustWrite(MNDataStore::defaultStore().currentDB()->executeUpdate("DELETE FROM ptnotes2"));
    for (const char* key : {Service::ReadBBTAnchorKey, Service::ReadCMAnchorKey, Service::ReadSexualActivityAnchorKey,
                            Service::ReadSpottingAnchorKey, Service::ReadWeightAnchorKey, Service::ReadWorkoutAnchorKey,
                            Service::ReadDietaryEnergyAnchorKey, Service::ReadSleepAnalysisAnchorKey})
        service.setAnchorForKey(key, std::nullopt);
    // Steps and distance keep their position as a date and not as an anchor, so they are cleared
    // separately.
    service.setStepsLastReadDate(std::nullopt);
    service.setDistanceLastReadDate(std::nullopt);
}

// Each pass imports the same samples again, since forgetImport() clears the notes and positions
// beforehand with the timer paused.
void BM_ImportAYear(benchmark::State& state) {
    static ImportData data;
    Service service;
    switchImportsOn(service);
    std::size_t notes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forgetImport(service);
        state.ResumeTiming();
        service.readDataFromHealthKitForced(true);
        foundation::RunLoop::main().runUntilIdle();
        state.PauseTiming();
        // A failed query counts as no notes, and so ends in the error below.
        notes = MNNote2::allNotes().value_or(std::vector<MNNote2>{}).size();
        state.ResumeTiming();
    }
    // Every day has samples, so at least one note a day is expected; the check sees the last pass
    // only.
    if (notes < 365) state.SkipWithError("the year was not imported");
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_ImportAYear)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first import runs before the timed loop and moves the anchors and dates past all samples. No
// sample is added after that, so the timed passes measure only the cost of asking and finding
// nothing.
void BM_ImportNothingNew(benchmark::State& state) {
    static ImportData data;
    Service service;
    switchImportsOn(service);
    // Makes the untimed pass a full import, whatever positions were stored before.
    forgetImport(service);
    service.readDataFromHealthKitForced(true);
    foundation::RunLoop::main().runUntilIdle();
    for (auto _ : state) {
        service.readDataFromHealthKitForced(true);
        foundation::RunLoop::main().runUntilIdle();
    }
}
BENCHMARK(BM_ImportNothingNew)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
