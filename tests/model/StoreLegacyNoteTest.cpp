/*
 * Checks that a note of the old form, one row in ptnotes with its remarks, weights and symptoms in
 * tables of their own, is saved, reloaded and removed as one thing. The fixture prepares a
 * version-one file and opens it without migrating, so the old tables are used as they are. The
 * tests build notes in memory, save them, and compare what a lookup by day or a row count then
 * finds.
 */
#include "model/LegacyNoteItems.h"
#include "model/MNNote.h"
#include "tests/model/StoreFixture.h"

namespace storetest {
namespace {

using testsupport::LocalDate;

class LegacyNoteTest : public StoreTest {
protected:
    void SetUp() override {
        DatabaseHandle db = versionOneFile();
        // Step 1 of the migration would add this column, but these tests never run the ladder, so
        // it is added by hand.
        EXPECT_TRUE(db->executeUpdate("ALTER TABLE ptnotes ADD 'yyyymmdd' INTEGER DEFAULT 0"));
        // The tests dereference the result of symptomWithId(4), so this row has to exist before
        // the first note is built.
        EXPECT_TRUE(db->executeUpdate("INSERT INTO symptoms (pk, name, image_name, hidden, value_map) values (4, 'Acne', 'a', 0, 'x,y,z')"));
        db.reset();
        ASSERT_TRUE(store().useAccount(0, false));
    }
};

TEST_F(LegacyNoteTest, SaveWritesItemsAndReloadsThem) {
    MNNote note;
    note.setYyyymmdd(20110704);
    note.setDate(LocalDate(2011, 7, 4, 12));
    Remark remark;
    remark.setDescription("picnic");
    note.setRemarks({remark});
    Weight weight;
    weight.setValue(141.2);
    note.setWeights({weight});
    note.setSymptoms({{*Symptom::symptomWithId(4), 1}});
    ASSERT_TRUE(note.save());
    ASSERT_NE(note.primaryKey(), -1);
    EXPECT_NE(note.remarks()[0].primaryKey(), -1);

    auto loaded = MNNote::noteOnMonth(7, 4, 2011);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->remarks()[0].description(), "picnic");
    EXPECT_DOUBLE_EQ(loaded->weights()[0].value(), 141.2);
    ASSERT_EQ(loaded->symptoms().size(), 1u);
    EXPECT_EQ(loaded->symptoms()[0].valueKey, 1);
    EXPECT_TRUE(loaded->temperatures().empty());
    EXPECT_EQ(Weight::allWeights().size(), 1u);

    // Saving again replaces the item rows instead of adding to them.
    ASSERT_TRUE(loaded->save());
    // The first save wrote one symptom item and the second wrote it again; 2 here would mean the
    // old row was left behind.
    EXPECT_EQ(scalar(*store().currentDB(), "SELECT count(*) FROM symptom_items"), "1");

    ASSERT_TRUE(loaded->remove());
    EXPECT_FALSE(MNNote::noteOnMonth(7, 4, 2011));
    EXPECT_EQ(scalar(*store().currentDB(), "SELECT count(*) FROM remarks"), "1"); // value rows stay
}

TEST_F(LegacyNoteTest, AWriteTheStoreRefusesLeavesTheStoredNoteWhole) {
    // A note is its row and its item rows: a refused one among them fails the save or the
    // removal, and the note reads back as it was, with every item.
    const struct {
        const char* name;
        const char* trigger;
        bool removing;
    } cases[] = {
        {"a symptom item", "BEFORE INSERT ON symptom_items", false},
        {"a weight value", "BEFORE INSERT ON weights", false},
        {"the note's row", "BEFORE UPDATE ON ptnotes", false},
        {"a removed weight item", "BEFORE DELETE ON weight_items", true},
    };
    Database& db = *store().currentDB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MNNote note;
        note.setYyyymmdd(20110704);
        note.setDate(LocalDate(2011, 7, 4, 12));
        Remark remark;
        remark.setDescription("picnic");
        note.setRemarks({remark});
        Weight weight;
        weight.setValue(141.2);
        note.setWeights({weight});
        note.setSymptoms({{*Symptom::symptomWithId(4), 1}});
        ASSERT_TRUE(note.save());
        const std::int64_t key = note.primaryKey();

        // The trigger comes after the first save, so that one succeeds and only the second save or
        // the removal is refused. ABORT undoes just the refused statement; the writes before it
        // have to be undone by the save or the removal itself.
        ASSERT_TRUE(db.executeUpdate(std::string("CREATE TRIGGER refuse ") + c.trigger +
                                     " BEGIN SELECT RAISE(ABORT, 'full'); END"));
        if (c.removing) {
            EXPECT_FALSE(note.remove());
        } else {
            // Both new values differ from the stored ones, so a half-finished save would show as
            // 150 or 2 below instead of 141.2 and 1.
            Weight heavier;
            heavier.setValue(150);
            note.setWeights({heavier});
            note.setSymptoms({{*Symptom::symptomWithId(4), 2}});
            EXPECT_FALSE(note.save());
            EXPECT_EQ(note.primaryKey(), key);
        }
        ASSERT_TRUE(db.executeUpdate("DROP TRIGGER refuse"));

        auto loaded = MNNote::noteOnMonth(7, 4, 2011);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->primaryKey(), key);
        ASSERT_EQ(loaded->remarks().size(), 1u);
        EXPECT_EQ(loaded->remarks()[0].description(), "picnic");
        ASSERT_EQ(loaded->weights().size(), 1u);
        EXPECT_DOUBLE_EQ(loaded->weights()[0].value(), 141.2);
        ASSERT_EQ(loaded->symptoms().size(), 1u);
        EXPECT_EQ(loaded->symptoms()[0].valueKey, 1);
        // Clears the day for the next case, which saves a new note under the same day key.
        ASSERT_TRUE(loaded->remove());
    }
}

TEST_F(LegacyNoteTest, NoteWithoutItemsOrIntimacyIsDeletedByItsOwnSave) {
    MNNote empty;
    empty.setYyyymmdd(20110705);
    // The save reports success although no row remains: having nothing to store is not an error.
    ASSERT_TRUE(empty.save());
    EXPECT_FALSE(MNNote::noteOnMonth(7, 5, 2011));

    MNNote intimate;
    intimate.setYyyymmdd(20110706);
    // The flag alone counts as content, so this note stays without a single item.
    intimate.setIntimate(true);
    ASSERT_TRUE(intimate.save());
    EXPECT_TRUE(MNNote::noteOnMonth(7, 6, 2011));
}

TEST_F(LegacyNoteTest, DateIsTheDateOfItsDayKey) {
    MNNote note;
    note.setYyyymmdd(20120301);
    // The date set here has no effect: the getter answers with the start of the day named by the
    // key.
    note.setDate(foundation::Date(12345));
    EXPECT_EQ(note.date(), LocalDate(2012, 3, 1));
    testsupport::ScopedTimeZone saoPaulo("America/Sao_Paulo");
    note.setYyyymmdd(20181104); // midnight skipped there: 01:00, as for every record
    EXPECT_EQ(note.date(), LocalDate(2018, 11, 4, 1));
    // There is no 30 February, so the key gives no date at all rather than rolling over into
    // March.
    note.setYyyymmdd(20180230);
    EXPECT_FALSE(note.date());
}

} // namespace
} // namespace storetest
