// The day-note editor's parts that need no screen: the tab header's touch areas and the write of
// an edited copy of a day's note over what other writers stored meanwhile.

#include <gtest/gtest.h>

#include "calendar/TopTabHeaderView.h"
#include "model/MNNote2.h"
#include "tests/calendar/CalendarTestFixture.h"

namespace {

using calendartest::CalendarTest;
using calendartest::Key;

TEST(TopTabHeaderTest, TouchAreasShareTheFullWidth) {
    TopTabHeaderView header({0, 0, 320, 35});
    header.setTitles({"Notes", "Lifestyle", "Symptoms", "Moods"});
    EXPECT_EQ(header.indexAt(0), 0);
    EXPECT_EQ(header.indexAt(79.9), 0);
    EXPECT_EQ(header.indexAt(80), 1);
    EXPECT_EQ(header.indexAt(319), 3);
    EXPECT_EQ(header.indexAt(320), -1);
    header.redraw();
    EXPECT_EQ(header.labels().size(), 4u);

    TopTabHeaderView empty({0, 0, 320, 35});
    EXPECT_EQ(empty.indexAt(10), -1);
    empty.redraw();
    EXPECT_TRUE(empty.labels().empty());
}

class NoteMergeTest : public CalendarTest {
protected:
    static MNNote2 newNote(DayKey key) {
        MNNote2 note;
        note.setYyyymmdd(key);
        return note;
    }
    static int rowsFor(DayKey key) {
        ResultSet rs = MNNote2::database()->executeQuery("SELECT COUNT(*) AS n FROM ptnotes2 WHERE yyyymmdd=?", {key});
        return rs.next() ? rs.intForColumn("n") : -1;
    }
};

TEST_F(NoteMergeTest, ANoteStoredMeanwhileKeepsItsValues) {
    const DayKey day = Key(2018, 4, 2);
    // The editor opens a day without a note; another writer then stores a temperature.
    MNNote2 loaded = newNote(day);
    MNNote2 other = newNote(day);
    other.setTemperature(36.6f);
    ASSERT_TRUE(other.save());

    MNNote2 edited = loaded;
    edited.setRemark(std::string("Cramps"));
    ASSERT_TRUE(MNNote2::saveChanges(loaded, edited));
    EXPECT_EQ(rowsFor(day), 1);
    auto stored = MNNote2::noteOnYYYYMMDD(day);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->remark().value_or(""), "Cramps");
    EXPECT_NEAR(stored->temperature(), 36.6, 0.001);
}

TEST_F(NoteMergeTest, OnlyTheEditedFieldsAreWritten) {
    const DayKey day = Key(2018, 4, 3);
    MNNote2 first = newNote(day);
    first.setWeight(130);
    first.setRemark(std::string("old"));
    ASSERT_TRUE(first.save());
    MNNote2 loaded = *MNNote2::noteOnYYYYMMDD(day);

    // The weight changes elsewhere while the remark and intimacy are edited.
    MNNote2 other = *MNNote2::noteOnYYYYMMDD(day);
    other.setWeight(128);
    ASSERT_TRUE(other.save());

    MNNote2 edited = loaded;
    edited.setRemark(std::string("new"));
    edited.setIntimate(true);
    edited.setIntimatePosition(2);
    ASSERT_TRUE(MNNote2::saveChanges(loaded, edited));
    auto stored = *MNNote2::noteOnYYYYMMDD(day);
    EXPECT_EQ(stored.remark().value_or(""), "new");
    EXPECT_NEAR(stored.weight(), 128, 0.001);
    EXPECT_TRUE(stored.intimate());
    EXPECT_EQ(stored.intimatePosition(), 2);
    EXPECT_EQ(rowsFor(day), 1);
}

TEST_F(NoteMergeTest, AnUnchangedEmptyNoteLeavesNoRowAndABackWriteRestores) {
    const DayKey day = Key(2018, 4, 4);
    MNNote2 loaded = newNote(day);
    ASSERT_TRUE(MNNote2::saveChanges(loaded, loaded));
    EXPECT_EQ(rowsFor(day), 0);

    // Written, then put back as opened (what Cancel does after a background write).
    MNNote2 edited = loaded;
    edited.setRemark(std::string("kept for now"));
    ASSERT_TRUE(MNNote2::saveChanges(loaded, edited));
    EXPECT_EQ(rowsFor(day), 1);
    ASSERT_TRUE(MNNote2::saveChanges(edited, loaded));
    EXPECT_EQ(rowsFor(day), 0);
}

} // namespace
