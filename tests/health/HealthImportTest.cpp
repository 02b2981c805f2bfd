// The import from the health-store stand-in: the savers, the daily-sum dates, the life of the
// read passes beside the application and the store, and overlapping passes.

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "health/MNHealthKitIntegrationService.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNExerciseNote.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/healthstore/HealthStore.h"
#include "tests/model/PeriodTestFixture.h"

namespace {

using healthstore::HealthStore;
using healthstore::Quantity;
using healthstore::Sample;
using healthstore::SampleType;
using healthstore::Unit;
using periodtest::Day;
using periodtest::Key;
using testsupport::LocalDate;
using Service = MNHealthKitIntegrationService;

struct ImportingService : Service {};

// Stands in for the shared data-share service and only counts. The stop of the health service
// reaches it through the shared instance, so the tests can tell how many stops reported a change.
struct CountingShare : MNDataShareService {
    void dataHasChanged() override { ++changes; }
    int changes = 0;
};

class HealthImportTest : public periodtest::PeriodTest {
protected:
    // The store and the shared services outlive a single test, so the store is emptied and the
    // counting share installed before a test body runs. The observer counts each announcement for
    // the whole test, so the expected numbers in a test are running totals.
    HealthImportTest() {
        HealthStore::reset();
        share = std::make_shared<CountingShare>();
        MNDataShareService::setSharedServiceForTesting(share);
        announced = foundation::NotificationCenter::defaultCenter().addObserver(
            MNSavedReadDataFromHealthKitNotification, [this](const foundation::Notification& n) {
                ++announcements;
                EXPECT_FALSE(n.object.has_value());
            });
    }
    // The shared instance is taken out again, so that a later test does not report its changes to
    // the counter of this one.
    ~HealthImportTest() override {
        MNDataShareService::setSharedServiceForTesting(nullptr);
        HealthStore::reset();
    }

    // Runs one forced pass and then the main loop, so that the callers can check notes, anchors
    // and flags right after it. Forcing matters: an unforced call after the activation's pass
    // reads nothing, as TheLifeOfThePasses shows.
    void pass() {
        service.readDataFromHealthKitForced(true);
        runLoop();
    }

    static MNNote2 noteOn(int y, int m, int d) { return MNNote2::createNoteOrUseExistingOnDate(Day(y, m, d)); }
    // The arguments change their order here: the tests write year, month, day, while noteOnMonth
    // takes month, day, year.
    static bool stored(int y, int m, int d) { return MNNote2::noteOnMonth(m, d, y).has_value(); }

    ImportingService service;
    std::shared_ptr<CountingShare> share;
    foundation::ObserverToken announced;
    int announcements = 0;
};

// Start and end are the same instant, so the sample belongs to one day without doubt.
Sample quantity(SampleType type, double value, Unit unit, foundation::Date at) {
    return Sample::quantitySample(type, {value, unit}, at, at);
}

TEST_F(HealthImportTest, TheSaversFillOnlyWhatTheNoteLacks) {
    const auto at = LocalDate(2018, 4, 2, 7, 10);
    // One row of the saver table: before puts the user's own entries into the note, changed is the
    // value the saver has to return, and check reads the note afterwards. In the rows with false
    // the sample is skipped, and the check proves that the note kept what it had.
    struct Case {
        const char* name;
        std::function<void(MNNote2&)> before;
        std::function<bool(const Sample&, MNNote2&)> saver;
        Sample sample;
        bool changed;
        std::function<void(const MNNote2&)> check;
    };
    // The note keeps degrees Celsius and pounds whatever the unit of the sample: 97.7 degrees
    // Fahrenheit arrive as (97.7 - 32) * 5 / 9 = 36.5, and 70 kilograms as 70 / 0.45359237 =
    // 154.3236 pounds. The rows with a value already set show that the user's entry wins over the
    // sample.
    const Case cases[] = {
        {"temperature on an empty day", [](MNNote2&) {}, &Service::saveBBTNoteFromSample,
         quantity(SampleType::basalBodyTemperature, 36.55, Unit::degreeCelsius, at), true,
         [](const MNNote2& n) {
             EXPECT_NEAR(n.temperature(), 36.55, 1e-4);
             // The time of the sample is kept as a number of the form hhmmss: 07:10:00 gives 7 *
             // 10000 + 10 * 100 = 71000.
             EXPECT_EQ(n.temphhmmss(), 71000);
         }},
        {"temperature in Fahrenheit", [](MNNote2&) {}, &Service::saveBBTNoteFromSample,
         quantity(SampleType::basalBodyTemperature, 97.7, Unit::degreeFahrenheit, at), true,
         [](const MNNote2& n) { EXPECT_NEAR(n.temperature(), 36.5, 1e-4); }},
        {"temperature over one", [](MNNote2& n) { n.setTemperature(36.2f); }, &Service::saveBBTNoteFromSample,
         quantity(SampleType::basalBodyTemperature, 36.55, Unit::degreeCelsius, at), false,
         [](const MNNote2& n) { EXPECT_NEAR(n.temperature(), 36.2, 1e-4); }},
        {"mucus 0", [](MNNote2&) {}, &Service::saveCMNoteFromSample,
         Sample::categorySample(SampleType::cervicalMucusQuality, 0, at, at), false,
         [](const MNNote2& n) { EXPECT_EQ(n.cm(), 0); }},
        {"mucus over one", [](MNNote2& n) { n.setCm(2); }, &Service::saveCMNoteFromSample,
         Sample::categorySample(SampleType::cervicalMucusQuality, 4, at, at), false,
         [](const MNNote2& n) { EXPECT_EQ(n.cm(), 2); }},
        {"intimacy, protection NO", [](MNNote2&) {}, &Service::saveSexualActivityFromSample,
         Sample::categorySample(SampleType::sexualActivity, 0, at, at,
                                {{healthstore::MetadataKeySexualActivityProtectionUsed, false}}),
         true,
         [](const MNNote2& n) {
             EXPECT_TRUE(n.intimate());
             // A sample whose metadata says that no protection was used is stored as 2, not as a
             // plain 0. The next row sets 1 beforehand: the saver still returns true, but leaves
             // that 1 alone.
             EXPECT_EQ(n.intimateProtected(), 2);
         }},
        {"intimacy keeps the user's protection", [](MNNote2& n) { n.setIntimateProtected(1); },
         &Service::saveSexualActivityFromSample,
         Sample::categorySample(SampleType::sexualActivity, 0, at, at,
                                {{healthstore::MetadataKeySexualActivityProtectionUsed, false}}),
         true, [](const MNNote2& n) { EXPECT_EQ(n.intimateProtected(), 1); }},
        {"spotting over Flow Notes", [](MNNote2& n) { n.addFlowNotesSymptomWithValue(2); }, &Service::saveSpottingFromSample,
         Sample::categorySample(SampleType::intermenstrualBleeding, 0, at, at), false,
         [](const MNNote2& n) { EXPECT_EQ(n.valueOfFlowNotesSymptom(), 2); }},
        {"spotting", [](MNNote2&) {}, &Service::saveSpottingFromSample,
         Sample::categorySample(SampleType::intermenstrualBleeding, 0, at, at), true,
         [](const MNNote2& n) {
             // Presence and value are checked apart, because spotting is stored with the value 0
             // and the value alone would not prove that the symptom was added.
             EXPECT_TRUE(n.hasFlowNotesSymptom());
             EXPECT_EQ(n.valueOfFlowNotesSymptom(), 0);
         }},
        {"weight in kilograms", [](MNNote2&) {}, &Service::saveWeightFromSample,
         quantity(SampleType::bodyMass, 70, Unit::kilogram, at), true,
         [](const MNNote2& n) { EXPECT_NEAR(n.weight(), 154.3235834, 1e-3); }},
        {"weight over one", [](MNNote2& n) { n.setWeight(140); }, &Service::saveWeightFromSample,
         quantity(SampleType::bodyMass, 150, Unit::pound, at), false, [](const MNNote2& n) { EXPECT_EQ(n.weight(), 140); }},
        {"workout with energy", [](MNNote2&) {}, &Service::saveWorkoutFromSample,
         Sample::workoutSample(37, at, at.addingTimeInterval(1800), Quantity{250, Unit::kilocalorie}), true,
         [](const MNNote2& n) {
             // The size is asserted before element 0 is read. An ASSERT inside a lambda leaves
             // only the lambda, so after a failure here the loop still goes on to the next case.
             // The 1800 seconds of the sample become 30 minutes, and the workout's number 37 is
             // kept beside the type that marks the source.
             ASSERT_EQ(n.exercises().size(), 1u);
             EXPECT_FLOAT_EQ(n.exercises()[0].minutes(), 30);
             EXPECT_FLOAT_EQ(n.exercises()[0].calories(), 250);
             EXPECT_EQ(n.exercises()[0].type(), MNLifestyleSourceHealthKit);
             EXPECT_EQ(n.exercises()[0].hkType(), 37u);
         }},
        {"workout without energy", [](MNNote2&) {}, &Service::saveWorkoutFromSample,
         Sample::workoutSample(37, at, at.addingTimeInterval(1800)), true,
         [](const MNNote2& n) {
             ASSERT_EQ(n.exercises().size(), 1u);
             // A workout without energy is still a workout and is added with 0 calories, whereas a
             // meal of 0 in the next row is skipped altogether.
             EXPECT_FLOAT_EQ(n.exercises()[0].calories(), 0);
         }},
        {"a meal of 0", [](MNNote2&) {}, &Service::saveDietaryEnergyFromSample,
         quantity(SampleType::dietaryEnergy, 0, Unit::kilocalorie, at), false,
         [](const MNNote2& n) { EXPECT_TRUE(n.nutritions().empty()); }},
        {"a meal", [](MNNote2&) {}, &Service::saveDietaryEnergyFromSample,
         quantity(SampleType::dietaryEnergy, 420, Unit::kilocalorie, at), true,
         [](const MNNote2& n) {
             ASSERT_EQ(n.nutritions().size(), 1u);
             EXPECT_EQ(n.nutritions()[0].type(), MNLifestyleSourceHealthKit);
             EXPECT_FLOAT_EQ(n.nutritions()[0].calories(), 420);
         }},
        {"asleep across midnight", [](MNNote2&) {}, &Service::saveSleepAnalysisFromSample,
         Sample::categorySample(SampleType::sleepAnalysis, healthstore::SleepAsleep, LocalDate(2018, 4, 1, 23),
                                LocalDate(2018, 4, 2, 7)),
         true,
         [](const MNNote2& n) {
             ASSERT_EQ(n.sleeps().size(), 1u);
             // The entry keeps both of its own days, 1 April for 23:00 and 2 April for 07:00,
             // although it sits on the note of a single day. The row after this one has the same
             // times but only time in bed, and adds nothing.
             EXPECT_EQ(n.sleeps()[0].startYYYYMMDD(), Key(2018, 4, 1));
             EXPECT_EQ(n.sleeps()[0].endYYYYMMDD(), Key(2018, 4, 2));
             EXPECT_EQ(n.sleeps()[0].type(), MNLifestyleSourceHealthKit);
         }},
        {"in bed", [](MNNote2&) {}, &Service::saveSleepAnalysisFromSample,
         Sample::categorySample(SampleType::sleepAnalysis, healthstore::SleepInBed, LocalDate(2018, 4, 1, 23),
                                LocalDate(2018, 4, 2, 7)),
         false, [](const MNNote2& n) { EXPECT_TRUE(n.sleeps().empty()); }},
    };
    for (const auto& c : cases) {
        // No case saves its note, so each one starts again from an empty 2 April and the rows do
        // not depend on their order.
        MNNote2 note = noteOn(2018, 4, 2);
        c.before(note);
        EXPECT_EQ(c.saver(c.sample, note), c.changed) << c.name;
        c.check(note);
    }

    // Daily sums: rounded half away from zero; a later larger sum replaces the count; a distance
    // in kilometres arrives in miles; the user's own step entry stays.
    MNNote2 note = noteOn(2018, 4, 2);
    // The manual entry goes in first and therefore stays at index 0. The imported sums must open
    // an entry of their own behind it instead of changing the 900.
    note.addStepWithType(MNLifestyleSourceManual, 900, 0.5f);
    const auto day = [](double value, Unit unit) {
        return healthstore::StatisticsCollection::Day{Day(2018, 4, 2), Day(2018, 4, 3), Quantity{value, unit}};
    };
    // A day for which the store has no sum is reported as no change, and no entry is made for it.
    EXPECT_FALSE(Service::saveStepCountFromStatistics({Day(2018, 4, 2), Day(2018, 4, 3), std::nullopt}, note));
    EXPECT_TRUE(Service::saveStepCountFromStatistics(day(100.5, Unit::count), note));
    EXPECT_TRUE(Service::saveStepCountFromStatistics(day(2000, Unit::count), note));
    // The distance joins the imported entry that already holds the count, so there are still two
    // entries. 5 kilometres are 5 / 1.609344 = 3.10686 miles.
    EXPECT_TRUE(Service::saveDistanceFromStatistics(day(5, Unit::kilometer), note));
    ASSERT_EQ(note.steps().size(), 2u);
    EXPECT_EQ(note.steps()[0].count(), 900);
    EXPECT_EQ(note.steps()[1].type(), MNLifestyleSourceHealthKit);
    EXPECT_EQ(note.steps()[1].count(), 2000);
    EXPECT_NEAR(note.steps()[1].distance(), 3.10686, 1e-4);
    // The rounding needs a fresh note, because in the first one the 2000 has already replaced the
    // rounded count. 100.5 becomes 101, where rounding half to even would give 100.
    MNNote2 rounding = noteOn(2018, 4, 2);
    Service::saveStepCountFromStatistics(day(100.5, Unit::count), rounding);
    EXPECT_EQ(rounding.steps().at(0).count(), 101);
}

TEST_F(HealthImportTest, APassSavesAndMarksEvenWhenEverySampleWasSkipped) {
    MNNote2 note = noteOn(2018, 4, 2);
    // The user's 36.2 makes the saver skip the sample of 36.9. The pass must still set its saved
    // flag and keep the anchor; without the anchor the same sample would come up again in the next
    // pass.
    note.setTemperature(36.2f);
    ASSERT_TRUE(note.saveAndLogForSync(true, false));
    service.setEnabledIntegration(true);
    HealthStore::shared().addSamples({quantity(SampleType::basalBodyTemperature, 36.9, Unit::degreeCelsius, LocalDate(2018, 4, 2, 7))});
    pass();
    EXPECT_NEAR(MNNote2::noteOnMonth(4, 2, 2018)->temperature(), 36.2, 1e-4);
    EXPECT_TRUE(service.hasSavedLocallyReadDataFromHealthKit());
    EXPECT_TRUE(service.readBBTAnchor());
}

TEST_F(HealthImportTest, DailySumsRereadAWeekAtLeast) {
    // Local times as year, month, day and hour, made in the zone of the case.
    using Local = std::array<int, 4>;
    // The start is the earlier of the last read and the same local time a week ago. On 2 April a
    // last read of 30 March gives way to 26 March, while one of 25 March is used as it is. Without
    // a last read, the earliest read date decides.
    struct Case {
        const char* zone;
        Local now;
        std::optional<Local> lastRead;
        std::optional<Local> earliest;
        Local from;
    };
    const Case cases[] = {
        {"America/New_York", {2018, 4, 2, 9}, Local{2018, 3, 30, 9}, std::nullopt, {2018, 3, 26, 9}},
        {"America/New_York", {2018, 4, 2, 9}, Local{2018, 3, 25, 9}, std::nullopt, {2018, 3, 25, 9}},
        // Across the change to summer time the local time of day stays.
        {"Europe/Berlin", {2018, 3, 28, 9}, Local{2018, 3, 27, 9}, std::nullopt, {2018, 3, 21, 9}},
        {"America/New_York", {2018, 4, 2, 9}, std::nullopt, Local{2018, 1, 1, 9}, {2018, 1, 1, 9}},
        // The switch is on without its date: 93 days back.
        {"America/New_York", {2018, 4, 2, 9}, std::nullopt, std::nullopt, {2017, 12, 30, 9}},
    };
    auto local = [](const Local& l) { return LocalDate(l[0], l[1], l[2], l[3]); };
    for (const auto& c : cases) {
        // The zone has to be set before any date is made, because the same local time is a
        // different instant in each zone. That is why the table holds plain numbers. In Berlin,
        // going back 168 hours from 28 March 09:00 would land on 08:00, since the clocks changed
        // on 25 March.
        testsupport::ScopedTimeZone zone(c.zone);
        foundation::Clock::setWall(local(c.now));
        // All cases share the service, so the date is written in each round, also as none, to
        // clear what the round before left.
        service.setStepsEarliestReadDate(c.earliest ? std::optional(local(*c.earliest)) : std::nullopt);
        const auto last = c.lastRead ? std::optional(local(*c.lastRead)) : std::nullopt;
        EXPECT_EQ(service.dailySumFromDate(last), local(c.from)) << c.zone << " " << c.now[2];
    }
}

TEST_F(HealthImportTest, AStepPassSumsPerDayAndReplacesItsEntry) {
    service.setEnabledStepsImport(true);
    service.setStepsEarliestReadDate(LocalDate(2018, 3, 1));
    HealthStore::shared().addSamples({
        quantity(SampleType::stepCount, 60, Unit::count, LocalDate(2018, 4, 1, 8)),
        quantity(SampleType::stepCount, 40.5, Unit::count, LocalDate(2018, 4, 1, 18)),
        quantity(SampleType::distanceWalkingRunning, 2, Unit::mile, LocalDate(2018, 4, 1, 8)),
    });
    // The samples of 1 April are summed before rounding: 60 + 40.5 = 100.5, stored as 101. The
    // distance of the same day lands in the same entry.
    pass();
    auto note = MNNote2::noteOnMonth(4, 1, 2018);
    ASSERT_TRUE(note);
    ASSERT_EQ(note->steps().size(), 1u);
    EXPECT_EQ(note->steps()[0].count(), 101);
    EXPECT_FLOAT_EQ(note->steps()[0].distance(), 2);
    // The last read date is the time of the pass, 2 April 09:00, and not the time of the newest
    // sample.
    EXPECT_EQ(service.stepsLastReadDate(), LocalDate(2018, 4, 2, 9));
    // This sample lies before the last read date and would be missed by a pass that went on from
    // there. It is found because the daily sums go back at least a week.
    HealthStore::shared().addSamples({quantity(SampleType::stepCount, 1000, Unit::count, LocalDate(2018, 4, 1, 20))});
    pass();
    note = MNNote2::noteOnMonth(4, 1, 2018);
    ASSERT_EQ(note->steps().size(), 1u);
    // The whole day is summed anew, 60 + 40.5 + 1000 = 1100.5, rounded to 1101, and replaces the
    // 101. Adding the new sum to the old one would give 1202.
    EXPECT_EQ(note->steps()[0].count(), 1101);
}

TEST_F(HealthImportTest, TheLifeOfThePasses) {
    service.setEnabledIntegration(true);
    HealthStore::shared().addSamples({quantity(SampleType::bodyMass, 150, Unit::pound, LocalDate(2018, 4, 1, 8))});

    // Companion mode: the switches go off without a word and nothing is read.
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    service.start();
    runLoop();
    EXPECT_FALSE(service.enabledIntegration());
    EXPECT_FALSE(stored(2018, 4, 1));
    service.stop();
    MNApplicationConfiguration::setMode(0);
    // Leaving companion mode does not bring the switch back: it was turned off for good by the
    // start above, so this start has nothing to run for and the service stays stopped.
    service.start();
    EXPECT_FALSE(service.started());
    EXPECT_FALSE(service.enabledIntegration());

    // An activation runs one unforced pass.
    service.setEnabledIntegration(true);
    service.start();
    runLoop();
    EXPECT_TRUE(stored(2018, 4, 1));
    EXPECT_TRUE(service.hasSavedLocallyReadDataFromHealthKit());
    HealthStore::shared().addSamples({quantity(SampleType::bodyMass, 150, Unit::pound, LocalDate(2018, 3, 31, 8))});
    // The activation's pass has already run, so this unforced call reads nothing and the new
    // sample of 31 March waits for the next start.
    service.readDataFromHealthKit();
    runLoop();
    EXPECT_FALSE(stored(2018, 3, 31));
    // The pass saved data but did not announce it. Until then only the saved flag tells of it, and
    // the stops below act on that flag.
    EXPECT_EQ(announcements, 0);

    // Every stop tells the partner copy until the next pass announces the data.
    service.stop();
    service.stop();
    // Two stops make two calls, because stopping does not clear the saved flag. The stop in
    // companion mode further up added none, as nothing had been saved then.
    EXPECT_EQ(share->changes, 2);
    service.start();
    runLoop();
    // The new activation announces what the earlier pass saved and also reads the waiting sample
    // of 31 March, which sets the saved flag once more.
    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(stored(2018, 3, 31));
    service.stop();
    EXPECT_EQ(share->changes, 3); // the pass saved again
    pass();
    // This pass announces the note of 31 March and finds nothing new, so the flag is clear
    // afterwards and the last stop leaves the count at 3.
    EXPECT_EQ(announcements, 2);
    EXPECT_FALSE(service.hasSavedLocallyReadDataFromHealthKit());
    service.stop();
    EXPECT_EQ(share->changes, 3);
}

TEST_F(HealthImportTest, APassWaitsForTheStore) {
    service.setEnabledIntegration(true);
    HealthStore::shared().addSamples({quantity(SampleType::bodyMass, 150, Unit::pound, LocalDate(2018, 4, 1, 8))});
    // Takes the open data store away, so that the service starts with nowhere to save its notes.
    MNDataStore::resetForTesting();
    service.start();
    runLoop();
    EXPECT_FALSE(service.hasReadDataFromHealthKit());
    // Nothing but the opening of the store happens between the two checks, so the pass must have
    // been kept waiting and not dropped; no second start is needed.
    openStore(); // posts status 1
    runLoop();
    EXPECT_TRUE(service.hasReadDataFromHealthKit());
    EXPECT_TRUE(stored(2018, 4, 1));
    service.stop();
}

TEST_F(HealthImportTest, OwnSamplesStayOutAndAFailedQueryIsAskedAgain) {
    service.setEnabledIntegration(true);
    // The write permission is asked for first, so that the save below is accepted. Both calls
    // finish in the background, hence the wait after each.
    HealthStore::shared().requestAuthorization(Service::dataTypesToWrite(), {}, {});
    HealthStore::shared().waitUntilIdle();
    // A sample written through save counts as the application's own, while addSamples puts one in
    // as if from elsewhere. Importing the first kind would bring the user's exported entries back
    // as new data.
    HealthStore::shared().save({quantity(SampleType::bodyMass, 150, Unit::pound, LocalDate(2018, 4, 1))}, {});
    HealthStore::shared().waitUntilIdle();
    HealthStore::shared().addSamples({Sample::categorySample(SampleType::cervicalMucusQuality, 4, LocalDate(2018, 3, 30), LocalDate(2018, 3, 30))});
    HealthStore::shared().setQueriesFail(SampleType::cervicalMucusQuality, true);
    pass();
    EXPECT_FALSE(stored(2018, 4, 1));
    EXPECT_FALSE(stored(2018, 3, 30));
    // The failed query must leave its anchor unset, otherwise the mucus sample would count as read
    // without ever reaching a note.
    EXPECT_FALSE(service.readCMAnchor());
    // One failing type does not hold up the others. The weight anchor moves on although its only
    // sample was the application's own and was left out.
    EXPECT_TRUE(service.readWeightAnchor());
    HealthStore::shared().setQueriesFail(SampleType::cervicalMucusQuality, false);
    // With no anchor kept, the mucus query starts from the beginning again and finds the sample of
    // 30 March that the failed pass missed.
    pass();
    pass();
    ASSERT_TRUE(stored(2018, 3, 30));
    EXPECT_EQ(MNNote2::noteOnMonth(3, 30, 2018)->cm(), 4);
}

TEST_F(HealthImportTest, OverlappingPassesImportAWorkoutOnce) {
    service.setEnabledExerciseImport(true);
    service.setExerciseEarliestReadDate(LocalDate(2018, 1, 1));
    HealthStore::shared().addSamples(
        {Sample::workoutSample(37, LocalDate(2018, 4, 1, 7), LocalDate(2018, 4, 1, 7, 30), Quantity{250, Unit::kilocalorie})});
    // The answers are held back so that the first pass is still open, with its query already
    // asked, when the second one begins.
    HealthStore::shared().setHoldsAnswers(true);
    service.start(); // the activation's pass waits for its answers
    runLoop();
    // Only the exercise import is switched on, so exactly one query is waiting.
    ASSERT_EQ(HealthStore::shared().heldAnswerCount(), 1u);
    HealthStore::shared().setHoldsAnswers(false);
    service.enableSleepImport(); // granted at once; its forced pass reads workouts again
    // The second pass gets its answers and imports the workout here. The held answer with the same
    // workout is released only afterwards, so the first pass finishes last.
    runLoop();
    while (HealthStore::shared().releaseNextAnswer()) runLoop();
    auto note = MNNote2::noteOnMonth(4, 1, 2018);
    ASSERT_TRUE(note);
    // Workouts are added to a list, so no existing value stops a second copy as it does for
    // temperature or weight. Importing both answers would give 2 entries.
    EXPECT_EQ(note->exercises().size(), 1u);
    service.stop();
}

} // namespace
