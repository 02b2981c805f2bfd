// The export to the health-store stand-in: the full export, period starts, day notes and
// recorded ovulations as they change, the deletions that keep part of a sample, many notes'
// changes exported together, and successive saves of one day that must not leave two samples.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "health/MNHealthKitIntegrationService.h"
#include "model/MNNote2.h"
#include "platform/healthstore/HealthStore.h"
#include "tests/model/PeriodTestFixture.h"

namespace {

using healthstore::HealthStore;
using healthstore::Sample;
using healthstore::SampleType;
using periodtest::Day;
using periodtest::Key;
using testsupport::LocalDate;
using Service = MNHealthKitIntegrationService;

// Saves periods, ovulations and notes through the model, hands them to a service instance and
// compares the samples the health store then holds. The instance under test is the fixture's own,
// while the shared one is swapped for Silent, whose period and note exports do nothing, so that
// saving a note or period does not export it a second time. The store is shared by the process and
// reset around each test, and SetUp both authorizes the types and switches the integration on.
// Exports finish later, so the run loop must turn before the store is read.
struct ExportService : Service {};

// The change delegates reach the shared service on every save; here the test alone exports.
struct Silent : Service {
    void shareMenstruation(const Period&) override {}
    void shareNote(const MNNote2&) override {}
};

// start(), end() and ovulation() are inherited from PeriodTest and save their records in the
// model. Handing these to service is left to each test.
class HealthExportTest : public periodtest::PeriodTest {
protected:
    HealthExportTest() {
        HealthStore::reset();
        Service::setSharedServiceForTesting(std::make_shared<Silent>());
    }
    ~HealthExportTest() override {
        // Silent is taken out again so that later tests in the process do not meet its empty
        // exports.
        Service::setSharedServiceForTesting(nullptr);
        HealthStore::reset();
    }

    void SetUp() override {
        PeriodTest::SetUp();
        // The base SetUp runs first, then the types are authorized, then the switch goes on. An
        // export needs both, as the test of the off switch and the denied type shows.
        authorize(Service::dataTypesToWrite());
        service.setEnabledIntegration(true);
    }

    void authorize(const std::set<SampleType>& types) {
        // The answer does not come at once. Without the wait, a test could export before its types
        // are granted.
        HealthStore::shared().requestAuthorization(types, {}, {});
        HealthStore::shared().waitUntilIdle();
    }

    std::vector<Sample> stored(SampleType type) { return HealthStore::shared().samples(type); }

    // fill runs before the save, so the returned note is in the state its save left it in, and
    // tests pass that very object to shareNote.
    static MNNote2 note(int y, int m, int d, const std::function<void(MNNote2&)>& fill) {
        MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(Day(y, m, d));
        fill(n);
        EXPECT_TRUE(n.saveAndLogForSync(true, false));
        return n;
    }

    // Metadata values are a variant, brought here to one integer type. A missing key gives -1,
    // which keeps "not there" apart from a stored 0 and lets a table expect absence.
    static std::int64_t meta(const Sample& s, const char* key) {
        auto v = s.metadataValue(key);
        return v ? std::visit([](auto x) { return static_cast<std::int64_t>(x); }, *v) : -1;
    }

    // Sorted, so that comparisons do not depend on the order in which the store returns samples.
    static std::vector<DayKey> startDays(const std::vector<Sample>& samples) {
        std::vector<DayKey> out;
        for (const Sample& s : samples) out.push_back(DayKeyFromDate(s.startDate));
        std::sort(out.begin(), out.end());
        return out;
    }

    ExportService service;
};

TEST_F(HealthExportTest, TheFullExportWritesEveryStartOvulationAndNote) {
    start(2018, 2, 10);
    start(2018, 3, 10); // its four days cross the spring change
    ovulation(2018, 2, 24); // no note that day: a mark-only sample
    ovulation(2018, 3, 24); // the note's sample carries the mark
    note(2018, 3, 24, [](MNNote2& n) { n.setTtcOpk(2); });
    note(2018, 3, 25, [](MNNote2& n) {
        n.setTemperature(36.6f);
        n.setCm(5);
        n.setWeight(150);
        n.setIntimate(true);
        n.setIntimateProtected(2);
    });
    bool done = false;
    // The completion sets done while the run loop turns. Until it has run, the store might hold
    // only part of the export, so the test stops if it has not.
    service.shareAllDataOnCompletion([&] { done = true; });
    runLoop();
    ASSERT_TRUE(done);

    auto flow = stored(SampleType::menstrualFlow);
    ASSERT_EQ(flow.size(), 2u);
    EXPECT_EQ(startDays(flow), (std::vector<DayKey>{Key(2018, 2, 10), Key(2018, 3, 10)}));
    for (const Sample& s : flow) {
        EXPECT_EQ(s.value, 1);
        // 1 marks the sample of a period's start. Flow samples that come from notes carry 0 under
        // the same key.
        EXPECT_EQ(meta(s, healthstore::MetadataKeyMenstrualCycleStart), 1);
        EXPECT_EQ(s.source, HealthStore::ownSource());
    }
    // The start counts as day one, so 10 + 4 - 1 = 13. Adding 72 fixed hours across the change
    // would end at 01:00 and not at midnight.
    EXPECT_EQ(flow[1].endDate, LocalDate(2018, 3, 13)); // period days 4, the same local time
    auto ovt = stored(SampleType::ovulationTestResult);
    ASSERT_EQ(ovt.size(), 2u);
    EXPECT_EQ(startDays(ovt), (std::vector<DayKey>{Key(2018, 2, 24), Key(2018, 3, 24)}));
    for (const Sample& s : ovt) {
        EXPECT_EQ(s.value, 2);
        EXPECT_EQ(meta(s, Service::MNMetadataKeyManualOvulation), 1);
        // On 24 March the note's value 2 and the ovulation mark share one sample. On 24 February
        // there is only the mark, so the key is missing and meta() gives -1.
        EXPECT_EQ(meta(s, Service::MNMetadataKeyOPKValue), DayKeyFromDate(s.startDate) == Key(2018, 3, 24) ? 2 : -1);
    }
    ASSERT_EQ(stored(SampleType::basalBodyTemperature).size(), 1u);
    // 36.6f is not exactly 36.6 as a double, hence the tolerance. 150 is exact in both types, so
    // the weight below can be compared more strictly.
    EXPECT_NEAR(stored(SampleType::basalBodyTemperature)[0].quantity->doubleValue(healthstore::Unit::degreeCelsius), 36.6, 1e-5);
    ASSERT_EQ(stored(SampleType::cervicalMucusQuality).size(), 1u);
    EXPECT_EQ(stored(SampleType::cervicalMucusQuality)[0].value, 5);
    ASSERT_EQ(stored(SampleType::bodyMass).size(), 1u);
    EXPECT_DOUBLE_EQ(stored(SampleType::bodyMass)[0].quantity->doubleValue(healthstore::Unit::pound), 150);
    ASSERT_EQ(stored(SampleType::sexualActivity).size(), 1u);
    // The model's 2 is exported as 0. The table test further down covers the other two cases: 1
    // stays 1, and a value not given leaves the key out.
    EXPECT_EQ(meta(stored(SampleType::sexualActivity)[0], healthstore::MetadataKeySexualActivityProtectionUsed), 0);

    // Nothing is deleted before a full export: a second one writes everything again.
    const auto count = HealthStore::shared().samples().size();
    service.shareAllDataOnCompletion([] {});
    runLoop();
    EXPECT_EQ(HealthStore::shared().samples().size(), 2 * count);
}

TEST_F(HealthExportTest, PeriodStartsAndEndsReplaceTheirCycleStartSample) {
    Period first = start(2018, 3, 1);
    service.shareMenstruation(first);
    runLoop();
    ASSERT_EQ(startDays(stored(SampleType::menstrualFlow)), std::vector<DayKey>{Key(2018, 3, 1)});

    // Moved: the former day's sample goes, the new day gets one.
    first.setYyyymmdd(Key(2018, 3, 3));
    ASSERT_TRUE(first.save());
    // By now first already holds the new day, yet the sample of 1 March still has to be found and
    // deleted.
    service.shareMenstruation(first);
    runLoop();
    auto flow = stored(SampleType::menstrualFlow);
    ASSERT_EQ(startDays(flow), std::vector<DayKey>{Key(2018, 3, 3)});
    // No end is recorded yet, so the length is the default four days: 3 + 4 - 1 = 6.
    EXPECT_EQ(flow[0].endDate, Day(2018, 3, 6));

    // An end hands over its start, freshly loaded: the length follows the end.
    end(2018, 3, 9);
    auto handed = Period::startPeriodBeforeOrOnYYYYMMDD(Key(2018, 3, 9));
    ASSERT_TRUE(handed);
    service.shareMenstruation(*handed);
    runLoop();
    flow = stored(SampleType::menstrualFlow);
    ASSERT_EQ(flow.size(), 1u);
    EXPECT_EQ(flow[0].endDate, Day(2018, 3, 9));

    // Removing the start deletes its sample and leaves the notes' flow days.
    MNNote2 flowDay = note(2018, 3, 4, [](MNNote2& n) { n.addFlowNotesSymptomWithValue(2); });
    service.shareNote(flowDay);
    runLoop();
    ASSERT_EQ(stored(SampleType::menstrualFlow).size(), 2u);
    ASSERT_TRUE(first.remove());
    // A removal is exported by sharing the removed object, so first must still know its day after
    // remove().
    service.shareMenstruation(first);
    runLoop();
    flow = stored(SampleType::menstrualFlow);
    ASSERT_EQ(flow.size(), 1u);
    // A note's flow value 2 is exported as 4, and a start's sample has value 1. The 4 together
    // with cycle start 0 shows that the note's sample is the one that stayed.
    EXPECT_EQ(flow[0].value, 4);
    EXPECT_EQ(meta(flow[0], healthstore::MetadataKeyMenstrualCycleStart), 0);
}

// The period has no end, so its default four days run from 10 to 13 March. The same flow sign is
// exported as menstrualFlow on the 11th, inside it, and as intermenstrualBleeding on the 20th,
// outside it.
TEST_F(HealthExportTest, NoteSamplesFollowTheNotesSigns) {
    start(2018, 3, 10);
    struct Case {
        const char* name;
        DayKey day;
        std::function<void(MNNote2&)> fill;
        SampleType type;
        std::vector<int> values; // values (category) of the type's samples that day
        // An expected -1 means the key must be missing, as that is what meta() returns then. Pairs
        // may be given only where a sample is expected.
        std::vector<std::pair<const char*, std::int64_t>> metadata;
    };
    // Some cases sit on both sides of a limit: watch 5 writes nothing while 6 and 7 do, and
    // monitor 2 writes nothing while 3 does. The two cases with an empty fill reuse the day of the
    // case before them and check that the other bleeding type has no sample there.
    const Case cases[] = {
        {"flow on a period day", Key(2018, 3, 11), [](MNNote2& n) { n.addFlowNotesSymptomWithValue(1); },
         SampleType::menstrualFlow, {3}, {{healthstore::MetadataKeyMenstrualCycleStart, 0}}},
        {"no spotting on a period day", Key(2018, 3, 11), [](MNNote2&) {}, SampleType::intermenstrualBleeding, {}, {}},
        {"spotting outside periods", Key(2018, 3, 20), [](MNNote2& n) { n.addFlowNotesSymptomWithValue(1); },
         SampleType::intermenstrualBleeding, {0}, {}},
        {"no flow outside periods", Key(2018, 3, 20), [](MNNote2&) {}, SampleType::menstrualFlow, {}, {}},
        {"watch 5", Key(2018, 3, 21), [](MNNote2& n) { n.setTtcOvw(5); }, SampleType::ovulationTestResult, {}, {}},
        {"watch 6", Key(2018, 3, 22), [](MNNote2& n) { n.setTtcOvw(6); }, SampleType::ovulationTestResult, {2},
         {{Service::MNMetadataKeyOVWatchValue, 6}}},
        {"watch 7", Key(2018, 3, 23), [](MNNote2& n) { n.setTtcOvw(7); }, SampleType::ovulationTestResult, {2},
         {{Service::MNMetadataKeyOVWatchValue, 7}}},
        {"monitor 3, ferning 2", Key(2018, 3, 24), [](MNNote2& n) { n.setTtcFm(3); n.setTtcFern(2); },
         SampleType::ovulationTestResult, {2},
         {{Service::MNMetadataKeyFertilityMonitorValue, 3}, {Service::MNMetadataKeyFerningValue, 2}}},
        {"monitor 2", Key(2018, 3, 25), [](MNNote2& n) { n.setTtcFm(2); }, SampleType::ovulationTestResult, {}, {}},
        {"protected", Key(2018, 3, 26), [](MNNote2& n) { n.setIntimate(true); n.setIntimateProtected(1); },
         SampleType::sexualActivity, {0}, {{healthstore::MetadataKeySexualActivityProtectionUsed, 1}}},
        {"protection not given", Key(2018, 3, 27), [](MNNote2& n) { n.setIntimate(true); }, SampleType::sexualActivity,
         {0}, {{healthstore::MetadataKeySexualActivityProtectionUsed, -1}}},
        {"mucus", Key(2018, 3, 28), [](MNNote2& n) { n.setCm(3); }, SampleType::cervicalMucusQuality, {3}, {}},
    };
    for (const auto& c : cases) {
        // Takes the day key apart: 20180311 / 10000 = 2018, 20180311 / 100 % 100 = 3 and 20180311
        // % 100 = 11.
        const int y = static_cast<int>(c.day / 10000), m = static_cast<int>(c.day / 100 % 100), d = static_cast<int>(c.day % 100);
        MNNote2 n = note(y, m, d, [&](MNNote2& n) {
            c.fill(n);
            n.setRemark(std::string("kept")); // a note of nothing but the sign under test is still a note
        });
        service.shareNote(n);
        runLoop();
        std::vector<int> values;
        std::vector<Sample> found;
        // The store is not reset between cases, so samples of earlier days are still in it and
        // have to be filtered out.
        for (const Sample& s : stored(c.type))
            if (DayKeyFromDate(s.startDate) == c.day) found.push_back(s);
        for (const Sample& s : found) values.push_back(s.value);
        EXPECT_EQ(values, c.values) << c.name;
        for (const auto& [key, value] : c.metadata) {
            // Stops the test before found[0] would be read from an empty vector.
            ASSERT_FALSE(found.empty()) << c.name;
            EXPECT_EQ(meta(found[0], key), value) << c.name << " " << key;
        }
    }
}

TEST_F(HealthExportTest, ZeroesWriteNothingAndAnUpdateToZeroDeletes) {
    MNNote2 n = note(2018, 3, 20, [](MNNote2& n) {
        n.setTemperature(36.55f);
        // The time is a plain hhmmss number without its leading zero: 71000 is 07:10:00, which
        // becomes the start of the temperature sample.
        n.setTemphhmmss(71000);
        n.setWeight(150);
        n.setCm(2);
    });
    service.shareNote(n);
    runLoop();
    ASSERT_EQ(stored(SampleType::basalBodyTemperature).size(), 1u);
    EXPECT_EQ(stored(SampleType::basalBodyTemperature)[0].startDate, LocalDate(2018, 3, 20, 7, 10)); // the reading time
    EXPECT_EQ(stored(SampleType::bodyMass).size(), 1u);
    EXPECT_EQ(stored(SampleType::cervicalMucusQuality).size(), 1u);

    n.setTemperature(0);
    n.setWeight(0);
    n.setCm(0);
    // With its signs set to zero, the remark is what the note still holds, so this stays an update
    // and does not become a removal.
    n.setRemark(std::string("still a note"));
    ASSERT_TRUE(n.saveAndLogForSync(true, false));
    // Status 2 is what a changed note carries after its save. It is asserted so that the export
    // below is known to run as an update.
    ASSERT_EQ(n.changeStatus(), 2u);
    service.shareNote(n);
    runLoop();
    EXPECT_TRUE(stored(SampleType::basalBodyTemperature).empty());
    EXPECT_TRUE(stored(SampleType::bodyMass).empty());
    EXPECT_TRUE(stored(SampleType::cervicalMucusQuality).empty());
}

TEST_F(HealthExportTest, NothingLeavesWhileOffAndDeniedTypesAreSkipped) {
    MNNote2 n = note(2018, 3, 20, [](MNNote2& n) { n.setWeight(150); n.setCm(2); });
    Period p = start(2018, 3, 1);
    service.setEnabledIntegration(false);
    // The two import switches are on to show that they do not let an export through while the
    // integration itself is off.
    service.setEnabledExerciseImport(true);
    service.setEnabledStepsImport(true);
    service.shareNote(n);
    service.shareMenstruation(p);
    runLoop();
    EXPECT_TRUE(HealthStore::shared().samples().empty());

    service.setEnabledIntegration(true);
    // The answer has to be set before the request it is meant for. Only bodyMass is asked for
    // again, so the other types keep the grant from SetUp.
    HealthStore::shared().setAuthorizationAnswer(healthstore::AuthorizationAnswer::deny);
    authorize({SampleType::bodyMass});
    service.shareNote(n);
    runLoop();
    EXPECT_TRUE(stored(SampleType::bodyMass).empty());
    // A denied type is left out without holding back the rest of the same note.
    EXPECT_EQ(stored(SampleType::cervicalMucusQuality).size(), 1u);
}

// One sample can carry both the mark of a recorded ovulation and the readings of a note. Taking
// away either source must drop only its own keys, and the sample goes only when neither is left.
TEST_F(HealthExportTest, RemovalsKeepTheOtherHalfOfAnOvulationTestSample) {
    // A note removed on a recorded ovulation's day: the mark alone stays.
    Period marked = ovulation(2018, 3, 22);
    MNNote2 n = note(2018, 3, 22, [](MNNote2& n) { n.setTtcOpk(2); });
    service.shareNote(n);
    runLoop();
    ASSERT_TRUE(n.removeAndLogForSync(false));
    service.shareNote(n);
    runLoop();
    auto ovt = stored(SampleType::ovulationTestResult);
    ASSERT_EQ(ovt.size(), 1u);
    // The whole metadata is compared, so a key left over from the note's reading would fail here.
    EXPECT_EQ(ovt[0].metadata, (healthstore::Metadata{{Service::MNMetadataKeyManualOvulation, std::int64_t{1}}}));

    // A recorded ovulation removed from a day whose sample carries readings: the readings stay.
    Period other = ovulation(2018, 3, 24);
    MNNote2 readings = note(2018, 3, 24, [](MNNote2& n) { n.setTtcOvw(6); n.setTtcFm(3); });
    service.shareNote(readings);
    runLoop();
    ASSERT_TRUE(other.remove());
    service.shareManualOvulation(other);
    runLoop();
    std::vector<Sample> day;
    // The sample of 22 March is still in the store, so only those of the 24th are gathered.
    for (const Sample& s : stored(SampleType::ovulationTestResult))
        if (DayKeyFromDate(s.startDate) == Key(2018, 3, 24)) day.push_back(s);
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].metadata, (healthstore::Metadata{{Service::MNMetadataKeyOVWatchValue, std::int64_t{6}},
                                                      {Service::MNMetadataKeyFertilityMonitorValue, std::int64_t{3}}}));
    // Another app's sample that day is never touched.
    HealthStore::shared().addSamples({Sample::categorySample(SampleType::ovulationTestResult, 2, Day(2018, 3, 24), Day(2018, 3, 24))});
    ASSERT_TRUE(readings.removeAndLogForSync(false));
    service.shareNote(readings);
    runLoop();
    day.clear();
    for (const Sample& s : stored(SampleType::ovulationTestResult))
        if (DayKeyFromDate(s.startDate) == Key(2018, 3, 24)) day.push_back(s);
    // The ovulation was removed earlier and now the note is too, so the service's own sample goes.
    // The one left has the same type, value and day and differs in its source.
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].source, HealthStore::kOtherSource);
    (void)marked;
}

// Many notes exported together leave in the store what exporting each alone leaves, whatever
// each note's change: inserted, updated, moved to another day, removed (a recorded ovulation's
// mark staying), with other applications' samples of those days untouched.
TEST_F(HealthExportTest, ManyNotesExportedTogetherLeaveWhatEachAloneLeaves) {
    start(2018, 3, 10);
    ovulation(2018, 3, 24);
    // The index decides each note's signs. Notes 0, 2 and 4 get mucus, 0 and 3 get flow, and 4
    // gets a test value on the day of the recorded ovulation. Note 0 falls inside the period and
    // note 3 outside it, so both bleeding types occur.
    auto fill = [](MNNote2& n, int i) {
        n.setWeight(140.0f + static_cast<float>(i));
        if (i % 2 == 0) n.setCm(3);
        if (i % 3 == 0) n.addFlowNotesSymptomWithValue(1);
        if (i == 4) n.setTtcOpk(2);
        n.setTemperature(36.4f + 0.1f * static_cast<float>(i % 4));
        n.setTemphhmmss(70000);
    };
    // What each step tells: copies of the notes as their saves and removals left them.
    std::vector<MNNote2> inserted, changed;
    const DayKey days[] = {Key(2018, 3, 11), Key(2018, 3, 20), Key(2018, 3, 22), Key(2018, 3, 23), Key(2018, 3, 24)};
    for (int i = 0; i < 5; ++i) {
        const DayKey day = days[i];
        inserted.push_back(note(static_cast<int>(day / 10000), static_cast<int>(day / 100 % 100), static_cast<int>(day % 100),
                                [&](MNNote2& n) { fill(n, i); }));
    }
    {
        // The changes are made on copies, because inserted must keep the notes as first saved:
        // both ways below replay the same two steps.
        MNNote2 updated = inserted[0];
        updated.setWeight(133);
        // Setting mucus to 0 means the update has to delete a sample as well as replace the
        // weight.
        updated.setCm(0);
        ASSERT_TRUE(updated.saveAndLogForSync(true, false));
        MNNote2 moved = inserted[1];
        moved.setYyyymmdd(Key(2018, 3, 27));
        ASSERT_TRUE(moved.saveAndLogForSync(true, false));
        ASSERT_EQ(moved.changeStatus(), 2u);
        // Both notes are removed, but the one of 24 March lies on the recorded ovulation, so its
        // mark has to stay in the store.
        MNNote2 removed = inserted[2], marked = inserted[4];
        ASSERT_TRUE(removed.removeAndLogForSync(false));
        ASSERT_TRUE(marked.removeAndLogForSync(false));
        changed = {updated, moved, removed, marked};
    }
    // Placed on the day of the removed note, which has a mucus sample of the same type. The
    // deletion has to tell the two apart by source.
    const Sample others = Sample::categorySample(SampleType::cervicalMucusQuality, 1, Day(2018, 3, 22), Day(2018, 3, 22));

    // Every sample of the store, as text without the identifier the store gave it.
    auto storeHolds = [this] {
        std::vector<std::string> all;
        for (const Sample& s : HealthStore::shared().samples()) {
            nlohmann::json j = healthstore::sampleToJSON(s);
            j.erase("id");
            all.push_back(j.dump());
        }
        std::sort(all.begin(), all.end());
        return all;
    };
    struct Way {
        const char* name;
        bool together;
    };
    // Indexed by way.together: 0 holds what the single exports left, 1 what the joint ones left.
    std::vector<std::string> left[2];
    for (const Way way : {Way{"each alone", false}, Way{"together", true}}) {
        SCOPED_TRACE(way.name);
        // Only the health store starts over. The model already holds the final state in both
        // rounds, so the two ways work under equal conditions.
        HealthStore::reset();
        authorize(Service::dataTypesToWrite());
        HealthStore::shared().addSamples({others});
        for (const std::vector<MNNote2>* step : {&inserted, &changed}) {
            if (way.together) {
                Service::NotesExport batch;
                for (const MNNote2& n : *step) service.addNoteToExport(batch, n);
                // The batch is moved into the call and must not be used afterwards, so each step
                // builds its own.
                service.shareNotes(std::move(batch));
            } else {
                for (const MNNote2& n : *step) service.shareNote(n);
            }
            // The first step has to be finished before the second, whose updates and removals are
            // meant to find its samples in the store.
            ASSERT_TRUE(waitForOutsideWork());
        }
        left[way.together] = storeHolds();
    }
    EXPECT_EQ(left[1], left[0]);
    // The moved note's samples on its new day, the marked day's mark alone, the other
    // application's sample kept.
    EXPECT_NE(std::find_if(left[0].begin(), left[0].end(), [](const std::string& s) { return s.find("org.example") != std::string::npos; }),
              left[0].end());
    // Two stores that both lost their samples would also be equal, so a minimum count is required.
    EXPECT_GE(left[0].size(), 8u);
}

TEST_F(HealthExportTest, TheDayPredicateCoversAShortDayExactly) {
    // Set before any date is made, as both LocalDate and the predicate depend on the local time
    // zone.
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
    // Clocks in Berlin go forward on this day, which lasts 23 hours. A range of 24 fixed hours
    // would reach 01:00 on the 26th and wrongly take in its midnight, the last case below. The
    // day's own midnight belongs to it, the next one does not.
    const auto day = Service::predicateForDayFromDate(LocalDate(2018, 3, 25));
    struct Case {
        foundation::Date at;
        bool in;
    };
    const Case cases[] = {
        {LocalDate(2018, 3, 24, 23, 59, 59), false},
        {LocalDate(2018, 3, 25), true},
        {LocalDate(2018, 3, 25, 23, 30), true},
        {LocalDate(2018, 3, 26), false},
    };
    for (const auto& c : cases) {
        // Start and end are the same instant, so each case tests a single point in time.
        Sample s = Sample::categorySample(SampleType::sexualActivity, 0, c.at, c.at);
        EXPECT_EQ(day.matches(s), c.in) << c.at.timeIntervalSince1970();
    }
}

// Two exports of one day overlap here. If both looked up the day's samples before either had
// written, each would find only the 149 pounds to replace, and 150 and 151 would both remain.
TEST_F(HealthExportTest, SuccessiveSavesOfOneDayLeaveOneSample) {
    MNNote2 n = note(2018, 3, 20, [](MNNote2& n) { n.setWeight(149); });
    service.shareNote(n);
    runLoop();
    // The first export is complete before answers are held, so the two that follow begin with one
    // sample to replace.
    ASSERT_EQ(stored(SampleType::bodyMass).size(), 1u);

    HealthStore::shared().setHoldsAnswers(true);
    for (float pounds : {150.0f, 151.0f}) {
        n.setWeight(pounds);
        ASSERT_TRUE(n.saveAndLogForSync(true, false));
        service.shareNote(n);
    }
    // Released in arrival order, one at a time.
    for (int guard = 0; guard < 100 && HealthStore::shared().heldAnswerCount() > 0; ++guard) {
        HealthStore::shared().releaseNextAnswer();
        runLoop();
    }
    HealthStore::shared().setHoldsAnswers(false);
    auto weights = stored(SampleType::bodyMass);
    ASSERT_EQ(weights.size(), 1u);
    // The last save wins.
    EXPECT_DOUBLE_EQ(weights[0].quantity->doubleValue(healthstore::Unit::pound), 151);
}

} // namespace
