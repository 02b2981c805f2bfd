// The count of every note's symptoms kept for the symptoms chart's first choice: taken once the
// store is ready, it answers as a fresh count of the notes does after every kind of write,
// without reading the notes.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/MNNote2.h"
#include "model/SymptomUse.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "tests/model/NoteTestFixture.h"
#include "tests/model/StoreFixture.h"

namespace symptomusetest {

using Ranking = std::vector<std::string>;

// Runs `read` with the notes' symptoms column unreadable (a view in the table's place whose
// symptoms fail when read), so that an answer that reads the notes gets nothing.
Ranking withNotesUnreadable(Database& db, const std::function<Ranking()>& read) {
    EXPECT_TRUE(db.executeUpdate("ALTER TABLE ptnotes2 RENAME TO notes_kept"));
    EXPECT_TRUE(db.executeUpdate("CREATE VIEW ptnotes2 AS SELECT pk, yyyymmdd, json('{' || symptoms) AS symptoms "
                                 "FROM notes_kept"));
    Ranking ranking = read();
    EXPECT_TRUE(db.executeUpdate("DROP VIEW ptnotes2"));
    EXPECT_TRUE(db.executeUpdate("ALTER TABLE notes_kept RENAME TO ptnotes2"));
    return ranking;
}

// A fresh count of the notes as they are.
Ranking freshRanking(const DatabaseHandle& db) {
    MNNote2::useDatabase(db); // drops the kept count
    return MNNote2::mostUsedSymptomIds();
}

class SymptomUseStoreTest : public storetest::StoreTest {};

TEST_F(SymptomUseStoreTest, TheChoiceOnceTheCountWasAskedForReadsNoNote) {
    openStore();
    for (const auto& [day, symptoms] : std::vector<std::pair<DayKey, const char*>>{
             {20180301, "3:1,7:0"}, {20180302, "3:2,2:1"}, {20180303, "9:1,9:1,9:1"}, {20180304, ""}}) {
        ASSERT_TRUE(MNNote2::database()->executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, symptoms) VALUES (?, ?)",
                                                       {day, symptoms}));
    }
    // The store opened again over those notes, as at the program's start, and the count asked
    // for, as the chart screens do; asked again, it goes on.
    MNDataStore::resetForTesting();
    openStore();
    MNNote2::keepSymptomUse();
    MNNote2::keepSymptomUse();
    ASSERT_TRUE(waitForOutsideWork());
    DatabaseHandle db = MNNote2::database();
    EXPECT_EQ(withNotesUnreadable(*db, [] { return MNNote2::mostUsedSymptomIds(); }), (Ranking{"9", "3", "2", "7"}));
}

// The count of a long history takes a slice a turn of the loop, so that a window answers taps
// and draws between two (the charts tab asks for it as it opens), and answers once it is whole.
TEST_F(SymptomUseStoreTest, TheCountOfALongHistoryTakesASliceATurn) {
    openStore();
    {
        Database::Transaction unit(*MNNote2::database());
        for (std::size_t i = 0; i < 3 * SymptomUse::kNotesATurn + 1; ++i)
            ASSERT_TRUE(MNNote2::database()->executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, symptoms) VALUES (?, ?)",
                                                           {static_cast<DayKey>(20180301 + i), i % 2 ? "4:1" : "4:1,6:2"}));
        ASSERT_TRUE(unit.commit());
    }
    MNDataStore::resetForTesting();
    openStore();
    MNNote2::keepSymptomUse();
    int turns = 0;
    while (foundation::OutsideWork::count() > 0 && turns < 100) {
        foundation::RunLoop::main().runUntilIdle();
        ++turns;
    }
    EXPECT_GE(turns, 4) << "the whole count in fewer turns than its slices";
    DatabaseHandle db = MNNote2::database();
    EXPECT_EQ(withNotesUnreadable(*db, [] { return MNNote2::mostUsedSymptomIds(); }), (Ranking{"4", "6"}));
}

class SymptomUseNoteTest : public notetest::NoteTest {};

TEST_F(SymptomUseNoteTest, TheKeptCountAnswersAsAFreshCountAfterEveryKindOfWrite) {
    struct Case {
        const char* what;
        std::function<void(Database&)> write;
        Ranking ranked; // after the write
        bool countedAgain = false; // the write undoes the kept count: the next call reads the notes
    };
    // Before each write: 3 three times, 9 twice, 2 and 7 once.
    const Case cases[] = {
        {"a new note saved",
         [](Database&) {
             MNNote2 note = testsupport::dayNote(20180310, [](MNNote2& n) {
                 n.addSymptom(symptom(7), 1);
                 n.addSymptom(symptom(2), 2);
             });
             ASSERT_TRUE(note.save());
         },
         {"3", "2", "7", "9"}},
        {"a note's symptoms changed",
         [](Database&) {
             MNNote2 note = *MNNote2::noteOnYYYYMMDD(20180302);
             note.removeSymptom(symptom(3));
             note.addSymptom(symptom(7), 2);
             note.addSymptom(symptom(1), 0);
             ASSERT_TRUE(note.save());
         },
         {"3", "7", "9", "1", "2"}},
        {"a note moved to another day",
         [](Database&) {
             MNNote2 note = *MNNote2::noteOnYYYYMMDD(20180301);
             note.setYyyymmdd(20180320);
             ASSERT_TRUE(note.save());
         },
         {"3", "9", "2", "7"}},
        {"a note removed",
         [](Database&) {
             MNNote2 note = *MNNote2::noteOnYYYYMMDD(20180303);
             ASSERT_TRUE(note.remove());
         },
         {"3", "2", "7", "9"}},
        {"all notes removed", [](Database&) { ASSERT_TRUE(MNNote2::removeAll()); }, {}},
        {"a symptom replaced in every note",
         [](Database&) { ASSERT_TRUE(MNNote2::replaceAllNotesWithSymptomID(3, 6)); },
         {"6", "9", "2", "7"}},
        {"rows written by plain SQL, as an import writes them",
         [](Database& db) {
             ASSERT_TRUE(db.executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, symptoms) VALUES (20180330, '6:1,6:2')"));
             ASSERT_TRUE(db.executeUpdate("UPDATE ptnotes2 SET symptoms = '2:1' WHERE yyyymmdd = 20180303"));
             ASSERT_TRUE(db.executeUpdate("UPDATE ptnotes2 SET symptoms = NULL WHERE yyyymmdd = 20180302"));
             ASSERT_TRUE(db.executeUpdate("DELETE FROM ptnotes2 WHERE yyyymmdd = 20180301"));
         },
         {"6", "2", "9"}},
        {"writes of a unit that commits",
         [](Database& db) {
             Database::Transaction unit(db);
             ASSERT_TRUE(db.executeUpdate("UPDATE ptnotes2 SET symptoms = '1:1' WHERE yyyymmdd = 20180301"));
             ASSERT_TRUE(MNNote2::removeAllNotesWithSymptomID(9));
             ASSERT_TRUE(unit.commit());
         },
         {"3", "1", "2"}},
        {"writes of a unit rolled back",
         [](Database& db) {
             Database::Transaction unit(db);
             ASSERT_TRUE(db.executeUpdate("DELETE FROM ptnotes2"));
             // Read inside the unit, the kept count has taken in the deletion.
             EXPECT_EQ(MNNote2::mostUsedSymptomIds(), Ranking{});
             unit.rollback();
         },
         {"3", "9", "2", "7"},
         true},
        // Last: the catalogue is left without the symptom.
        {"a custom symptom deleted from the catalogue and the notes",
         [](Database&) {
             Symptom zest = symptom(9);
             ASSERT_TRUE(MNNote2::removeSymptomFromCatalogueAndNotes(zest));
         },
         {"3", "2", "7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MNNote2::removeAll());
        insertRow(20180301, "3:1,7:0");
        insertRow(20180302, "3:2,2:1");
        insertRow(20180303, "9:1,3:0");
        insertRow(20180304, "9:2");
        MNNote2::keepSymptomUse();
        ASSERT_TRUE(waitForOutsideWork());
        c.write(*db);
        if (c.countedAgain) {
            EXPECT_EQ(MNNote2::mostUsedSymptomIds(), c.ranked) << "read from the notes";
            ASSERT_TRUE(waitForOutsideWork());
        }
        EXPECT_EQ(withNotesUnreadable(*db, [] { return MNNote2::mostUsedSymptomIds(); }), c.ranked) << "kept";
        EXPECT_EQ(freshRanking(db), c.ranked) << "fresh";
    }
}

TEST_F(SymptomUseNoteTest, ACountInSlicesFollowsWritesOnEitherSideOfTheNotesReadSoFar) {
    std::vector<std::int64_t> keys;
    for (DayKey day = 20180301; day <= 20180306; ++day) keys.push_back(insertRow(day, "1:1,2:1"));
    SymptomUse use(db, [] { return true; });
    ASSERT_EQ(use.step(2), SymptomUse::Progress::Counting); // the first two notes read
    // Writes below the notes read, above them and across the line.
    ASSERT_TRUE(db->executeUpdate("UPDATE ptnotes2 SET symptoms = '3:1' WHERE pk = ?", {keys[0]}));
    ASSERT_TRUE(db->executeUpdate("UPDATE ptnotes2 SET symptoms = '4:1,4:1' WHERE pk = ?", {keys[4]}));
    ASSERT_TRUE(db->executeUpdate("DELETE FROM ptnotes2 WHERE pk = ?", {keys[1]}));
    ASSERT_TRUE(db->executeUpdate("DELETE FROM ptnotes2 WHERE pk = ?", {keys[5]}));
    ASSERT_TRUE(db->executeUpdate("UPDATE ptnotes2 SET pk = 100 WHERE pk = ?", {keys[0]}));
    ASSERT_TRUE(db->executeUpdate("UPDATE ptnotes2 SET pk = ? WHERE pk = ?", {keys[1], keys[3]}));
    ASSERT_EQ(use.step(1), SymptomUse::Progress::Counting);
    ASSERT_TRUE(db->executeUpdate("INSERT INTO ptnotes2 (pk, symptoms) VALUES (?, '5:1')", {keys[0]}));
    ASSERT_TRUE(db->executeUpdate("INSERT INTO ptnotes2 (pk, symptoms) VALUES (200, '5:2')"));
    while (use.step(1) == SymptomUse::Progress::Counting) {
    }
    ASSERT_EQ(use.progress(), SymptomUse::Progress::Done);
    ASSERT_TRUE(db->executeUpdate("UPDATE ptnotes2 SET symptoms = '' WHERE pk = 200"));
    ASSERT_TRUE(use.catchUp());

    SymptomUse fresh(db, [] { return true; });
    ASSERT_EQ(fresh.step(1000), SymptomUse::Progress::Done);
    EXPECT_EQ(use.counts(), fresh.counts());
    EXPECT_EQ(fresh.counts(), (SymptomUse::Counts{{1, 2}, {2, 2}, {3, 1}, {4, 2}, {5, 1}}));
}

TEST_F(SymptomUseNoteTest, ACountGivenUpOrUndoneAnswersNothingMore) {
    insertRow(20180301, "1:1");
    bool wanted = true;
    SymptomUse given(db, [&] { return wanted; });
    ASSERT_EQ(given.step(1), SymptomUse::Progress::Counting);
    wanted = false;
    EXPECT_EQ(given.step(1), SymptomUse::Progress::Failed);
    // A newer count owns the log from then on.
    SymptomUse undone(db, [] { return true; });
    ASSERT_EQ(undone.step(10), SymptomUse::Progress::Done);
    {
        Database::Transaction unit(*db);
        ASSERT_TRUE(db->executeUpdate("DELETE FROM ptnotes2"));
    } // rolled back
    EXPECT_FALSE(undone.catchUp());
    EXPECT_EQ(undone.progress(), SymptomUse::Progress::Failed);
}

} // namespace symptomusetest
