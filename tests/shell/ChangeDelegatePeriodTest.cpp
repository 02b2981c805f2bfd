/*
 * Checks what changes to period events tell the services and observers. A save or removal first
 * calls partner copy, updater, health export and watch, in that order and inside the call; the
 * notifications follow on the main loop, as current, next, cycle and manual ovulation. Each test
 * expects only those steps its change should cause, starting from two stored starts and an empty
 * log. The last two tests use an observer and the real partner service instead of the log.
 */
#include <memory>

#include "model/DBInfo.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/Symptom.h"
#include "shell/MNDBInfoChangeDelegate.h"
#include "shell/MNNoteChangeDelegate.h"
#include "shell/MNPeriodChangeDelegate.h"
#include "shell/MNSymptomMoodPillChangeDelegate.h"
#include "tests/shell/ChangeDelegateFixture.h"

namespace delegatetest {
namespace {

// These match the fixture's entries for notifications without data.
const std::string kCurrent = std::string("post ") + MNCurrentCycleChangedNotification;
const std::string kNext = std::string("post ") + MNNextCycleChangedNotification;
const std::string kCycle = std::string("post ") + MNCycleChangedNotification;
const std::string kManual = std::string("post ") + MNManualOvulationChangedNotification;

// Gives each test an older start in February and the newest one in March, so an edit can touch the
// current cycle or leave it alone.
class PeriodDelegateTest : public ChangeDelegateTest {
protected:
    void SetUp() override {
        ChangeDelegateTest::SetUp();
        february = stored(Period::PeriodStart, Key(2018, 2, 1));
        march = stored(Period::PeriodStart, Key(2018, 3, 1));
    }
    Period february, march;
};

TEST_F(PeriodDelegateTest, StoreInstallsTheRealDelegatesAndMigrationRemovesThem) {
    // The cast gives null for a delegate of another class as well as for a missing one.
    EXPECT_TRUE(std::dynamic_pointer_cast<MNPeriodChangeDelegate>(Period::delegate()));
    EXPECT_TRUE(std::dynamic_pointer_cast<MNNoteChangeDelegate>(MNNote2::delegate()));
    EXPECT_TRUE(std::dynamic_pointer_cast<MNDBInfoChangeDelegate>(DBInfo::delegate()));
    auto symptom = std::dynamic_pointer_cast<MNSymptomMoodPillChangeDelegate>(Symptom::delegate());
    auto mood = std::dynamic_pointer_cast<MNSymptomMoodPillChangeDelegate>(Mood::delegate());
    auto pill = std::dynamic_pointer_cast<MNSymptomMoodPillChangeDelegate>(MNPill::delegate());
    ASSERT_TRUE(symptom && mood && pill);
    // The three catalogue classes share one delegate type but not one object.
    EXPECT_NE(symptom, mood);
    EXPECT_NE(mood, pill);

    // A migration (also the one a restore runs) reaches no delegate.
    ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
    EXPECT_FALSE(Period::delegate());
    stored(Period::PeriodStart, Key(2018, 3, 30));
    EXPECT_TRUE(afterLoop().empty());
}

TEST_F(PeriodDelegateTest, NewStartReachesTheServicesInOrderThenPostsCurrentNextAndCycle) {
    // No type is set: a new event counts as a start, as the 0 in the expected entries shows.
    Period start;
    start.setYyyymmdd(Key(2018, 3, 30));
    ASSERT_TRUE(start.save());
    // The services are called inside the save; the notifications wait for the main loop.
    EXPECT_EQ(log, (Log{"share", "ttc period 0 20180330", "health period 0 20180330", "watch"}));
    EXPECT_EQ(afterLoop(), (Log{"share", "ttc period 0 20180330", "health period 0 20180330", "watch", kCurrent,
                                kNext, kCycle}));
}

TEST_F(PeriodDelegateTest, EditedOlderStartThatMovesNoPredictionPostsOnlyCycleChanged) {
    // March stays the newest start, and predictions use the default cycle only, so moving 1
    // February to 3 February changes neither the current cycle nor the next one.
    february.setYyyymmdd(Key(2018, 2, 3));
    ASSERT_TRUE(february.save());
    EXPECT_EQ(afterLoop(), (Log{"share", "ttc period 0 20180203", "health period 0 20180203", "watch", kCycle}));
}

TEST_F(PeriodDelegateTest, RemovedNewestStartMovesCurrentAndNext) {
    // February becomes the newest start, so the current cycle and the prediction made from it both
    // move.
    ASSERT_TRUE(march.remove());
    EXPECT_EQ(afterLoop(), (Log{"share", "ttc period 0 20180301", "health period 0 20180301", "watch", kCurrent,
                                kNext, kCycle}));
}

TEST_F(PeriodDelegateTest, MissingPredictionAlwaysCountsAsANextCycleChange) {
    ASSERT_TRUE(february.remove());
    ASSERT_TRUE(march.remove());
    runLoop();
    log.clear();
    // No start, so no prediction before or after: still a change of the next cycle.
    Period end;
    end.setType(Period::PeriodEnd);
    end.setYyyymmdd(Key(2018, 3, 5));
    ASSERT_TRUE(end.save());
    // There is no health entry because no start is left for this end to belong to, and no current
    // cycle change because there was none before or after.
    EXPECT_EQ(afterLoop(), (Log{"share", "ttc period 1 20180305", "watch", kNext, kCycle}));
}

TEST_F(PeriodDelegateTest, EndIsExportedWithTheStartItBelongsTo) {
    Period end;
    end.setType(Period::PeriodEnd);
    end.setYyyymmdd(Key(2018, 3, 5));
    ASSERT_TRUE(end.save());
    // The end of 5 March is exported as its start, type 0 on 1 March, while the updater gets the
    // end itself. The newest start has not moved, so only the cycle notification is posted.
    EXPECT_EQ(afterLoop(), (Log{"share", "ttc period 1 20180305", "health period 0 20180301", "watch", kCycle}));

    // An end before every start has no cycle to export.
    log.clear();
    Period early;
    early.setType(Period::PeriodEnd);
    early.setYyyymmdd(Key(2018, 1, 5));
    ASSERT_TRUE(early.save());
    EXPECT_EQ(afterLoop(), (Log{"share", "ttc period 1 20180105", "watch", kCycle}));
}

TEST_F(PeriodDelegateTest, RecordedOvulationPostsManualOvulationAfterCycleAndIsNotExported) {
    Period ovulation;
    ovulation.setType(Period::Ovulation);
    ovulation.setYyyymmdd(Key(2018, 3, 15));
    ASSERT_TRUE(ovulation.save());
    // Type 4 goes to the updater and the watch but not to the health export. The manual ovulation
    // notification comes last, and the removal below gives the same list.
    EXPECT_EQ(afterLoop(), (Log{"share", "ttc period 4 20180315", "watch", kCycle, kManual}));

    log.clear();
    ASSERT_TRUE(ovulation.remove());
    EXPECT_EQ(afterLoop(), (Log{"share", "ttc period 4 20180315", "watch", kCycle, kManual}));
}

TEST_F(PeriodDelegateTest, PregnancyEventGoesThroughTheCycleStepsAndTheWatchOnly) {
    Period pregnancy;
    pregnancy.setType(Period::Pregnancy);
    pregnancy.setYyyymmdd(Key(2018, 3, 20));
    ASSERT_TRUE(pregnancy.save());
    Log seen = afterLoop();
    // Stops the test before the first entries are indexed in a log that is too short. Four is the
    // least there can be: the three service calls and the cycle notification.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ((Log{seen[0], seen[1], seen[2]}), (Log{"share", "ttc period 3 20180320", "watch"}));
    EXPECT_EQ(seen.back(), kCycle);
    // A search from position 0 backwards finds the word only at the very start of an entry, so
    // this checks the prefix.
    for (const auto& entry : seen) EXPECT_EQ(entry.rfind("health", 0), std::string::npos) << entry;
}

// The same start as in the ordered test above, with the updater's entry gone and the others in
// unchanged order.
TEST_F(PeriodDelegateTest, WithoutTTCModeTheUpdaterStepIsSkippedAndTheRestRuns) {
    setTTCMode(false);
    Period start;
    start.setYyyymmdd(Key(2018, 3, 30));
    ASSERT_TRUE(start.save());
    EXPECT_EQ(afterLoop(), (Log{"share", "health period 0 20180330", "watch", kCurrent, kNext, kCycle}));
}

TEST_F(PeriodDelegateTest, FailedSaveTellsNobody) {
    // Without its table the save must fail, and neither a service nor an observer may hear of a
    // change that was not stored.
    ASSERT_TRUE(Period::database()->executeUpdate("DROP TABLE periods"));
    Period start;
    start.setYyyymmdd(Key(2018, 3, 30));
    EXPECT_FALSE(start.save());
    EXPECT_TRUE(afterLoop().empty());
}

// The two starts of SetUp are really deleted here, yet no entry appears: clearing a whole class
// goes past the delegates.
TEST_F(PeriodDelegateTest, RemovingAllRowsOfAClassReachesNothing) {
    ASSERT_TRUE(Period::removeAll());
    ASSERT_TRUE(MNNote2::removeAll());
    ASSERT_TRUE(DBInfo::removeAll());
    EXPECT_TRUE(afterLoop().empty());
}

// Both starts are saved before the loop runs once, so the observer must find 30 March as the
// current start and not 25 March, the state after the first save.
TEST_F(PeriodDelegateTest, NotificationsSeeTheDataAfterEveryChangeOfTheSamePass) {
    DayKey seenCurrent = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCurrentCycleChangedNotification, [&](const foundation::Notification&) {
            auto current = Period::currentPeriod();
            seenCurrent = current ? current->yyyymmdd() : 0;
        });
    Period first;
    first.setYyyymmdd(Key(2018, 3, 25));
    ASSERT_TRUE(first.save());
    Period second;
    second.setYyyymmdd(Key(2018, 3, 30));
    ASSERT_TRUE(second.save());
    runLoop();
    EXPECT_EQ(seenCurrent, Key(2018, 3, 30));
}

// With the real partner service, a change counts for the partner copy only while the data is
// shared.
TEST_F(PeriodDelegateTest, SharedDataCountsEveryChangeForThePartnerCopy) {
    MNDataShareService::setSharedServiceForTesting(nullptr);
    auto& defaults = foundation::UserDefaults::standard();
    // The count is compared with this starting value, so the test does not depend on what it was
    // before.
    const long before = defaults.integerForKey(uploadDataRequestCountKey);
    stored(Period::PeriodStart, Key(2018, 3, 30));
    EXPECT_EQ(defaults.integerForKey(uploadDataRequestCountKey), before);

    MNApplicationConfiguration::setMode(MNApplicationModeSharing);
    stored(Period::PeriodEnd, Key(2018, 4, 1));
    EXPECT_TRUE(DBInfo::setStepsGoal(9000));
    runLoop();
    // The period end and the steps goal count once each; the start saved before sharing was
    // switched on is not made up for.
    EXPECT_EQ(defaults.integerForKey(uploadDataRequestCountKey), before + 2);
}

} // namespace
} // namespace delegatetest
