// Queries over many daily notes, last-known values and the catalogue clean-up.

#include <algorithm>
#include <optional>

#include "tests/model/NoteTestFixture.h"

using notetest::NoteTest;
using testsupport::LocalDate;

namespace {

// Keeps the order and repeats of the result, which the tests rely on. A missing result and an
// empty list both become an empty vector, so tests that care about the difference check the
// optional itself.
std::vector<DayKey> days(const std::optional<std::vector<MNNote2>>& notes) {
    std::vector<DayKey> keys;
    if (notes) {
        for (const MNNote2& note : *notes) keys.push_back(note.yyyymmdd());
    }
    return keys;
}

// Serves the queries that return a plain list. Wrapping it in an optional selects the overload
// above, so this does not call itself.
std::vector<DayKey> days(const std::vector<MNNote2>& notes) { return days(std::optional(notes)); }

} // namespace

TEST_F(NoteTest, MonthAndRangeQueries) {
    // The days sit on both sides of February in a leap year, so an error of one day at either end
    // of the month changes a result.
    for (DayKey day : {20160131, 20160201, 20160229, 20160301, 20160315}) insertRow(day, "", "", "", "", 100);

    EXPECT_EQ(days(MNNote2::noteOnMonth(2, 2016)), (std::vector<DayKey>{20160201, 20160229}));
    // A month without notes gives no value, while the range query below gives an empty list.
    EXPECT_FALSE(MNNote2::noteOnMonth(4, 2016));
    EXPECT_TRUE(MNNote2::notesBetweenYYYYMMDD(20160401, 20160501).empty());
    EXPECT_EQ(days(MNNote2::notesBetweenYYYYMMDD(20160201, 20160301)), (std::vector<DayKey>{20160201, 20160229}));
    // An end of 0 leaves the range open; otherwise the end day is excluded, as 1 March is in the
    // line above.
    EXPECT_EQ(days(MNNote2::notesBetweenYYYYMMDD(20160229, 0)), (std::vector<DayKey>{20160229, 20160301, 20160315}));

    // Start day included, end day excluded, whatever the times of day.
    EXPECT_EQ(days(MNNote2::notesFromDate(LocalDate(2016, 2, 1, 23, 0), LocalDate(2016, 3, 1, 0, 30))),
              (std::vector<DayKey>{20160201, 20160229}));
    // Without an end date the notes come newest first, the reverse of the bounded query. The start
    // day counts even though the time given is noon.
    EXPECT_EQ(days(MNNote2::notesFromDate(LocalDate(2016, 2, 29, 12, 0))),
              (std::vector<DayKey>{20160315, 20160301, 20160229}));
    // The day itself is left out here, so this query and the one above split the notes without
    // overlap.
    EXPECT_EQ(days(MNNote2::notesBeforeDate(LocalDate(2016, 2, 29, 12, 0))),
              (std::vector<DayKey>{20160131, 20160201}));
    EXPECT_EQ(days(MNNote2::allNotes()).size(), 5u);
    EXPECT_FALSE(MNNote2::notesFromDate(LocalDate(2017, 1, 1)));
}

TEST_F(NoteTest, TemperatureAndCatalogueIdQueries) {
    // The symptom column holds id:intensity pairs, moods and pills plain ids. Symptom 3 is listed
    // twice on this day and pill 2 twice on 3 April, which is why those days repeat in the
    // results.
    insertRow(20180401, "3:1,5:2,3:0", "1", "2", "", 0, 36.4);
    insertRow(20180402, "5:1", "1,2", "", "", 120);
    insertRow(20180403, "", "", "2,2", "", 0, 36.9);
    EXPECT_EQ(days(MNNote2::allTemperatureNotes()), (std::vector<DayKey>{20180401, 20180403}));
    // A note is listed once per entry.
    EXPECT_EQ(days(MNNote2::allNotesWithSymptomID(3)), (std::vector<DayKey>{20180401, 20180401}));
    EXPECT_EQ(days(MNNote2::allNotesWithMoodID(1)), (std::vector<DayKey>{20180401, 20180402}));
    EXPECT_EQ(days(MNNote2::allNotesWithPillID(2)), (std::vector<DayKey>{20180401, 20180403, 20180403}));
    EXPECT_FALSE(MNNote2::allNotesWithMoodID(4));
}

TEST_F(NoteTest, LastKnownValues) {
    // Without any notes the last-known values are 0, not an error.
    EXPECT_EQ(MNNote2::latestWeight(), 0.0f);
    EXPECT_EQ(MNNote2::recentWeightOnOrBeforeDate(LocalDate(2018, 4, 2)), 0.0f);
    insertRow(20180301, "", "", "", "", 150, 36.2);
    insertRow(20180302, "", "", "", "", 151);
    // This later note has no weight and the one of 20 April no temperature. A 0 means not recorded
    // and is passed over, so the latest temperature is still the 36.7 of this day.
    insertRow(20180310, "", "", "", "", 0, 36.7);
    insertRow(20180420, "", "", "", "", 160);
    EXPECT_FLOAT_EQ(MNNote2::latestWeight(), 160);
    EXPECT_FLOAT_EQ(MNNote2::latestTemperature(), 36.7f);

    // 30 days back is found, 31 is not; a later weight is not "on or before".
    EXPECT_FLOAT_EQ(MNNote2::recentWeightOnOrBeforeDate(LocalDate(2018, 4, 1, 8, 0)), 151);
    // From 2 March to 1 April is 30 days, so 151 is still found there; one day later it is too
    // old. The note of 10 March lies within reach but has no weight to offer.
    EXPECT_EQ(MNNote2::recentWeightOnOrBeforeDate(LocalDate(2018, 4, 2, 8, 0)), 0.0f);
    EXPECT_FLOAT_EQ(MNNote2::recentWeightOnOrBeforeDate(LocalDate(2018, 3, 31, 23, 59)), 151);
}

TEST_F(NoteTest, PregnancyTestFromDay) {
    insertRow(20180405, "", "", "", R"({"pregnancy_test":2})");
    insertRow(20180410, "", "", "", R"({"pregnancy_test":1})");
    insertRow(20180412, "", "", "", R"({"pregnancy_test":0})", 120);
    // The stored 0 on 12 April does not displace the earlier test. From 11 April on only that 0 is
    // left, and the answer is 0.
    EXPECT_EQ(MNNote2::pregnancyTestNoteFromYYYYMMDD(20180401), 1);
    EXPECT_EQ(MNNote2::pregnancyTestNoteFromYYYYMMDD(20180406), 1);
    EXPECT_EQ(MNNote2::pregnancyTestNoteFromYYYYMMDD(20180411), 0);
}

TEST_F(NoteTest, RemovingACatalogueEntryCleansTheNotes) {
    std::int64_t onlyMood = insertRow(20180401, "", "3", "");
    std::int64_t moodAndWeight = insertRow(20180402, "", "3,1", "", "", 140);
    insertRow(20180403, "", "1", "");
    EXPECT_TRUE(MNNote2::removeAllNotesWithMoodID(3));
    EXPECT_EQ(column(onlyMood, "moods"), "<no row>"); // left empty, so deleted
    EXPECT_EQ(column(moodAndWeight, "moods"), "1");
    // A note left empty is announced as saved first and as removed afterwards, and the note of 3
    // April, which never held the mood, is not mentioned. Listeners depend on this order.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willSave 20180401", "didSave 20180401",
                                                         "willRemove 20180401", "didRemove 20180401",
                                                         "willSave 20180402", "didSave 20180402"}));

    // Symptom 2 appears twice around another entry; both must go, and the remaining pair keeps its
    // intensity.
    std::int64_t symptoms = insertRow(20180404, "2:1,6:0,2:2", "", "", "", 130);
    EXPECT_TRUE(MNNote2::removeAllNotesWithItem(symptom(2), false));
    EXPECT_EQ(column(symptoms, "symptoms"), "6:0");
    std::int64_t pills = insertRow(20180405, "", "", "1,3", "", 130);
    EXPECT_TRUE(MNNote2::removeAllNotesWithItem(pill(3), true));
    EXPECT_EQ(column(pills, "pills"), "1");
    // No note holds this id, and having nothing to change counts as success.
    EXPECT_TRUE(MNNote2::removeAllNotesWithPillID(99));
}

// A note whose only entry the deletion takes goes when nothing else of it is left: its own
// columns are looked at first, the rest of it (other data, signs) read whole only when they keep
// nothing. Each row holds pill 2 and what the case names.
TEST_F(NoteTest, ANoteLeftWithoutEntriesGoesOnlyWhenNothingElseIsLeft) {
    struct Case {
        const char* what;
        const char* columns; // set on the row after it is made
        bool kept;
    } cases[] = {
        {"nothing else", "", false},
        {"a remark", "remark='Slept late'", true},
        {"a weight", "weight=130.5", true},
        {"a temperature", "temp=36.45", true},
        {"intimacy", "intimate=1", true},
        {"a cervical sign", "cm=2", true},
        {"other data", "other_data='{\"ttc_opk\":1}'", true},
        {"a weight of none written as text", "weight='0'", false},
        {"an empty remark", "remark=''", false},
        {"no remark at all", "remark=NULL", false},
    };
    // Row keys are collected in case order, so one index later leads to a case, its row and its
    // day.
    std::vector<std::int64_t> rows;
    DayKey day = 20180301;
    for (const Case& c : cases) {
        rows.push_back(insertRow(day++, "", "", "2"));
        // The first case adds nothing, and an UPDATE with an empty SET list would be a syntax
        // error.
        if (*c.columns) {
            ASSERT_TRUE(db->executeUpdate(std::string("UPDATE ptnotes2 SET ") + c.columns + " WHERE pk=?", {rows.back()}))
                << c.what;
        }
    }
    // Stays without a value until the callback runs, which separates "not finished" from "failed".
    // The callback holds a reference to this local, so the test waits for it before going on.
    std::optional<bool> stored;
    MNNote2::removeFromCatalogueAndNotesInBackground(pill(2), [&](bool s) { stored = s; });
    ASSERT_TRUE(waitForOutsideWork());
    ASSERT_TRUE(waitFor([&] { return stored.has_value(); }));
    EXPECT_TRUE(*stored);
    // Every rewritten note's news, told in turns.
    ASSERT_TRUE(waitFor([&] {
        // All ten notes are rewritten and announce a save, the deleted ones included, so the
        // number of cases is the count to wait for. This news can arrive after the callback.
        return std::count_if(delegate->calls.begin(), delegate->calls.end(),
                             [](const std::string& call) { return call.rfind("didSave", 0) == 0; }) ==
               static_cast<long>(std::size(cases));
    }));
    day = 20180301;
    for (std::size_t i = 0; i < std::size(cases); ++i, ++day) {
        const Case& c = cases[i];
        // A kept note loses its only pill and has an empty column; a deleted one has no row at
        // all. The removal news must agree with that.
        EXPECT_EQ(column(rows[i], "pills"), c.kept ? "" : "<no row>") << c.what;
        const bool toldRemoved = std::find(delegate->calls.begin(), delegate->calls.end(),
                                           "didRemove " + std::to_string(day)) != delegate->calls.end();
        EXPECT_EQ(toldRemoved, !c.kept) << c.what;
    }
}

TEST_F(NoteTest, MergingCatalogueEntriesRewritesTheNotes) {
    std::int64_t a = insertRow(20180401, "1:2,4:0", "", "2,3", "", 120);
    EXPECT_TRUE(MNNote2::replaceAllNotesWithSymptomID(1, 6));
    EXPECT_EQ(column(a, "symptoms"), "6:2,4:0"); // same place, same intensity
    // A target that does not exist removes the old id.
    EXPECT_TRUE(MNNote2::replaceAllNotesWithPillID(2, 404));
    // Only the old id is dropped; the missing target 404 is not written, and the other pill stays.
    EXPECT_EQ(column(a, "pills"), "3");
    std::int64_t b = insertRow(20180402, "", "2", "");
    EXPECT_TRUE(MNNote2::replaceAllNotesWithMoodID(2, 4));
    EXPECT_EQ(column(b, "moods"), "4");
}

// A merge that cannot save one note is reported, and no note is half rewritten.
TEST_F(NoteTest, AMergeThatCannotSaveEveryNoteFailsAndChangesNone) {
    struct Case {
        const char* name;
        // The three merges are static and share one signature, so a plain function pointer lets a
        // single loop run them.
        bool (*merge)(std::int64_t, std::int64_t);
        const char* column;
    };
    const Case cases[] = {
        {"symptoms", &MNNote2::replaceAllNotesWithSymptomID, "symptoms"},
        {"moods", &MNNote2::replaceAllNotesWithMoodID, "moods"},
        {"pills", &MNNote2::replaceAllNotesWithPillID, "pills"},
    };
    std::int64_t first = insertRow(20180401, "1:2", "1", "1", "", 120);
    std::int64_t second = insertRow(20180402, "1:1", "1", "1", "", 130);
    // Only updates of 2 April are refused, so the one of 1 April could succeed by itself. In
    // SQLite, ABORT undoes just the failing statement; the first note stays unchanged only if the
    // merge takes back its earlier writes too.
    ASSERT_TRUE(db->executeUpdate(
        "CREATE TRIGGER refuse BEFORE UPDATE ON ptnotes2 WHEN OLD.yyyymmdd=20180402 BEGIN SELECT RAISE(ABORT, 'full'); "
        "END"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.merge(1, 2));
        // One side is made a std::string so that the texts are compared; two character pointers
        // would compare addresses.
        EXPECT_EQ(column(first, c.column), c.column == std::string("symptoms") ? "1:2" : "1");
        EXPECT_EQ(column(second, c.column), c.column == std::string("symptoms") ? "1:1" : "1");
    }
}
