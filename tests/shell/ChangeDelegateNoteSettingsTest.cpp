/*
 * Checks what a save or removal of a day note, a catalogue entry or a settings row leaves in the
 * fixture's log. Most tests follow one pattern: change a row, run the main loop, compare the full
 * list, then clear the log for the next step. Where the log is read before the loop runs, the test
 * separates what happens inside the save from what is put off. The order is part of the
 * expectation except in the catalogue deletion test, which sorts both lists.
 */
#include <algorithm>
#include <set>

#include "model/DBInfo.h"
#include "model/MNOvulation.h"
#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/Symptom.h"
#include "model/TTCMethods.h"
#include "shell/MNDBInfoChangeDelegate.h"
#include "tests/shell/ChangeDelegateFixture.h"
#include "tests/support/DayNotes.h"

namespace delegatetest {
namespace {

// Builds the entry the fixture logs for a notification without data; tests of one with data append
// a space and the JSON.
std::string Post(const char* name) { return std::string("post ") + name; }

// ---- Day notes and catalogues -----------------------------------------------------------------

TEST_F(ChangeDelegateTest, NoteChangeReachesPartnerCopyUpdaterAndExportInOrder) {
    MNNote2 note = testsupport::dayNote(Key(2018, 4, 2), [](MNNote2& n) { n.setCm(3); });
    ASSERT_TRUE(note.save());
    EXPECT_EQ(afterLoop(), (Log{"share", "ttc note 20180402", "health note 20180402"}));

    // A removal is told exactly like a save, with the day of the note that is gone.
    log.clear();
    ASSERT_TRUE(note.remove());
    EXPECT_EQ(afterLoop(), (Log{"share", "ttc note 20180402", "health note 20180402"}));

    // Imported notes are written past the delegate.
    log.clear();
    MNNote2 imported;
    imported.setYyyymmdd(Key(2018, 4, 1));
    imported.setCm(2);
    ASSERT_TRUE(imported.saveAndLogForSync(false, false));
    EXPECT_TRUE(afterLoop().empty());

    setTTCMode(false);
    log.clear();
    // The row was removed above, so the object is marked as new before it is saved again. With no
    // updater, only the "ttc note" entry drops out.
    note.setAsNew();
    ASSERT_TRUE(note.save());
    EXPECT_EQ(afterLoop(), (Log{"share", "health note 20180402"}));
}

// Three saves and one removal give four marks, and nothing for the updater, the health export or
// the watch.
TEST_F(ChangeDelegateTest, CatalogueChangesOnlyMarkThePartnerCopy) {
    Symptom symptom;
    symptom.setName("Itch");
    symptom.setCustom(true);
    ASSERT_TRUE(symptom.save());
    Mood mood;
    mood.setName("Bold");
    mood.setCustom(true);
    ASSERT_TRUE(mood.save());
    MNPill pill;
    pill.setName("Iron");
    ASSERT_TRUE(pill.save());
    ASSERT_TRUE(pill.remove());
    EXPECT_EQ(afterLoop(), (Log{"share", "share", "share", "share"}));
}

// Deleting a catalogue entry tells each service once of every note it rewrote (and of the removal
// of a note left empty), and of the entry, on either road: at once, or with the store's work on a
// worker. The computations the notes ask for are kept in the store with them, in the same unit.
TEST_F(ChangeDelegateTest, ACatalogueDeletionTellsEveryRewrittenNoteOnEitherRoad) {
    // Stored once for both passes, which clear only the notes and the asked cycles.
    const DayKey firstStart = Key(2018, 3, 1), secondStart = Key(2018, 3, 29);
    stored(Period::PeriodStart, firstStart);
    stored(Period::PeriodStart, secondStart);
    struct Road {
        const char* name;
        bool inBackground;
    };
    for (const Road road : {Road{"at once", false}, Road{"on a worker", true}}) {
        SCOPED_TRACE(road.name);
        Database& db = *MNNote2::database();
        ASSERT_TRUE(db.executeUpdate("DELETE FROM ptnotes2"));
        // The table may not exist yet on the first pass, and a DELETE on a missing table would
        // fail.
        if (db.tableExists("ovulations_asked")) {
            ASSERT_TRUE(db.executeUpdate("DELETE FROM ovulations_asked"));
        }
        Symptom symptom;
        symptom.setName("Itch");
        symptom.setCustom(true);
        ASSERT_TRUE(symptom.save());
        Symptom::preload();
        // With primary key 7 this is "7:1", written straight into the notes' symptoms column.
        const std::string held = std::to_string(symptom.primaryKey()) + ":1";
        // Before any start, in the first cycle, in the second; the last holds nothing else.
        for (const auto& [day, remark] : {std::pair{Key(2018, 2, 20), "x"}, {Key(2018, 3, 10), "x"}, {Key(2018, 4, 1), ""}})
            ASSERT_TRUE(db.executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, remark, symptoms, moods, pills, other_data) "
                                         "VALUES (?, ?, ?, '', '', '')",
                                         {day, remark, held}));
        // Takes the mark of the symptom's own save out of the log, so that only the deletion is
        // counted.
        runLoop();
        log.clear();
        if (road.inBackground) {
            // Empty until the callback runs, so the check below fails both when it was never
            // called and when it reported failure.
            std::optional<bool> outcome;
            MNNote2::removeFromCatalogueAndNotesInBackground(symptom, [&](bool stored) { outcome = stored; });
            ASSERT_TRUE(waitForOutsideWork());
            ASSERT_EQ(outcome, true);
        } else {
            ASSERT_TRUE(MNNote2::removeSymptomFromCatalogueAndNotes(symptom));
        }
        Log told = afterLoop();
        // Sorted so that the roads may tell the services in different orders. Repeated entries
        // still count: both "share" entries must be there.
        std::sort(told.begin(), told.end());
        // 10 March belongs to the start of 1 March and 1 April to that of 29 March, so both cycles
        // are named once in a single call. 20 February lies before any start and adds no cycle,
        // yet it is exported. 1 April appears twice because its note is saved and then removed as
        // empty.
        Log expected{"share",  // the entry
                     "share", "ttc notes " + std::to_string(firstStart) + " " + std::to_string(secondStart),
                     // the last note saved, then removed
                     "health notes 20180220 20180310 20180401 20180401"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(told, expected);
        // The cycles named to the updater must also be recorded in the store, on both roads.
        EXPECT_EQ(MNOvulation::askedCycles(), (std::set<std::int64_t>{firstStart, secondStart}));
        EXPECT_FALSE(Symptom::symptomWithId(symptom.primaryKey()));
    }
}

// ---- Settings rows ------------------------------------------------------------------------------

TEST_F(ChangeDelegateTest, SettingsRowsNotifyAndRecomputeOnTheMainLoop) {
    struct Case {
        const char* key;
        Log afterLoop; // what follows the immediate "share"
    };
    // Only the two default cycle keys also update the watch. A key with an empty list must leave
    // nothing beyond the mark, even after the loop.
    const Case cases[] = {
        {DefaultCycleKey, {Post(MNDefaultCycleSettingChangedNotification), "ttc all", "watch"}},
        {AlwaysDefaultCycleKey, {Post(MNDefaultCycleSettingChangedNotification), "ttc all", "watch"}},
        {DefaultOvulationKey, {Post(MNDefaultOvulationSettingChangedNotification), "ttc all"}},
        {TTCPredictUsingLutealKey, {Post(MNNextCycleChangedNotification), "ttc all"}},
        {CompanionTTCPredictUsingLutealKey, {Post(MNNextCycleChangedNotification), "ttc all"}},
        // The cycle-length range and the period length reach the predictions at their next call.
        {DefaultMinCycleKey, {}},
        {DefaultMaxCycleKey, {}},
        {HasNoneDefaultMaxCycleKey, {}},
        {PeriodDaysKey, {}},
        {StepsGoalKey, {}},
        // Ends in "TTCMethodKey" but names no method.
        {"UnknownTTCMethodKey", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        log.clear();
        EXPECT_TRUE(DBInfo::setInteger(1, c.key));
        // Read before the loop runs, which shows that the notifications, the recomputation and the
        // watch update are all put off.
        EXPECT_EQ(log, (Log{"share"})) << "only the partner mark happens inside the save";
        Log expected{"share"};
        expected.insert(expected.end(), c.afterLoop.begin(), c.afterLoop.end());
        EXPECT_EQ(afterLoop(), expected);
    }
}

// Without an updater only "ttc all" is missing; the notification and the watch update do not
// depend on it.
TEST_F(ChangeDelegateTest, DefaultCycleSettingWithoutTTCModeStillNotifiesAndPushesTheCountdown) {
    setTTCMode(false);
    EXPECT_TRUE(DBInfo::setDefaultCycleLength(30));
    EXPECT_EQ(afterLoop(), (Log{"share", Post(MNDefaultCycleSettingChangedNotification), "watch"}));
}

TEST_F(ChangeDelegateTest, TTCMethodSwitchPostsItsIdAndState) {
    const TTCMethod* opk = TTCMethods::defaultMethods().methodFor("opk");
    ASSERT_NE(opk, nullptr);
    // The saved row is kept for its primary key, which the switch to "off" below needs.
    DBInfo row = DBInfo::setBool(1, opk->key).value();
    EXPECT_EQ(afterLoop(), (Log{"share", Post(MNTTCMethodStateChangedNotification) + R"( {"id":"opk","on":true})"}));

    log.clear();
    DBInfo off(opk->key, "0");
    // With the key of the stored row, this save changes that row instead of adding a second one
    // for the same method.
    off.setPrimaryKey(row.primaryKey());
    ASSERT_TRUE(off.save());
    EXPECT_EQ(afterLoop(), (Log{"share", Post(MNTTCMethodStateChangedNotification) + R"( {"id":"opk","on":false})"}));

    // Removing the row switches the method off and recomputes every cycle at once.
    log.clear();
    ASSERT_TRUE(off.remove());
    // Here the recomputation is already in the log before the loop runs, unlike after a saved
    // setting, where it waits. Only the notification is still to come.
    EXPECT_EQ(log, (Log{"share", "ttc all"}));
    EXPECT_EQ(afterLoop(),
              (Log{"share", "ttc all", Post(MNTTCMethodStateChangedNotification) + R"( {"id":"opk","on":false})"}));
}

// Saving a steps goal recomputes nothing, as the table of cases above shows, but removing its row
// does.
TEST_F(ChangeDelegateTest, RemovingAnySettingsRowRecomputesEveryCycle) {
    EXPECT_TRUE(DBInfo::setStepsGoal(7000));
    DBInfo row = *DBInfo::infoForKey(StepsGoalKey);
    log.clear();
    ASSERT_TRUE(row.remove());
    EXPECT_EQ(afterLoop(), (Log{"share", "ttc all"}));

    setTTCMode(false);
    log.clear();
    DBInfo other = DBInfo::setInteger(5, DefaultMinCycleKey).value();
    // Forgets the mark of the save, so the single "share" below is that of the removal.
    log.clear();
    ASSERT_TRUE(other.remove());
    EXPECT_EQ(afterLoop(), (Log{"share"}));
}

// The updater is looked up when the loop runs, not when the setting is saved, so switching it off
// in between drops the recomputation while the rest still arrives.
TEST_F(ChangeDelegateTest, UpdaterSwitchedOffBeforeTheLoopRunsIsNotCalled) {
    EXPECT_TRUE(DBInfo::setDefaultCycleLength(31));
    setTTCMode(false);
    EXPECT_EQ(afterLoop(), (Log{"share", Post(MNDefaultCycleSettingChangedNotification), "watch"}));
}

} // namespace
} // namespace delegatetest
