// The day-note editor's parts that need no screen: the tab header's touch areas and the write of
// an edited copy of a day's note over what other writers stored meanwhile.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calendar/TopTabHeaderView.h"
#include "model/MNNote2.h"
#include "tests/calendar/CalendarTestFixture.h"

namespace {

using calendartest::CalendarTest;
using calendartest::Key;

// Checks the tab header's division into touch areas, then how MNNote2::saveChanges brings an
// edited note together with the stored one. The merge tests keep two copies, the note as opened
// and the note as edited; the difference between them is what gets written. A second writer saves
// in between, and its values must survive where the editor changed nothing. Lists are compared
// entry by entry with their counts, so equal entries do not collapse into one.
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
    // A note in memory with only its day set; no row exists until it is saved.
    static MNNote2 newNote(DayKey key) {
        MNNote2 note;
        note.setYyyymmdd(key);
        return note;
    }
    // Gives -1 when the query yields no row, so a failed query is not mistaken for a day without
    // notes.
    static int rowsFor(DayKey key) {
        ResultSet rs = MNNote2::database()->executeQuery("SELECT COUNT(*) AS n FROM ptnotes2 WHERE yyyymmdd=?", {key});
        return rs.next() ? rs.intForColumn("n") : -1;
    }
};

TEST_F(NoteMergeTest, ANoteStoredMeanwhileKeepsItsValues) {
    const DayKey day = Key(2018, 4, 2);
    // The editor opens a day without a note; another writer then stores a temperature.
    MNNote2 loaded = newNote(day);
    // Starts from an empty note of its own, so the later merge must find this row by its day; the
    // editor's copy has never seen it.
    MNNote2 other = newNote(day);
    other.setTemperature(36.6f);
    ASSERT_TRUE(other.save());

    // The temperature is unset both here and in the opened copy, so it does not count as an edit
    // and the stored 36.6 stays.
    MNNote2 edited = loaded;
    edited.setRemark(std::string("Cramps"));
    ASSERT_TRUE(MNNote2::saveChanges(loaded, edited));
    // One row shows that the remark went into the other writer's row and no second one was added
    // for the day.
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
    // The opened copy still says 130 and so does the edited one; without comparing the two, the
    // save would put 130 back over 128.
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
    // Nothing differs and nothing is stored, yet the call succeeds; it must not leave an empty row
    // behind.
    ASSERT_TRUE(MNNote2::saveChanges(loaded, loaded));
    EXPECT_EQ(rowsFor(day), 0);

    // Written, then put back as opened (what Cancel does after a background write).
    MNNote2 edited = loaded;
    edited.setRemark(std::string("kept for now"));
    ASSERT_TRUE(MNNote2::saveChanges(loaded, edited));
    EXPECT_EQ(rowsFor(day), 1);
    // The arguments are swapped: the edited note is now the starting point and the opened one the
    // goal. The difference is the removal of the remark, which leaves the note empty, so its row
    // goes too.
    ASSERT_TRUE(MNNote2::saveChanges(edited, loaded));
    EXPECT_EQ(rowsFor(day), 0);
}

// Lists of meals by their calories, hand-entered, as the tests below write them.
std::vector<MNNutritionNote> meals(const std::vector<float>& calories) {
    std::vector<MNNutritionNote> list;
    // The same type for each meal, so two meals of equal calories are equal entries.
    for (float c : calories) list.push_back(MNNutritionNote::initWithType(1, c));
    return list;
}

std::string caloriesOf(const std::vector<MNNutritionNote>& list) {
    std::string text;
    // The order is part of the text: 450 and 200 give "450 200 ", which differs from "200 450 ".
    // An empty list gives an empty text.
    for (const MNNutritionNote& meal : list) text += std::to_string(static_cast<int>(meal.calories())) + " ";
    return text;
}

// Equal entries are separate meals: each one added or removed in the editor is written, in the
// editor's order, and what another writer did meanwhile is kept.
TEST_F(NoteMergeTest, EqualMealsAreCountedOneByOne) {
    struct Case {
        const char* name;
        // What the day holds when the editor opens it; empty means that no row is stored.
        std::vector<float> atOpening;
        std::vector<float> edited;
        // The list another writer leaves before the editor saves; no value means that nobody else
        // wrote.
        std::optional<std::vector<float>> storedMeanwhile;
        std::vector<float> expected;
    };
    // In the sixth case 450 stands once at opening and once after editing, so the editor did not
    // touch it, and the two stored ones stay; 200 is new and is added. The editor's order comes
    // first and the other writer's extra meal last: 450, 200, 450. In the seventh, 300 is unedited
    // and gone from the store, so it is not brought back.
    const std::vector<Case> cases = {
        {"two equal meals entered at once", {}, {450, 450}, std::nullopt, {450, 450}},
        {"an equal meal added in a later run", {450}, {450, 450}, std::nullopt, {450, 450}},
        {"one of two equal meals removed", {450, 450}, {450}, std::nullopt, {450}},
        {"both equal meals removed", {450, 450}, {}, std::nullopt, {}},
        {"a changed meal keeps its place", {300, 450}, {500, 450}, std::nullopt, {500, 450}},
        {"an equal meal stored meanwhile stays", {450}, {450, 200}, std::vector<float>{450, 450}, {450, 200, 450}},
        {"a meal removed meanwhile stays removed", {450, 300}, {450, 300, 200}, std::vector<float>{450}, {450, 200}},
    };
    DayKey day = Key(2018, 5, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh day for each case, so no case sees another's row. The key is raised as a plain
        // number, which works while the days stay within May.
        day += 1;
        MNNote2 loaded = newNote(day);
        if (!c.atOpening.empty()) {
            loaded.setNutritions(meals(c.atOpening));
            ASSERT_TRUE(loaded.save());
            // Read back from the store, as an editor would open it.
            loaded = *MNNote2::noteOnYYYYMMDD(day);
        }
        if (c.storedMeanwhile) {
            MNNote2 other = MNNote2::noteOnYYYYMMDD(day).value_or(newNote(day));
            other.setNutritions(meals(*c.storedMeanwhile));
            ASSERT_TRUE(other.save());
        }
        MNNote2 edited = loaded;
        edited.setNutritions(meals(c.edited));
        ASSERT_TRUE(MNNote2::saveChanges(loaded, edited));
        const auto stored = MNNote2::noteOnYYYYMMDD(day);
        // A missing row counts as an empty list, because removing both meals may leave the day
        // with nothing to store.
        EXPECT_EQ(caloriesOf(stored ? stored->nutritions() : std::vector<MNNutritionNote>{}), caloriesOf(meals(c.expected)));
    }
}

// Every lifestyle list keeps two equal entries, and one of them can be taken off again.
TEST_F(NoteMergeTest, EveryLifestyleListKeepsEqualEntries) {
    // What a list needs for the test: add one fixed entry, take one off and count them.
    struct Kind {
        const char* name;
        std::function<void(MNNote2&)> addOne;
        std::function<void(MNNote2&)> removeOne;
        std::function<std::size_t(const MNNote2&)> count;
    };
    // One exercise pushed again and again, so its entries are equal in every field. The lambda
    // below holds it by reference.
    MNExerciseNote walk;
    walk.setType(0);
    walk.setStdID(17);
    walk.setMinutes(20);
    walk.setCalories(90);
    const std::vector<Kind> kinds = {
        {"exercise", [&](MNNote2& n) { auto l = n.exercises(); l.push_back(walk); n.setExercises(l); },
         [](MNNote2& n) { n.removeExerciseNoteAtIndex(0); }, [](const MNNote2& n) { return n.exercises().size(); }},
        {"nutrition", [](MNNote2& n) { n.addNutritionWithType(1, 450); },
         [](MNNote2& n) { n.removeNutritionNoteAtIndex(0); }, [](const MNNote2& n) { return n.nutritions().size(); }},
        {"sleep", [](MNNote2& n) { n.addSleepType(1, 20180601, 230000, 20180602, 63000, std::nullopt, 0); },
         [](MNNote2& n) { n.removeSleepNoteAtIndex(0); }, [](const MNNote2& n) { return n.sleeps().size(); }},
        {"steps", [](MNNote2& n) { n.addStepWithType(2, 3000, 1.5f); },
         [](MNNote2& n) { auto l = n.steps(); l.erase(l.begin()); n.setSteps(l); },
         [](const MNNote2& n) { return n.steps().size(); }},
    };
    DayKey day = Key(2018, 6, 1);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        day += 1;
        MNNote2 loaded = newNote(day);
        // The day starts without a row, so the first save has to create it with two equal entries.
        MNNote2 edited = loaded;
        kind.addOne(edited);
        kind.addOne(edited);
        ASSERT_TRUE(MNNote2::saveChanges(loaded, edited));
        MNNote2 stored = *MNNote2::noteOnYYYYMMDD(day);
        EXPECT_EQ(kind.count(stored), 2u) << "both entered at once";

        // A later opening adds a third equal one, and the next takes one off.
        edited = stored;
        // The note just read back becomes the new starting point. It holds two entries and the
        // edited copy three, so exactly one is added.
        kind.addOne(edited);
        ASSERT_TRUE(MNNote2::saveChanges(stored, edited));
        stored = *MNNote2::noteOnYYYYMMDD(day);
        EXPECT_EQ(kind.count(stored), 3u) << "one more added later";
        edited = stored;
        // Three against two: one entry goes and the two equal to it stay.
        kind.removeOne(edited);
        ASSERT_TRUE(MNNote2::saveChanges(stored, edited));
        EXPECT_EQ(kind.count(*MNNote2::noteOnYYYYMMDD(day)), 2u) << "one of the equal ones removed";
    }
}

} // namespace
