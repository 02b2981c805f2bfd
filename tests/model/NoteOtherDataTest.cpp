// The other_data column of a daily note, the water entry and the delivery record.

#include <nlohmann/json.hpp>

#include "model/NoteOtherData.h"
#include "model/OtherDataScan.h"
#include "platform/foundation/JsonText.h"
#include "tests/model/NoteTestFixture.h"
#include "tests/support/DayNotes.h"
#include "tests/support/OutsideBytes.h"

using notetest::NoteTest;

namespace {

// Reads back what the note would store, without saving it. A text that is not valid JSON makes
// parse throw, which fails the calling test.
nlohmann::json written(const MNNote2& note) { return nlohmann::json::parse(note.otherDataToJSONText()); }

} // namespace

TEST_F(NoteTest, OtherDataTextsLoad) {
    struct Case {
        const char* text;
        int opk, disregarded, hhmmss;
    };
    // The first three texts yield no object and load as zeros. Otherwise numbers are read
    // leniently: 63000.9 is cut to 63000, "3abc" gives its leading 3, true counts as 1, null,
    // arrays and plain words give 0, and 1e30 is held at the largest int.
    const Case cases[] = {
        {"", 0, 0, 0},
        {"{", 0, 0, 0},
        {"[1,2]", 0, 0, 0},
        {R"({"ttc_opk":2,"temp_disregarded":"1","temp_hhmmss":63000.9})", 2, 1, 63000},
        {R"({"ttc_opk":"3abc","temp_disregarded":true,"temp_hhmmss":null})", 3, 1, 0},
        {R"({"ttc_opk":[1],"temp_disregarded":"x"})", 0, 0, 0},
        {R"({"ttc_opk":1e30})", 2147483647, 0, 0},
    };
    // Each case gets a day of its own, so a lookup by day finds exactly the row just inserted.
    DayKey day = 20180401;
    for (const Case& c : cases) {
        insertRow(day, "", "", "", c.text, 120);
        std::optional<MNNote2> note = MNNote2::noteOnYYYYMMDD(day);
        // An assertion, not an expectation, because the lines after it dereference the optional.
        ASSERT_TRUE(note) << c.text;
        EXPECT_EQ(note->ttcOpk(), c.opk) << c.text;
        EXPECT_EQ(note->tempDisregarded(), c.disregarded) << c.text;
        EXPECT_EQ(note->temphhmmss(), c.hhmmss) << c.text;
        ++day;
    }
}

// Texts of the plain shape the application writes are read in one pass, the rest as a tree: a
// text read both ways (the second made a tree's by an unknown nested object) gives the same note.
TEST_F(NoteTest, OtherDataReadsAlikeInOnePassAndAsATree) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The cases go from the usual shape to odd ones: scalars of other types or beyond the int
    // range, list items with missing or mistyped members, lists where scalars belong and the
    // reverse, and an object holding only blanks.
    const Case cases[] = {
        {"as the application writes it",
         R"({"ttc_opk":1,"ttc_fm":2,"ttc_ferning":3,"ttc_ovw":4,"ttc_artiinsem":1,"ttc_intrainsem":0,"ttc_vitro":1,)"
         R"("pregnancy_test":2,"temp_hhmmss":71500,"temp_disregarded":1,"intimate_protected":2,"intimate_orgasm":1,)"
         R"("intimate_position":3,)"
         R"("exercise_infos":[{"std_id":25,"compute_mode":0,"minutes":30,"calories":210,"type":0}],)"
         R"("nutrition_infos":[{"calories":512.5,"type":1}],)"
         R"("sleep_infos":[{"type":0,"start_yyyymmdd":20180401,"start_hhmmss":233000,"end_yyyymmdd":20180402,)"
         R"("end_hhmmss":63000}],"step_infos":[{"count":8000,"distance":3.2,"type":3}],)"
         R"("water_infos":[{"amount":48}]})"},
        {"values of other kinds",
         R"({"ttc_opk":"3 tests","ttc_fm":2.9,"ttc_ferning":-2.9,"ttc_ovw":true,"ttc_vitro":false,)"
         R"("pregnancy_test":null,"temp_hhmmss":999999999999999999,"temp_disregarded":-999999999999999999,)"
         R"("intimate_position":1e3,"intimate_orgasm":"x","intimate_protected":-0})"},
        {"sources of every kind",
         R"({"exercise_infos":[{"type":1,"minutes":5},{"type":2,"hk_type":37,"minutes":"12.5"},)"
         R"({"type":3,"fb_act_id":90013,"fb_log_id":"L-1","calories":null},{"type":-1},{"type":"3","fb_act_id":2.5},)"
         R"({}],"sleep_infos":[{"type":3,"fb_log_id":77,"fb_duration":"27000"},{"type":3}],)"
         R"("step_infos":[{"count":-4,"distance":"1,5","type":true}],"water_infos":[{"amount":null},{"other":1}]})"},
        {"lists and scalars in unexpected places",
         R"({"ttc_opk":[{"a":1}],"exercise_infos":5,"water_infos":[],"sleep_infos":"none",)"
         R"("pregnancy_info":7,"unknown":[{"x":1}]})"},
        {"blanks and nothing else", " {\n\t} "},
    };
    // What a note read from other_data holds, as its next save writes it and more.
    auto held = [](const MNNote2& note) {
        // The list sizes are added because the text alone hides some entries: an exercise of type
        // 1 is loaded but never written, so a reader that dropped it would otherwise go unnoticed.
        return note.otherDataToJSONText() + " unread " + std::to_string(note.hasUnreadOtherData()) + " lists " +
               std::to_string(note.exercises().size()) + "," + std::to_string(note.nutritions().size()) + "," +
               std::to_string(note.sleeps().size()) + "," + std::to_string(note.steps().size()) + "," +
               std::to_string(note.waters().size()) + " delivery " +
               std::to_string(note.pregnancyInfoNote().has_value());
    };
    DayKey day = 20180401;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string asTree = c.text;
        // The extra member goes in before the last closing brace. It needs a leading comma only
        // when the object already has a member, which the presence of a colon tells; the blank
        // object has none.
        asTree.insert(asTree.rfind('}'), asTree.find(':') == std::string::npos ? R"("z":{"y":1})" : R"(,"z":{"y":1})");
        // Both conditions must hold for the comparison to mean anything: if the scan refused the
        // first text or accepted the second, both notes would come from the same reader.
        ASSERT_TRUE(OtherDataScan().read(c.text));
        ASSERT_FALSE(OtherDataScan().read(asTree));
        insertRow(day, "", "", "", c.text, 120);
        insertRow(day + 1, "", "", "", asTree, 120);
        std::optional<MNNote2> scanned = MNNote2::noteOnYYYYMMDD(day), tree = MNNote2::noteOnYYYYMMDD(day + 1);
        ASSERT_TRUE(scanned && tree);
        EXPECT_EQ(held(*scanned), held(*tree));
        // Each case uses two neighbouring days, one per reader. Day keys are plain numbers, and
        // the ten used here stay within April.
        day += 2;
    }
    // Both read what was written.
    MNNote2 written = *MNNote2::noteOnYYYYMMDD(20180401);
    // Equality alone would also hold if both readers lost a value, so a few are checked against
    // the first case.
    EXPECT_EQ(written.intimatePosition(), 3);
    EXPECT_EQ(written.totalSteps(), 8000);
    // From 23:30 to 06:30 on the next day is 7 hours. The entry carries no duration, so this is
    // worked out across midnight from start and end.
    EXPECT_DOUBLE_EQ(written.totalSleepDuration(), 7 * 3600.0);
}

// Fills every scalar and list of the column, saves, and checks two things: the stored JSON itself,
// which other readers depend on, and the note loaded back from it.
TEST_F(NoteTest, OtherDataRoundTripsEveryDetail) {
    MNNote2 note;
    note.setYyyymmdd(20180402);
    note.setTtcOpk(1);
    note.setTtcFm(2);
    note.setTtcFern(3);
    note.setTtcOvw(4);
    note.setTtcArtiInsem(1);
    note.setTtcIntraInsem(1);
    note.setTtcVitro(1);
    note.setPregnancyTest(2);
    note.setTemphhmmss(71500);
    note.setTempDisregarded(1);
    note.setIntimateProtected(2);
    note.setIntimateOrgasm(1);
    note.setIntimatePosition(3);
    MNPregnancyInfoNote info;
    info.setBabyName("Ada");
    info.setBabyGender(1);
    info.setBabyWeight(7.5);
    info.setBabyHeight(20.25);
    info.setBabyNote("born at home");
    note.setPregnancyInfoNote(info);
    MNExercise standard;
    standard.setStdID(25);
    // An exercise with a standard id is stored under "std_id" with type 0, as the expected
    // dictionary below shows.
    note.addExercise(standard, 30, 210, std::nullopt, 0);
    note.addNutritionWithType(1, 512.5f);
    note.addSleepType(1, 20180401, 233000, 20180402, 63000, std::nullopt, 0);
    note.addStepWithType(3, 8000, 3.2f);
    note.setWaterAmount(48);
    ASSERT_TRUE(note.save());

    nlohmann::json data = nlohmann::json::parse(column(note.primaryKey(), "other_data"));
    EXPECT_EQ(data["exercise_infos"], (nlohmann::json::parse(
                                          R"([{"std_id":25,"compute_mode":0,"minutes":30,"calories":210,"type":0}])")));
    // The distance must be stored as 3.2. The float widened directly to double would be
    // 3.2000000476..., which does not equal the parsed 3.2.
    EXPECT_EQ(data["step_infos"], nlohmann::json::parse(R"([{"count":8000,"distance":3.2,"type":3}])"));
    EXPECT_EQ(data["water_infos"], nlohmann::json::parse(R"([{"amount":48}])"));
    EXPECT_EQ(data["pregnancy_info"]["baby_name"], "Ada");

    MNNote2 loaded = *MNNote2::noteOnYYYYMMDD(20180402);
    // Comparing the complete texts covers every written field at once; the getters below confirm
    // that the values also reached the right members.
    EXPECT_EQ(loaded.otherDataToJSONText(), note.otherDataToJSONText());
    EXPECT_EQ(loaded.intimatePosition(), 3);
    EXPECT_EQ(loaded.pregnancyInfoNote()->babyNote(), "born at home");
    EXPECT_DOUBLE_EQ(loaded.pregnancyInfoNote()->babyHeight(), 20.25);
    EXPECT_FLOAT_EQ(loaded.steps().at(0).distance(), 3.2f);
    EXPECT_DOUBLE_EQ(loaded.totalSleepDuration(), 7 * 3600.0);
}

TEST_F(NoteTest, EmptyListsAreLeftOutAndEmptyArraysLoadEmpty) {
    MNNote2 note;
    note.addStepWithType(2, 100, 0);
    // The list is filled and then cleared, so the test covers emptied lists and not just untouched
    // ones. Setting the water amount to 0 likewise removes its entry.
    note.setSteps({});
    note.setWaterAmount(16);
    note.setWaterAmount(0);
    nlohmann::json data = written(note);
    // The 13 keys are the scalar fields, which are written even at 0. Lists and the delivery
    // record appear only when they hold something, so a new scalar field changes this number.
    EXPECT_EQ(data.size(), 13u);
    EXPECT_FALSE(data.contains("step_infos"));
    EXPECT_FALSE(data.contains("water_infos"));

    // "step_infos" holding an empty array loads as an empty list; items that are no object are
    // passed over.
    insertRow(20180402, "", "", "", R"({"step_infos":[],"water_infos":[5,{"amount":"12"}]})", 120);
    MNNote2 loaded = *MNNote2::noteOnYYYYMMDD(20180402);
    EXPECT_TRUE(loaded.steps().empty());
    // The bare 5 is skipped without losing the item after it, whose amount is given as text and
    // still reads as 12.
    ASSERT_EQ(loaded.waters().size(), 1u);
    EXPECT_EQ(loaded.waterAmount(), 12);
}

TEST_F(NoteTest, SetStepsFromOtherDataDict) {
    MNNote2 note;
    note.addStepWithType(2, 100, 0);
    note.setStepsFromOtherDataDict(nlohmann::json{{"ttc_opk", 1}});
    EXPECT_EQ(note.totalSteps(), 100); // no key: nothing changes
    // A present key replaces the list instead of adding to it: 5 + 7 is 12, where appending to the
    // earlier 100 would give 112. An empty array therefore clears the steps, while a missing key
    // leaves them.
    note.setStepsFromOtherDataDict(nlohmann::json::parse(R"({"step_infos":[{"count":5},{"count":7,"type":3}]})"));
    EXPECT_EQ(note.totalSteps(), 12);
    note.setStepsFromOtherDataDict(nlohmann::json::parse(R"({"step_infos":[]})"));
    EXPECT_TRUE(note.steps().empty());
}

TEST_F(NoteTest, UnreadableOtherDataIsKeptUntilAFieldIsSet) {
    // Only the unreadable text holds data: the note is not deleted as empty.
    std::int64_t pk = insertRow(20180402, "", "", "", R"({"ttc_opk":2,"exercise_infos":[)");
    MNNote2 note = *MNNote2::noteOnYYYYMMDD(20180402);
    EXPECT_TRUE(note.hasUnreadOtherData());
    // The text is cut off after a readable "ttc_opk" of 2, yet the field stays 0: a broken text is
    // not taken over in part.
    EXPECT_EQ(note.ttcOpk(), 0);
    EXPECT_FALSE(note.hasEmptyData());
    // The save must succeed and write the original characters back, since the fields read from
    // them are blank and would overwrite the stored data.
    ASSERT_TRUE(note.save());
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(column(pk, "other_data"), R"({"ttc_opk":2,"exercise_infos":[)");

    // Changes elsewhere keep it too.
    note.setRemark("still here");
    ASSERT_TRUE(note.save());
    EXPECT_EQ(column(pk, "other_data"), R"({"ttc_opk":2,"exercise_infos":[)");

    // Setting one of its fields writes a fresh text.
    note.setWaterAmount(24);
    ASSERT_TRUE(note.save());
    nlohmann::json data = nlohmann::json::parse(column(pk, "other_data"));
    EXPECT_EQ(data["water_infos"][0]["amount"], 24);
    // From here the fields are the source: the new text holds their values, so the 2 in the broken
    // text is replaced by the field's 0.
    EXPECT_EQ(data["ttc_opk"], 0);
}

// A database file from elsewhere may hold texts that are not UTF-8 in a note's other data:
// the note reads, saves and reads back with those bytes as they were.
TEST_F(NoteTest, OtherDataTextsThatAreNotUtf8ReadAndSaveAsTheyWere) {
    for (const auto& bytes : testsupport::outsideBytes()) {
        SCOPED_TRACE(bytes.name);
        // The name is put in as raw bytes. The library's own dump() throws on strings that are not
        // UTF-8 by default, so the row is written with the helper that keeps bytes.
        nlohmann::json stored = {{"ttc_opk", 2}, {"pregnancy_info", {{"baby_name", bytes.text}}}};
        insertRow(20180402, "", "", "", foundation::jsonKeepingBytes(stored));
        MNNote2 note = *MNNote2::noteOnYYYYMMDD(20180402);
        EXPECT_FALSE(note.hasUnreadOtherData());
        EXPECT_EQ(note.ttcOpk(), 2);
        ASSERT_TRUE(note.pregnancyInfoNote());
        EXPECT_EQ(note.pregnancyInfoNote()->babyName(), bytes.text);

        // The change puts something new into the column, so the save has to write the name's bytes
        // again next to the water entry.
        note.setWaterAmount(24);
        ASSERT_TRUE(note.save());
        MNNote2 loaded = *MNNote2::noteOnYYYYMMDD(20180402);
        ASSERT_EQ(loaded.waters().size(), 1u);
        ASSERT_TRUE(loaded.pregnancyInfoNote());
        EXPECT_EQ(loaded.pregnancyInfoNote()->babyName(), bytes.text);
        // Clears the day, because the next text is inserted under the same key.
        ASSERT_TRUE(loaded.remove());
    }
}

TEST_F(NoteTest, EmptyOrBlankOtherDataIsWrittenFresh) {
    for (const char* text : {"", "  \n"}) {
        EXPECT_TRUE(MNNote2::removeAll());
        // The weight keeps this note from being empty; without it the first save would delete the
        // row before its new text could be checked.
        std::int64_t pk = insertRow(20180402, "", "", "", text, 120);
        MNNote2 note = *MNNote2::noteOnYYYYMMDD(20180402);
        EXPECT_FALSE(note.hasUnreadOtherData());
        ASSERT_TRUE(note.save());
        EXPECT_EQ(nlohmann::json::parse(column(pk, "other_data")).size(), 13u);
        // Without its weight, the note is empty and goes.
        note.setWeight(0);
        // Deleting the emptied note counts as a successful save, so callers cannot tell from the
        // result whether the row is still there.
        ASSERT_TRUE(note.save());
        EXPECT_EQ(rowCount(), 0);
    }
}

TEST_F(NoteTest, EntriesWithoutAStoredFormAreLeftOut) {
    // An exercise of source 1 can only come from a stored dictionary; it has no form to write.
    insertRow(20180402, "", "", "",
              R"({"exercise_infos":[{"type":1,"std_id":3,"minutes":10},{"type":2,"hk_type":37,"minutes":20}],)"
              R"("sleep_infos":[{"type":0,"start_yyyymmdd":20180401}]})");
    MNNote2 note = *MNNote2::noteOnYYYYMMDD(20180402);
    // Both exercises are in memory; the one without a stored form drops out only when the text is
    // written.
    EXPECT_EQ(note.exercises().size(), 2u);
    nlohmann::json data = written(note);
    ASSERT_EQ(data["exercise_infos"].size(), 1u);
    EXPECT_EQ(data["exercise_infos"][0]["hk_type"], 37);
    // When no entry of a list can be written, the key goes too, instead of staying with an empty
    // array.
    EXPECT_FALSE(data.contains("sleep_infos"));
}

TEST_F(NoteTest, DeliveryRecordDictionary) {
    MNPregnancyInfoNote miscarriage;
    miscarriage.setDeliveryStatus(1);
    // All six keys are written, whether or not they were set. The number comparison ignores
    // whether a zero was stored as an integer or a fraction.
    nlohmann::json dict = miscarriage.asDictionary();
    EXPECT_EQ(dict, nlohmann::json::parse(R"({"baby_gender":0,"delivery_status":1,"baby_name":"","baby_weight":0.0,)"
                                          R"("baby_height":0.0,"baby_note":""})"));
    MNPregnancyInfoNote read = MNPregnancyInfoNote::initWithDictionary(dict);
    EXPECT_EQ(read.babyName(), "");
    EXPECT_EQ(read.deliveryStatus(), 1u);

    // Reading accepts null as an empty name, numbers given as text and a whole number written as
    // 2.0. Missing keys keep their defaults and unknown ones are ignored.
    MNPregnancyInfoNote loose = MNPregnancyInfoNote::initWithDictionary(nlohmann::json::parse(
        R"({"baby_name":null,"delivery_status":"0","baby_gender":2.0,"baby_weight":"7.25","other":1})"));
    EXPECT_EQ(loose.babyName(), "");
    EXPECT_EQ(loose.babyGender(), 2);
    EXPECT_DOUBLE_EQ(loose.babyWeight(), 7.25);
}

TEST_F(NoteTest, WaterEntryDictionary) {
    EXPECT_EQ(MNWaterNote::initWithDictionary(nlohmann::json{{"volume", 9}}).amount(), 0);
    EXPECT_EQ(MNWaterNote::initWithDictionary(nlohmann::json{{"amount", 9}}).amount(), 9);
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma inside them would split the macro's argument.
    EXPECT_EQ(MNWaterNote::initWithAmount(16).asDictionary(), (nlohmann::json{{"amount", 16}}));
}

// Covers three outcomes of the removal: a note holding only the delivery record is deleted, one
// that also has a weight stays without the record, and a day without a note counts as success.
TEST_F(NoteTest, RemoveExistingPregnancyInfoNote) {
    MNPregnancyInfoNote info;
    info.setBabyName("Bo");
    ASSERT_TRUE(testsupport::saveDayNote(20180402, [&](MNNote2& note) { note.setPregnancyInfoNote(info); }));
    MNNote2 more = savedNote(20180403);
    more.setPregnancyInfoNote(info);
    ASSERT_TRUE(more.save());
    delegate->calls.clear();

    EXPECT_TRUE(MNNote2::removeExistingPregnancyInfoNoteOnYYYYMMDD(20180402));
    EXPECT_FALSE(MNNote2::noteOnYYYYMMDD(20180402));
    EXPECT_TRUE(MNNote2::removeExistingPregnancyInfoNoteOnYYYYMMDD(20180403));
    std::optional<MNNote2> kept = MNNote2::noteOnYYYYMMDD(20180403);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->pregnancyInfoNote());
    EXPECT_FLOAT_EQ(kept->weight(), 150);
    std::size_t calls = delegate->calls.size();
    EXPECT_TRUE(MNNote2::removeExistingPregnancyInfoNoteOnYYYYMMDD(20180404));
    // With no note on that day nothing is written, so the delegate hears nothing either.
    EXPECT_EQ(delegate->calls.size(), calls);
}

TEST(NoteOtherDataValues, FloatsAreWrittenInTheirShortestForm) {
    // Widened to double, 3.2f would print as 3.200000047683716; the conversion picks the shortest
    // decimal that still reads back as the same float. The one-third case checks that nothing is
    // lost on the way back.
    EXPECT_EQ(JSONNumberFromFloat(3.2f).dump(), "3.2");
    EXPECT_EQ(JSONNumberFromFloat(0.1f).dump(), "0.1");
    EXPECT_EQ(static_cast<float>(JSONNumberFromFloat(1.0f / 3.0f).get<double>()), 1.0f / 3.0f);
    EXPECT_EQ(JSONTextValue(nlohmann::json(12345)), "12345");
    // Whole numbers can serve as text, for ids stored either way, but a fraction yields no value.
    EXPECT_FALSE(JSONTextValue(nlohmann::json(1.5)));
    // Fractions are cut toward zero; rounding down would give -3.
    EXPECT_EQ(JSONLongValue(nlohmann::json(-2.9)), -2);
}
