// The daily note record: columns, loading, saving, removal, day look-ups and tests.

#include <nlohmann/json.hpp>

#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/model/NoteTestFixture.h"
#include "tests/support/DayNotes.h"

using notetest::NoteTest;
using testsupport::LocalDate;

namespace {

std::vector<std::pair<std::int64_t, int>> symptomPairs(const MNNote2& note) {
    std::vector<std::pair<std::int64_t, int>> pairs;
    for (const NoteSymptomEntry& e : note.symptoms()) pairs.emplace_back(e.objectKey.primaryKey(), e.valueKey);
    return pairs;
}

std::vector<std::int64_t> moodKeys(const MNNote2& note) {
    std::vector<std::int64_t> keys;
    for (const Mood& m : note.moods()) keys.push_back(m.primaryKey());
    return keys;
}

} // namespace

// The row goes in as raw column text, past the setters and save(), so the malformed pieces reach
// the loading code just as they stand.
TEST_F(NoteTest, ListColumnsDecodeAsTheColumnTextSays) {
    std::int64_t pk = insertRow(20180402, "5:2,x,7:1:3,9:", "4,99,2", "3,1");
    std::optional<MNNote2> note = MNNote2::noteOnYYYYMMDD(20180402);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->primaryKey(), pk);
    // "x" and "7:1:3" do not split into two parts; "9:" gives intensity 0.
    EXPECT_EQ(symptomPairs(*note), (std::vector<std::pair<std::int64_t, int>>{{5, 2}, {9, 0}}));
    // 99 is no mood at all and is dropped; the order of the text is kept.
    EXPECT_EQ(moodKeys(*note), (std::vector<std::int64_t>{4, 2}));
    EXPECT_EQ(note->pillsIDArray(), (std::vector<std::string>{"3", "1"}));
    // Across these tests changeStatus() reads 0 on a note that was not stored, 1 after a load, 2
    // after a save over an existing row and 3 after a removal.
    EXPECT_EQ(note->changeStatus(), 1u);
    EXPECT_EQ(note->oldYYYYMMDD(), 20180402);
    // True straight after a load although the old day and the day are equal, so the flag does not
    // mean that the two differ. A successful update turns it false.
    EXPECT_TRUE(note->hasChangedYYYYMMDD());
}

// A miss in an empty cache may not count as a missing entry: loading has to fall back to the
// tables. Otherwise the next save would write shortened lists back and the ids would be lost from
// the row.
TEST_F(NoteTest, LoadingWithoutCatalogueCacheKeepsIdsAndTheNextSaveKeepsThem) {
    insertRow(20180402, "3:1,42:2", "2", "1");
    // Caches not filled (or filled before these entries were added): the table still holds them.
    Symptom::clearCache();
    Mood::clearCache();
    MNPill::clearCache();
    std::optional<MNNote2> note = MNNote2::noteOnYYYYMMDD(20180402);
    ASSERT_TRUE(note);
    EXPECT_EQ(symptomPairs(*note), (std::vector<std::pair<std::int64_t, int>>{{3, 1}}));
    EXPECT_EQ(moodKeys(*note), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(note->pillsIDArray(), (std::vector<std::string>{"1"}));
    ASSERT_TRUE(note->save());
    // Only the id the table does not hold (42) is gone.
    EXPECT_EQ(column(note->primaryKey(), "symptoms"), "3:1");
    EXPECT_EQ(column(note->primaryKey(), "moods"), "2");
    EXPECT_EQ(column(note->primaryKey(), "pills"), "1");
}

TEST_F(NoteTest, EntryAddedAfterPreloadSurvivesLoadAndSave) {
    Symptom custom;
    custom.setName("Late custom");
    custom.setCustom(true);
    ASSERT_TRUE(custom.save());
    // The cached look-up still answers none for it...
    EXPECT_FALSE(Symptom::cachedSymptomWithId(custom.primaryKey()));
    insertRow(20180403, std::to_string(custom.primaryKey()) + ":0");
    std::optional<MNNote2> note = MNNote2::noteOnYYYYMMDD(20180403);
    ASSERT_TRUE(note);
    // ...but the note keeps it.
    ASSERT_EQ(note->symptoms().size(), 1u);
    EXPECT_EQ(note->symptoms()[0].objectKey.name(), "Late custom");
}

// Saving an empty note runs on into a removal. The delegate hears didSave all the same, so that
// call alone does not prove that the day has a row.
TEST_F(NoteTest, NewEmptyNoteSaveLeavesNoRowAndTellsDelegateInOrder) {
    MNNote2 note = testsupport::dayNote(20180402);
    EXPECT_TRUE(note.save());
    EXPECT_EQ(rowCount(), 0);
    // -1 is the key of a note without a row. The status still ends at 3, unlike after remove() on
    // a note never stored, which leaves it at 0.
    EXPECT_EQ(note.primaryKey(), -1);
    EXPECT_EQ(note.changeStatus(), 3u);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willSave 20180402", "didSave 20180402",
                                                         "willRemove 20180402", "didRemove 20180402"}));
}

// With these arguments the delegate is not told of a save, but the empty note still ends in a
// removal, reported even though there was no row.
TEST_F(NoteTest, ImportSaveOfEmptyNoteStillTellsRemoval) {
    MNNote2 note;
    note.setYyyymmdd(20180402);
    note.setIntimateProtected(1); // does not count as data
    EXPECT_TRUE(note.saveAndLogForSync(true, false));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willRemove 20180402", "didRemove 20180402"}));
}

TEST_F(NoteTest, DetailLessNoteWritesZeroOtherDataAndNoNullTexts) {
    // One value that counts as data is enough to keep the row. Without it save() would remove the
    // note and there would be no columns to look at.
    MNNote2 note = testsupport::dayNote(20180402, [&](MNNote2& n) { n.setIntimate(true); });
    ASSERT_TRUE(note.save());
    std::int64_t pk = note.primaryKey();
    for (const char* name : {"symptoms", "moods", "pills", "remark", "other_data"}) {
        EXPECT_FALSE(columnIsNull(pk, name)) << name;
    }
    EXPECT_EQ(column(pk, "symptoms"), "");
    nlohmann::json data = nlohmann::json::parse(column(pk, "other_data"));
    // Whole objects are compared, so a missing key fails and so does an extra one. Lifestyle lists
    // such as step_infos must therefore be left out while they are empty, whereas the thirteen
    // numbers are written even when 0.
    nlohmann::json expected = nlohmann::json::object();
    for (const char* key : {"ttc_opk", "ttc_fm", "ttc_ferning", "ttc_ovw", "ttc_artiinsem", "ttc_intrainsem",
                            "ttc_vitro", "pregnancy_test", "temp_hhmmss", "temp_disregarded", "intimate_protected",
                            "intimate_orgasm", "intimate_position"}) {
        expected[key] = 0;
    }
    EXPECT_EQ(data, expected);
    // Written compactly.
    EXPECT_EQ(column(pk, "other_data").find(' '), std::string::npos);
}

TEST_F(NoteTest, RemarkAndWeightZeroRemoveTheirEntries) {
    MNNote2 note = savedNote(20180402, 140.5f);
    note.setRemark("hello");
    // This reading stays when remark and weight go, so the note keeps some data; a note with
    // nothing in it would lose its row on the second save.
    note.setTemperature(36.6f);
    ASSERT_TRUE(note.save());
    note.setRemark("");
    note.setWeight(0);
    EXPECT_TRUE(note.remarks().empty());
    EXPECT_TRUE(note.weights().empty());
    ASSERT_TRUE(note.save());
    EXPECT_EQ(column(note.primaryKey(), "remark"), "");
    EXPECT_EQ(column(note.primaryKey(), "weight"), "0.0");
    std::optional<MNNote2> reloaded = MNNote2::noteOnYYYYMMDD(20180402);
    ASSERT_TRUE(reloaded);
    // The column holds "", yet the remark loads as none, and the weight of 0.0 likewise loads as
    // no entry.
    EXPECT_FALSE(reloaded->remark());
    EXPECT_TRUE(reloaded->weights().empty());
    EXPECT_FLOAT_EQ(reloaded->temperature(), 36.6f);
    EXPECT_EQ(reloaded->changeStatus(), 1u);
}

TEST_F(NoteTest, UpdateTracksTheOldDayUntilSaved) {
    savedNote(20180402);
    MNNote2 note = *MNNote2::noteOnYYYYMMDD(20180402);
    note.setYyyymmdd(20180405);
    // The note came from the row of 2 April, and the old day stays there while the new one is 5
    // April. The save then moves that row instead of adding one: afterwards the look-up for 2
    // April finds nothing.
    EXPECT_EQ(note.oldYYYYMMDD(), 20180402);
    delegate->calls.clear();
    ASSERT_TRUE(note.save());
    EXPECT_EQ(note.changeStatus(), 2u);
    EXPECT_FALSE(note.hasChangedYYYYMMDD());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willSave 20180405", "didSave 20180405"}));
    EXPECT_FALSE(MNNote2::noteOnYYYYMMDD(20180402));
    note.setYyyymmdd(20180406);
    // Once saved, the note no longer holds on to an earlier day: setting 6 April makes the old day
    // 6 April as well.
    EXPECT_EQ(note.oldYYYYMMDD(), 20180406);
}

TEST_F(NoteTest, RemovingANoteNeverStoredDoesNothingAndSucceeds) {
    MNNote2 note;
    note.setYyyymmdd(20180402);
    // Gives the note data, so that the early way out is owed to the missing row and not to
    // emptiness.
    note.setWeight(120);
    // Not even a database is needed: no statement runs.
    MNNote2::useDatabase(nullptr);
    EXPECT_TRUE(note.remove());
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(note.changeStatus(), 0u);
    EXPECT_EQ(note.primaryKey(), -1);
}

TEST_F(NoteTest, RemoveDeletesTheRowAndTellsTheDelegate) {
    MNNote2 note = savedNote(20180402);
    delegate->calls.clear();
    EXPECT_TRUE(note.remove());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(note.primaryKey(), -1);
    EXPECT_EQ(note.changeStatus(), 3u);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willRemove 20180402", "didRemove 20180402"}));
}

// With the table gone the write itself fails, after the delegate was told willSave. No didSave
// follows, so a listener must not count on the two coming in pairs.
TEST_F(NoteTest, FailedWritesReportFalseAndKeepTheNoteUnsaved) {
    ASSERT_TRUE(db->executeUpdate("DROP TABLE ptnotes2"));
    MNNote2 note;
    note.setYyyymmdd(20180402);
    note.setWeight(130);
    EXPECT_FALSE(note.save());
    EXPECT_EQ(note.primaryKey(), -1);
    EXPECT_EQ(note.changeStatus(), 0u);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willSave 20180402"}));
}

TEST_F(NoteTest, RemoveAllOnEmptyTableSucceedsAndTellsTheDelegate) {
    EXPECT_FALSE(MNNote2::hasData());
    EXPECT_TRUE(MNNote2::removeAll());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willRemoveAll", "didRemoveAll"}));
    savedNote(20180402);
    EXPECT_TRUE(MNNote2::hasData());
}

TEST_F(NoteTest, CreateNoteOrUseExistingOnDate) {
    // The time of day is dropped: 7 April at 15:30 gives the key 20180407. The note exists in
    // memory and has no row yet.
    MNNote2 fresh = MNNote2::createNoteOrUseExistingOnDate(LocalDate(2018, 4, 7, 15, 30));
    EXPECT_EQ(fresh.primaryKey(), -1);
    EXPECT_EQ(fresh.yyyymmdd(), 20180407);
    EXPECT_EQ(fresh.oldYYYYMMDD(), 20180407);

    MNNote2 stored = savedNote(20180402);
    MNNote2 found = MNNote2::createTodayNoteOrUseExisting(); // the clock says 2 April 2018
    EXPECT_EQ(found.primaryKey(), stored.primaryKey());
    ASSERT_TRUE(MNNote2::todayNote());
    // The arguments are month, day, year, so (4, 2, 2018) is 2 April. A day the calendar lacks,
    // such as 30 February, gives no note.
    EXPECT_TRUE(MNNote2::noteOnMonth(4, 2, 2018));
    EXPECT_FALSE(MNNote2::noteOnMonth(2, 30, 2018));
}

TEST_F(NoteTest, DatesAreTheDayKeysDates) {
    MNNote2 note;
    note.setYyyymmdd(20180402);
    EXPECT_EQ(note.date(), LocalDate(2018, 4, 2));
    // The time is one number, hour * 10000 + minute * 100 + second, without a leading zero: 63015
    // is 06:30:15. tempDate() joins it to the note's day.
    note.setTemphhmmss(63015);
    EXPECT_EQ(note.tempDate(), LocalDate(2018, 4, 2, 6, 30, 15));
    {
        // Midnight does not exist on this day: the day's date is 01:00.
        testsupport::ScopedTimeZone saoPaulo("America/Sao_Paulo");
        MNNote2 skipped;
        skipped.setYyyymmdd(20181104);
        EXPECT_EQ(skipped.date(), LocalDate(2018, 11, 4, 1, 0, 0));
    }
    MNNote2 none;
    EXPECT_FALSE(none.date());
}

TEST_F(NoteTest, VisibleEntriesAndEmptiness) {
    MNNote2 note;
    EXPECT_TRUE(note.hasEmptyData());
    note.setIntimate(true);
    foundation::UserDefaults::standard().setBool(IntimacyModeKey, true);
    EXPECT_FALSE(note.hasVisibleEntries());
    foundation::UserDefaults::standard().setBool(IntimacyModeKey, false);
    EXPECT_TRUE(note.hasVisibleEntries());
    EXPECT_FALSE(note.hasEmptyData());

    MNNote2 ttc;
    ttc.setPregnancyTest(1);
    EXPECT_TRUE(ttc.hasTTCEntriesExceptCMCO());
    EXPECT_TRUE(ttc.hasVisibleEntries());
    MNNote2 disregarded;
    // The flag is no entry by itself. A note with nothing but this flag is empty, though
    // other_data has a key for it.
    disregarded.setTempDisregarded(1);
    EXPECT_TRUE(disregarded.hasEmptyData());
    EXPECT_FALSE(disregarded.hasVisibleEntries());
    MNNote2 water;
    water.setWaterAmount(8);
    EXPECT_FALSE(water.hasEmptyData());
    EXPECT_TRUE(water.hasVisibleEntries());
}

TEST_F(NoteTest, WeightInCurrentUnit) {
    MNNote2 note;
    // The weight is held in pounds and converted on reading: with the setting at 1, 220.462 /
    // 2.20462 gives about 100 kilograms. The tolerance leaves room for the factor's rounding.
    note.setWeight(220.462f);
    EXPECT_FLOAT_EQ(note.weightInCurrentUnitSetting(), 220.462f);
    foundation::UserDefaults::standard().setInteger(WeightUnitKey, 1);
    EXPECT_NEAR(note.weightInCurrentUnitSetting(), 100.0f, 0.01f);
    MNNote2 none;
    EXPECT_EQ(none.weightInCurrentUnitSetting(), 0.0f);
}

TEST_F(NoteTest, SymptomListOperations) {
    MNNote2 note;
    note.addSymptom(symptom(3), 1);
    note.addSymptom(symptom(1), -1);
    note.addSymptom(symptom(3), 2); // replaces and moves to the end
    note.addSymptom(std::nullopt, 2);
    EXPECT_EQ(symptomPairs(note), (std::vector<std::pair<std::int64_t, int>>{{1, -1}, {3, 2}}));
    EXPECT_EQ(note.symptomsColumnText(), "1:-1,3:2");
    EXPECT_EQ(note.valueForSymptom(symptom(3)), 2);
    // -1 is also the answer for a symptom that is not in the list, while symptom 1 is in it with
    // the value -1. To tell the two apart, use hasSymptomWithId().
    EXPECT_EQ(note.valueForSymptom(symptom(4)), -1);
    // Symptom 1 is left out for its value of -1, though the column text keeps it as "1:-1". The
    // braced pair becomes a JSON object with the key "3".
    EXPECT_EQ(note.symptomsIDValueDictionary(), (nlohmann::json{{"3", 2}}));
    EXPECT_FALSE(note.hasFlowNotesSymptom());
    EXPECT_EQ(note.valueOfFlowNotesSymptom(), -1);
    note.addFlowNotesSymptomWithValue(1);
    EXPECT_TRUE(note.hasFlowNotesSymptom());
    EXPECT_EQ(note.valueOfFlowNotesSymptom(), 1);
    note.addSymptom(symptom(8), 0); // custom
    EXPECT_EQ(note.getStandardSymptoms(), (std::vector<std::string>{"Acne", "Cramps", "Flow Notes"}));
    note.removeSymptom(symptom(1));
    EXPECT_FALSE(note.hasSymptomWithId(1));
    EXPECT_TRUE(note.hasStandardSymptom());

    // Missing symptoms and negative values are dropped.
    note.setSymptomsWithIDValueDictionary(nlohmann::json{{"2", 1}, {"77", 1}, {"4", -1}, {"6", 0}});
    EXPECT_EQ(symptomPairs(note), (std::vector<std::pair<std::int64_t, int>>{{2, 1}, {6, 0}}));
    note.setSymptomsWithIDValueDictionary(nullptr); // no map: nothing
    EXPECT_EQ(note.symptoms().size(), 2u);
    // A map in which nothing is usable still replaces the list, with an empty one; a null leaves
    // the list alone.
    note.setSymptomsWithIDValueDictionary(nlohmann::json{{"77", 1}});
    EXPECT_TRUE(note.symptoms().empty());
}

TEST_F(NoteTest, MoodAndPillListOperations) {
    MNNote2 note;
    note.addMood(mood(2));
    note.addMood(mood(2));
    note.addMood(mood(1));
    EXPECT_EQ(note.moodsIDArray(), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(note.indexOfMood(mood(1)), 1);
    note.removeMood(mood(2));
    EXPECT_TRUE(note.hasMoodWithId(1));
    EXPECT_FALSE(note.hasMood(mood(2)));
    note.setMoodsWithIDArray(nlohmann::json{"3", 4, "55"});
    EXPECT_EQ(note.moodsColumnText(), "3,4");

    note.setPillsWithIDArray(nlohmann::json{1, "2"});
    note.addPill(pill(3));
    // Pill 1 is already there and keeps its place, whereas a symptom added again moves to the end.
    note.addPill(pill(1));
    EXPECT_EQ(note.pillsIDArray(), (std::vector<std::string>{"1", "2", "3"}));
    note.removePill(pill(2));
    EXPECT_EQ(note.pillsColumnText(), "1,3");
    EXPECT_TRUE(note.hasPillWithId(3));
    note.setPillsWithIDArray(nlohmann::json::array());
    EXPECT_TRUE(note.pills().empty());
}

TEST_F(NoteTest, SameDataComparisons) {
    MNNote2 a;
    a.setYyyymmdd(20180402);
    a.addSymptom(symptom(1), 2);
    a.addMood(mood(1));
    a.addMood(mood(2));
    a.setWeight(150.0f);
    MNNote2 b = a;
    b.setMoods({mood(2), mood(1)}); // order does not matter
    // Weights are compared with a tolerance: a difference of 0.0005 passes here, while the 0.01 in
    // the cases below does not.
    b.setWeight(150.0005f);
    EXPECT_TRUE(a.hasSameDataWith(b));
    // Lifestyle and delivery details are not compared.
    b.setWaterAmount(10);
    EXPECT_TRUE(a.hasSameDataWith(b));

    struct Case {
        const char* what;
        // A plain function pointer takes a lambda only when it captures nothing, so a new case has
        // to get by with its parameter and static calls.
        void (*change)(MNNote2&);
    };
    const Case cases[] = {
        {"remark", [](MNNote2& n) { n.setRemark("x"); }},
        {"day", [](MNNote2& n) { n.setYyyymmdd(20180403); }},
        {"intensity", [](MNNote2& n) { n.addSymptom(*Symptom::symptomWithId(1), 1); }},
        {"mood", [](MNNote2& n) { n.removeMood(*Mood::moodWithId(1)); }},
        {"pill", [](MNNote2& n) { n.addPill(*MNPill::pillWithId(1)); }},
        {"weight", [](MNNote2& n) { n.setWeight(150.01f); }},
        {"temp", [](MNNote2& n) { n.setTemperature(36.5f); }},
        {"orgasm", [](MNNote2& n) { n.setIntimateOrgasm(1); }},
        {"disregarded", [](MNNote2& n) { n.setTempDisregarded(1); }},
    };
    for (const Case& c : cases) {
        MNNote2 changed = a;
        c.change(changed);
        EXPECT_FALSE(a.hasSameDataWith(changed)) << c.what;
    }
}

TEST_F(NoteTest, DescriptionNamesDayAndLists) {
    MNNote2 note;
    note.setYyyymmdd(20180402);
    note.addSymptom(symptom(3), 1);
    std::string text = note.description();
    // Searching backwards from position 0 can match there and nowhere else, so this checks how the
    // text starts.
    EXPECT_EQ(text.rfind("MNNote2 {date: ", 0), 0u);
    EXPECT_NE(text.find("(20180402)"), std::string::npos);
    EXPECT_NE(text.find("Cramps"), std::string::npos);
}
