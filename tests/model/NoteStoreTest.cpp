// Daily notes on a store opened the way the application opens it: template, migration and
// seeded catalogues.

#include <nlohmann/json.hpp>

#include "model/MNNote2.h"
#include "tests/model/StoreFixture.h"

namespace {

class NoteStoreTest : public storetest::StoreTest {};

} // namespace

TEST_F(NoteStoreTest, NoteRoundTripsThroughTheMigratedSchema) {
    openStore();
    ASSERT_TRUE(MNNote2::database());
    MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(testsupport::LocalDate(2018, 4, 2, 9));
    note.addFlowNotesSymptomWithValue(2);
    ASSERT_TRUE(note.hasFlowNotesSymptom());
    std::optional<Mood> mood = Mood::allMoods().front();
    note.addMood(mood);
    note.setWeight(140);
    note.setTemperature(36.6f);
    note.addStepWithType(2, 6500, 2.75f);
    ASSERT_TRUE(note.save());

    std::optional<MNNote2> loaded = MNNote2::todayNote();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->hasSameDataWith(note));
    EXPECT_EQ(loaded->valueOfFlowNotesSymptom(), 2);
    EXPECT_EQ(loaded->totalSteps(), 6500);
    EXPECT_FLOAT_EQ(loaded->totalDistance(), 2.8f);
    EXPECT_EQ(storetest::StoreTest::scalar(*MNNote2::database(), "SELECT pill FROM ptnotes2"), "0");

    // The catalogues are seeded, so the export and statistics see real names.
    EXPECT_EQ(MNNote2::mostUsedSymptomIdsFromYYYYMMDD(20180101, 5).size(), 1u);
    EXPECT_EQ(MNNote2::allDataForTTCJSBetweenYYYYMMDD(20180402, 20180403, {}).size(), 1u);
    ASSERT_TRUE(loaded->remove());
    EXPECT_FALSE(MNNote2::hasData());
}
