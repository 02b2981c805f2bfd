// The backup document as written: exact layout, values, exclusions, the partner window and
// texts that would break the markup.

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "model/OtherDataScan.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/model/BackupTestFixture.h"

namespace backuptest {
namespace {

// A database with every table and no row at all.
DatabaseHandle emptyDatabase() {
    DatabaseHandle db = Database::open(foundation::Folders::temporary() / "empty.sqlite",
                                       Database::OpenMode::ReadWriteCreate);
    EXPECT_TRUE(db && Schema::createCurrentTables(*db));
    return db;
}

// Stops before the notes section and the closing root tag, which the test adds. An empty section
// still has its opening and closing tags on separate lines.
const char* const kEmptySections =
    "\t<db_infos>\n\t</db_infos>\n"
    "\t<periods>\n\t</periods>\n"
    "\t<symptoms>\n\t</symptoms>\n"
    "\t<moods>\n\t</moods>\n"
    "\t<pills>\n\t</pills>\n"
    "\t<fitbit_exercises>\n\t</fitbit_exercises>\n";

TEST_F(BackupTest, EmptyDatabaseGivesTheExactDocument) {
    DatabaseHandle db = emptyDatabase();
    EXPECT_EQ(MNDataCodec::xmlEncodedDataOfDatabase(db, nullptr),
              std::string("<?xml version=\"1.0\"?>\n<backup version=\"1.0\">\n") + kEmptySections +
                  "\t<notes>\n\t</notes>\n</backup>");

    // Passing LiveValues hands the writer the two flags directly. ttcMode is set and the luteal
    // flag keeps its default, which gives the 1 and the 0 in the expected settings.
    MNDataCodec::LiveValues live;
    live.ttcMode = true;
    EXPECT_EQ(MNDataCodec::xmlEncodedDataOfDatabase(db, {{"companionDataOnly", true}}, live),
              "<?xml version=\"1.0\"?>\n<companion_data version=\"1.0\">\n"
              "\t<db_infos>\n"
              "\t\t<db_info>\n\t\t\t<key>CompanionTTCPredictUsingLutealKey</key>\n\t\t\t<value>0</value>\n\t\t</db_info>\n"
              "\t\t<db_info>\n\t\t\t<key>CompanionTTCModeKey</key>\n\t\t\t<value>1</value>\n\t\t</db_info>\n"
              "\t</db_infos>\n"
              "\t<periods>\n\t</periods>\n"
              "\t<symptoms>\n\t</symptoms>\n"
              "\t<moods>\n\t</moods>\n"
              "\t<pills>\n\t</pills>\n"
              "\t<fitbit_exercises>\n\t</fitbit_exercises>\n"
              "\t<ovulations>\n\t</ovulations>\n"
              "\t<notes>\n\t</notes>\n</companion_data>");

    // A database without tables still gives a document, with every section empty.
    DatabaseHandle bare = Database::open(foundation::Folders::temporary() / "bare.sqlite",
                                         Database::OpenMode::ReadWriteCreate);
    // The option is given as the integer 1 here and as true elsewhere. Leaving out lifestyle drops
    // the fitbit_exercises section altogether instead of writing it empty.
    EXPECT_EQ(MNDataCodec::xmlEncodedDataOfDatabase(bare, {{"excludeLifestyle", 1}}),
              "<?xml version=\"1.0\"?>\n<backup version=\"1.0\">\n"
              "\t<db_infos>\n\t</db_infos>\n\t<periods>\n\t</periods>\n\t<symptoms>\n\t</symptoms>\n"
              "\t<moods>\n\t</moods>\n\t<pills>\n\t</pills>\n\t<notes>\n\t</notes>\n</backup>");
}

// Period and cycle lengths are stored one lower than they are written: 3 becomes 4 and 27 becomes
// 28. The ovulation setting is written as the stored value plus 13 for 0 and 1, while 45 and -2
// both give 14. TempUnitKey, version and Goal pass through unchanged.
TEST_F(BackupTest, SettingsAreWrittenInDays) {
    DatabaseHandle db = emptyDatabase();
    struct Case {
        const char* key;
        const char* stored;
        const char* written;
    } cases[] = {
        {"PeriodDaysKey", "3", "4"},         {"periodDAYSkey", "3", "4"},      {"DefaultCycleKey", "27", "28"},
        {"DefaultOvulationKey", "1", "14"},  {"DefaultOvulationKey", "0", "13"}, {"DefaultOvulationKey", "45", "14"},
        {"DefaultOvulationKey", "-2", "14"}, {"TempUnitKey", "1", "1"},        {"version", "11", "11"},
        {"Goal", "a<b&c", "a<b&c"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(db->executeUpdate("INSERT INTO db_info (key, value) values (?, ?)", {c.key, c.stored}));
    EXPECT_TRUE(db->executeUpdate("INSERT INTO db_info (key, value) values ('NoValue', NULL)"));

    std::string text = MNDataCodec::xmlEncodedDataOfDatabase(db, nullptr);
    Parsed doc = parse(text);
    auto rows = doc.entries("db_infos");
    // The loop below pairs rows with cases by position, so the counts must agree and the writer
    // must keep insertion order.
    ASSERT_EQ(rows.size(), std::size(cases)); // the row without a value is left out
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(field(rows[i], "key"), cases[i].key);
        EXPECT_EQ(field(rows[i], "value"), cases[i].written) << cases[i].key << " " << cases[i].stored;
    }
    // parse() has already undone the escapes, so the raw text is searched to show that a value
    // goes out escaped.
    EXPECT_NE(text.find("<value>a&lt;b&amp;c</value>"), std::string::npos);
}

// Tests the note writer by itself: rows go into a database apart from the live store, and the
// names for symptoms, moods and pills are passed in rather than read from a catalogue.
class NoteWriting : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        db = emptyDatabase();
    }
    std::int64_t note(DayKey day, const std::string& otherData, const std::string& symptoms = "",
                      const std::string& moods = "", const std::string& remark = "", double weight = 0) {
        // The bound values follow the column list, not the order of this method's parameters:
        // remark and weight come before symptoms, moods and other_data. Each note gets intimate 1
        // and temperature 36.5.
        EXPECT_TRUE(db->executeUpdate(
            "INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods, other_data) values "
            "(?, 1, ?, ?, 36.5, ?, ?, ?)",
            {day, remark, weight, symptoms, moods, otherData}));
        return db->lastInsertRowId();
    }
    std::string notes(bool excludeTextNotes = false) {
        ResultSet rs = db->executeQuery("SELECT * FROM ptnotes2 ORDER BY yyyymmdd");
        // Symptom 5 and mood 2 are the known names, so other ids test the unknown case. Of the
        // eight flags, the first leaves out fertility, the fifth advanced intimacy, the seventh
        // text notes and the eighth lifestyle, as the Exclusion rows further down use them.
        return MNDataCodec::xmlFromNoteResultSet(rs, {{"5", "Cramps"}}, {{"2", "Happy"}}, {}, false, false, false,
                                                 false, false, false, excludeTextNotes, false);
    }
    Node onlyNote(const std::string& entries) {
        // The writer returns entries without a root, so they are wrapped to make a document that
        // parses. The member keeps the returned node valid until the next call replaces the
        // document; nodes from an earlier call must not be used after that.
        parsed = parse("<notes>\n" + entries + "</notes>");
        Node first = BackupXmlDocument::firstChildElement(parsed.document->root());
        EXPECT_TRUE(first);
        return first;
    }
    DatabaseHandle db;
    Parsed parsed;
};

TEST_F(NoteWriting, FieldsOfAPlainNote) {
    note(20180401, "", "5:2,bad,7:1", "2,9", "", static_cast<float>(123.4));
    std::string entries = notes();
    Node n = onlyNote(entries);
    // Without other_data every fertility and intimacy detail is still there, as 0.
    for (const char* key : {"ttc_opk", "ttc_fm", "ttc_ferning", "ttc_ovw", "ttc_artiinsem", "ttc_intrainsem",
                            "ttc_vitro", "pregnancy_test", "temp_hhmmss", "temp_disregarded", "intimate_protected",
                            "intimate_orgasm", "intimate_position"}) {
        EXPECT_EQ(field(n, key), "0") << key;
    }
    // The float nearest to 123.4 is about 123.4000015, which six decimals show as 123.400002. 36.5
    // is exact in binary, so its decimals end in zeros.
    EXPECT_EQ(field(n, "weight"), "123.400002");
    EXPECT_EQ(field(n, "temp"), "36.500000");
    EXPECT_EQ(field(n, "intimate"), "1");
    EXPECT_FALSE(has(n, "remark")); // an empty remark is left out
    EXPECT_FALSE(has(n, "pregnancy_info"));
    EXPECT_FALSE(has(n, "exercise_infos"));

    // The piece without a colon is skipped; an id the catalogue lacks is named "(null)".
    EXPECT_NE(entries.find("\t\t\t<symptoms>\n"
                           "\t\t\t\t<symptom>\n\t\t\t\t\t<name><![CDATA[Cramps]]></name>\n\t\t\t\t\t<value>2</value>\n"
                           "\t\t\t\t</symptom>\n"
                           "\t\t\t\t<symptom>\n\t\t\t\t\t<name><![CDATA[(null)]]></name>\n\t\t\t\t\t<value>1</value>\n"
                           "\t\t\t\t</symptom>\n"
                           "</symptoms>\n"),
              std::string::npos)
        << entries;
    // Searched in the raw text because parsing would hide the layout: the closing tag has no
    // indent although the opening one has three tabs, and the mood lines stand at the same depth
    // as their parent.
    EXPECT_NE(entries.find("\t\t\t<moods>\n\t\t\t<mood><![CDATA[Happy]]></mood>\n"
                           "\t\t\t<mood><![CDATA[(null)]]></mood>\n</moods>\n"),
              std::string::npos)
        << entries;
}

TEST_F(NoteWriting, PregnancyAndLifestyleDetails) {
    // Holds one exercise of each type from 0 to 3, two sleeps of different type and an empty step
    // list. The delivery record lacks baby_name and baby_height, so the test sees how absent
    // fields are written.
    nlohmann::json other = {
        {"pregnancy_info", {{"delivery_status", 0}, {"baby_gender", 2}, {"baby_weight", 7.25}, {"baby_note", "n"}}},
        {"exercise_infos",
         {{{"type", 0}, {"std_id", 12}, {"compute_mode", 1}, {"minutes", 30}, {"calories", 120.5}},
          {{"type", 1}, {"minutes", 10}},
          {{"type", 2}, {"hk_type", 37}, {"minutes", 5}},
          {{"type", 3}, {"fb_act_id", "90013"}, {"minutes", 15}}}},
        {"sleep_infos",
         {{{"type", 1}, {"start_yyyymmdd", 20180331}, {"start_hhmmss", 230000}, {"end_yyyymmdd", 20180401},
           {"end_hhmmss", 70000}, {"fb_log_id", "ignored"}},
          {{"type", 3}, {"fb_log_id", "L1"}, {"fb_duration", 27000}}}},
        {"water_infos", {{{"amount", 64}}}},
        {"step_infos", nlohmann::json::array()},
    };
    note(20180401, other.dump());
    std::string entries = notes();
    Node n = onlyNote(entries);

    Node info = BackupXmlDocument::firstChildNamed(n, "pregnancy_info");
    // The order is the writer's own: the JSON object keeps its keys sorted, which would put
    // baby_gender first. baby_height appears although the record has none.
    EXPECT_EQ(childNames(info), (std::vector<std::string>{"delivery_status", "baby_name", "baby_gender",
                                                          "baby_weight", "baby_height", "baby_note"}));
    EXPECT_NE(entries.find("\t\t\t\t<baby_name><![CDATA[(null)]]></baby_name>\n"), std::string::npos);
    EXPECT_EQ(field(info, "baby_weight"), "7.250000");

    // Collects the field names per exercise, so one comparison covers which entries are written,
    // their order and the fields of each source. Types 2 and 3 store no calories, yet the field is
    // expected for them too.
    std::vector<std::vector<std::string>> exercises;
    for (Node e = BackupXmlDocument::firstChildElement(BackupXmlDocument::firstChildNamed(n, "exercise_infos")); e;
         e = BackupXmlDocument::nextSiblingElement(e)) {
        exercises.push_back(childNames(e));
    }
    // The hand-entered exercise (type 1) has no stored form and is not written.
    EXPECT_EQ(exercises, (std::vector<std::vector<std::string>>{
                             {"minutes", "calories", "type", "std_id", "compute_mode"},
                             {"minutes", "calories", "type", "hk_type"},
                             {"minutes", "calories", "type", "fb_act_id"}}));

    Node sleeps = BackupXmlDocument::firstChildNamed(n, "sleep_infos");
    Node first = BackupXmlDocument::firstChildElement(sleeps);
    Node second = BackupXmlDocument::nextSiblingElement(first);
    // The list is exact, so it also shows that the fb_log_id stored with a type 1 sleep is
    // dropped; the type 3 sleep below keeps its own.
    EXPECT_EQ(childNames(first),
              (std::vector<std::string>{"start_yyyymmdd", "start_hhmmss", "end_yyyymmdd", "end_hhmmss", "type"}));
    EXPECT_EQ(field(second, "fb_log_id"), "L1");
    EXPECT_EQ(field(second, "fb_duration"), "27000");
    EXPECT_EQ(field(BackupXmlDocument::firstChildElement(BackupXmlDocument::firstChildNamed(n, "water_infos")), "amount"),
              "64");
    EXPECT_FALSE(has(n, "step_infos")); // an empty list is left out

    // Without text notes the delivery record keeps only its status.
    Node reduced = onlyNote(notes(true));
    // The onlyNote call above has replaced the parsed document, so n, info and the sleep nodes
    // must not be used from here on. The exclusion drops gender and weight as well as the name and
    // the note.
    EXPECT_EQ(childNames(BackupXmlDocument::firstChildNamed(reduced, "pregnancy_info")),
              std::vector<std::string>{"delivery_status"});
}

TEST_F(NoteWriting, UnreadableOtherDataCountsAsEmpty) {
    // The text does not parse, but the note must still be written, with its zeros, rather than
    // stop the document.
    note(20180401, "{not json");
    Node n = onlyNote(notes());
    EXPECT_EQ(field(n, "ttc_opk"), "0");
    EXPECT_FALSE(has(n, "pregnancy_info"));
}

// other_data is read in one pass where it has the application's plain shape and as a tree
// otherwise; whatever a note holds, both readings write the same entry, in every exclusion.
TEST_F(NoteWriting, OnePassReadingOfOtherDataWritesWhatTheTreeWrites) {
    struct Case {
        const char* name;
        std::string otherData;
        // States which path the text takes: true when OtherDataScan accepts it, false when the
        // writer has to fall back to the tree. Checking it keeps a case from comparing the tree
        // with itself unnoticed.
        bool readInOnePass;
    };
    // The scan is expected to take empty text, loosely typed values and lists of objects, and to
    // turn down such things as delivery records, escapes and repeated keys. 18446744073709551616
    // is one past the largest unsigned 64-bit integer and -9223372036854775809 one below the
    // smallest signed one. Keep the third case in its place, since it is used again by index at
    // the end.
    const Case cases[] = {
        {"none", "", true},
        {"as the application writes it",
         R"({"ttc_opk":2,"ttc_fm":1,"temp_hhmmss":70000,"intimate_protected":2,"intimate_orgasm":1,)"
         R"("exercise_infos":[{"calories":180.5,"compute_mode":0,"minutes":30.0,"std_id":1220,"type":0}],)"
         R"("step_infos":[{"count":9000,"distance":3.2,"type":2}],)"
         R"("sleep_infos":[{"end_hhmmss":63000,"end_yyyymmdd":20180401,"start_hhmmss":230000,)"
         R"("start_yyyymmdd":20180331,"type":2}],"water_infos":[{"amount":48},{"amount":16}],)"
         R"("nutrition_infos":[{"calories":512.25,"type":1}]})",
         true},
        {"values of other kinds",
         R"({"ttc_opk":"3 tests","ttc_fm":2.9,"ttc_ferning":-2.9,"ttc_ovw":true,"ttc_vitro":false,)"
         R"("pregnancy_test":null,"temp_hhmmss":999999999999999999,"temp_disregarded":-999999999999999999,)"
         R"("intimate_position":1e3,"intimate_orgasm":"x"})",
         true},
        {"sources of every kind",
         R"({"exercise_infos":[{"type":1,"minutes":5},{"type":2,"hk_type":37,"minutes":"12.5"},)"
         R"({"type":3,"fb_act_id":90013,"fb_log_id":"L-1","calories":null},{"type":-1},{"type":"3","fb_act_id":2.5},)"
         R"({}],"sleep_infos":[{"type":3,"fb_log_id":77,"fb_duration":"27000"},{"type":3}],)"
         R"("step_infos":[{"count":-4,"distance":"1,5","type":true}],"water_infos":[{"amount":null},{"other":1}]})",
         true},
        {"lists and scalars in unexpected places",
         R"({"ttc_opk":[{"a":1}],"exercise_infos":5,"water_infos":[],"sleep_infos":"none","unknown":[{"x":1}]})",
         true},
        {"texts that need escaping", R"({"exercise_infos":[{"type":3,"fb_log_id":"<a&b>"}]})", true},
        {"a delivery record", R"({"ttc_opk":1,"pregnancy_info":{"delivery_status":2,"baby_name":"Ann"}})", false},
        {"escapes and non-ASCII texts",
         "{\"exercise_infos\":[{\"type\":3,\"fb_log_id\":\"caf\xC3\xA9\\n\"}],\"ttc_fm\":\"\\u0033\"}", false},
        {"repeated keys", R"({"ttc_opk":1,"ttc_opk":2,"water_infos":[{"amount":1,"amount":2}]})", false},
        {"numbers past the integers", R"({"ttc_opk":18446744073709551616,"temp_hhmmss":-9223372036854775809})", false},
        {"lists of numbers", R"({"water_infos":[1,{"amount":2}]})", false},
        {"not JSON", "{not json", false},
        {"a list at the top", "[1]", false},
    };
    struct Exclusion {
        const char* name;
        bool fertility, advancedIntimacy, textNotes, lifestyle;
    };
    const Exclusion exclusions[] = {{"nothing", false, false, false, false},
                                    {"fertility", true, false, false, false},
                                    {"advanced intimacy", false, true, false, false},
                                    {"text notes", false, false, true, false},
                                    {"lifestyle", false, false, false, true}};
    auto written = [&](const Exclusion& e, bool tree) {
        MNDataCodec::setReadsOtherDataAsTreeForTesting(tree);
        // Opened anew for each call, because the writer reads the result set to its end.
        ResultSet rs = db->executeQuery("SELECT * FROM ptnotes2 ORDER BY yyyymmdd");
        std::string text = MNDataCodec::xmlFromNoteResultSet(rs, {{"5", "Cramps"}}, {{"2", "Happy"}}, {}, e.fertility,
                                                             false, false, false, e.advancedIntimacy, false,
                                                             e.textNotes, e.lifestyle);
        // The switch is static, so it is turned off again before returning; left on, later writes
        // would use the tree as well and the comparison would prove nothing.
        MNDataCodec::setReadsOtherDataAsTreeForTesting(false);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OtherDataScan().read(c.otherData), c.readInOnePass);
        ASSERT_TRUE(db->executeUpdate("DELETE FROM ptnotes2"));
        note(20180401, c.otherData, "5:2", "2", "remark");
        for (const Exclusion& e : exclusions) {
            const std::string tree = written(e, true);
            EXPECT_EQ(written(e, false), tree) << e.name;
            // Two empty results would also be equal, so this makes sure that a note was written in
            // the first place.
            EXPECT_NE(tree.find("<yyyymmdd>20180401</yyyymmdd>"), std::string::npos);
        }
    }
    // The other kinds are read as the value readers read them.
    ASSERT_TRUE(db->executeUpdate("DELETE FROM ptnotes2"));
    note(20180401, cases[2].otherData);
    Node n = onlyNote(notes());
    // A text gives its leading digits, so "3 tests" is read as 3. Decimals are cut toward zero, so
    // 2.9 gives 2 and -2.9 gives -2, and true counts as 1.
    EXPECT_EQ(field(n, "ttc_opk"), "3");
    EXPECT_EQ(field(n, "ttc_fm"), "2");
    EXPECT_EQ(field(n, "ttc_ferning"), "-2");
    EXPECT_EQ(field(n, "ttc_ovw"), "1");
    // Values beyond 32 bits stop at the nearest limit instead of wrapping: 999999999999999999
    // gives 2147483647 and its negative gives -2147483648.
    EXPECT_EQ(field(n, "temp_hhmmss"), "2147483647");
    EXPECT_EQ(field(n, "temp_disregarded"), "-2147483648");
    EXPECT_EQ(field(n, "intimate_position"), "1000");
}

// Texts that a careless writer would turn into broken markup survive the trip and the document
// is well-formed XML.
TEST_F(BackupTest, TextsThatLookLikeMarkupRoundTrip) {
    // The sequence ]]> would end a CDATA section early, while & and < start markup in ordinary
    // text; the rows spread these over names, image names, the value map and the activity id.
    exec("INSERT INTO symptoms (name, image_name, hidden, custom, value_map) values (?, ?, 0, 1, ?)",
         {"Itch ]]> & <b>", "img&<x>", "light & mild,<b>heavy</b>"});
    exec("INSERT INTO moods (name, image_name, hidden, custom) values (?, ?, 0, 1)", {"a]]]]>b", "m&m"});
    exec("INSERT INTO pills (name, image_name, hidden) values (?, ?, 0)", {"P]]>ill", "pic]]>.png"});
    exec("INSERT INTO fitbit_exercises (name, act_id) values (?, ?)", {"Row <&>", "9&<1"});
    // XML parsers turn \r\n and a lone \r into \n, so the carriage returns here and in the next
    // note come back only if the writer protects them.
    exec("INSERT INTO ptnotes2 (yyyymmdd, remark, symptoms, moods, pills, other_data) values (?, ?, ?, ?, ?, ?)",
         {20180401, "a]]>b & <c>", "", "", "",
          nlohmann::json{{"pregnancy_info",
                          {{"baby_name", "x]]>y"}, {"baby_note", "line1\r\nline2"}, {"delivery_status", 0},
                           {"baby_gender", 1}, {"baby_weight", 7.5}, {"baby_height", 20.0}}},
                         {"exercise_infos",
                          {{{"type", 3}, {"fb_act_id", "<a&b>"}, {"fb_log_id", "]]>"}, {"minutes", 1}, {"calories", 2}}}}}
              .dump()});
    // The literals are joined at run time because a hex escape takes as many hex digits as follow:
    // \x01 written directly before "bell" would swallow the b and the e.
    exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (?, ?)",
         {20180402, std::string("tab\there\rcarriage") + "\x01" + "bell\x07 \xEF\xBF\xBE end \xC3\xA9 \xF0\x9F\x98\x80"});
    auto before = snapshot();

    std::string text = write();
    const fs::path document = saveDocument(text, "markup.xml");
    // Where xmllint is installed, an outside parser checks that the document is well formed;
    // elsewhere the round trip below is the whole test.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        std::string command = "xmllint --noout '" + document.string() + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << text;
    }
    ASSERT_EQ(restore(text), MNDataRestoreResultRestored);

    // Characters that XML cannot carry (U+0001, U+0007, U+FFFE) are the only change.
    for (auto& line : before["notes"]) {
        for (std::string bad : {std::string("\x01"), std::string("\x07"), std::string("\xEF\xBF\xBE")}) {
            // The search starts over after each erase, so repeated characters go too. It is the
            // expected text that is edited, not the restored one, so a stray change in the result
            // still fails.
            for (auto at = line.find(bad); at != std::string::npos; at = line.find(bad)) line.erase(at, bad.size());
        }
    }
    EXPECT_EQ(snapshot(), before);
}

// A store made elsewhere may hold Latin-1 bytes: each comes back as the U+FFFD the screens show
// for it, in a note's remark, a catalogue name and a value, never as a shorter text.
TEST_F(BackupTest, BytesThatAreNoUtf8ComeBackAsTheScreensShowThem) {
    const std::string shown = "\xEF\xBF\xBD";
    struct Case {
        const char* where;
        std::string stored, restored;
    };
    // The number of marks follows the bytes, not the sequences: the cut-off pair E2 82 gives two
    // and the overlong pair C0 AF gives two. The inserts below pick their texts by index, so the
    // order of the cases matters.
    const Case cases[] = {
        {"remark", "H\xE8llo \x85", "H" + shown + "llo " + shown},
        {"symptom", "Kr\xE4mpfe <&>", "Kr" + shown + "mpfe <&>"},
        {"mood", "\xE2\x82 cut short", shown + shown + " cut short"},
        {"pill", "over\xC0\xAFlong", "over" + shown + shown + "long"},
        {"symptom values", "l\xE9ger,fort", "l" + shown + "ger,fort"},
    };
    exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (?, ?)", {20180403, cases[0].stored});
    exec("INSERT INTO symptoms (name, image_name, hidden, custom, value_map) values (?, 'i', 0, 1, ?)",
         {cases[1].stored, cases[4].stored});
    exec("INSERT INTO moods (name, image_name, hidden, custom) values (?, 'i', 0, 1)", {cases[2].stored});
    exec("INSERT INTO pills (name, image_name, hidden) values (?, 'i', 0)", {cases[3].stored});
    ASSERT_EQ(restore(write()), MNDataRestoreResultRestored);
    const auto after = snapshot();
    for (const Case& c : cases) {
        bool found = false;
        for (const auto& [table, lines] : after)
            for (const auto& line : lines) found = found || line.find(c.restored) != std::string::npos;
        EXPECT_TRUE(found) << c.where << " does not come back as shown";
    }
}

class PartnerCopy : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        // Long cycles (50 days) from 2016-09-01, so that the three newest reach back further
        // than the note window; ovulation results for each, a recorded ovulation now and then,
        // and a note every day from 2017-09-01.
        DayKey key = 20160901;
        // Twelve starts 50 days apart end at 2018-03-05; the third newest is 2017-11-25, four days
        // before the note window opens. Type 0 marks a start, type 1 an end four days later and
        // type 4 a recorded ovulation, which the first cycle and every third one after it get.
        for (int i = 0; i < 12; ++i) {
            exec("INSERT INTO periods (type, yyyymmdd, date) values (0, ?, 0)", {key});
            exec("INSERT INTO periods (type, yyyymmdd, date) values (1, ?, 0)", {DayKeyAddingDays(key, 4)});
            exec("INSERT INTO ovulations (cycle, ov_master, ov_temp_coverline) values (?, ?, 36.5)",
                 {key, DayKeyAddingDays(key, 14)});
            if (i % 3 == 0) exec("INSERT INTO periods (type, yyyymmdd, date) values (4, ?, 0)", {DayKeyAddingDays(key, 13)});
            key = DayKeyAddingDays(key, 50);
        }
        for (DayKey day = 20170901; day <= 20180401; day = DayKeyAddingDays(day, 1)) {
            exec("INSERT INTO ptnotes2 (yyyymmdd, intimate, other_data) values (?, 1, ?)",
                 {day, R"({"intimate_protected":1,"intimate_orgasm":2,"intimate_position":3})"});
        }
        // The rows went in by SQL, past the Period class, so whatever it has cached must go before
        // the writer or a test asks it for periods.
        Period::clearCache();
        defaults().setBool(TTCModeKey, true);
        defaults().setBool(TTCPredictUsingLutealKey, true);
    }
    // Steps through real dates, since adding to the number would give keys like 20170931: 20170930
    // plus one day is 20171001. Keeping the local time stops a daylight-saving change from moving
    // the result to another day. The key must be a valid date, as the optional is dereferenced.
    static DayKey DayKeyAddingDays(DayKey key, int days) {
        return DayKeyFromDate(DateByAddingDaysKeepingLocalTime(*DateFromDayKey(key), days));
    }
    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
    // Keeps document order, so comparing with a sorted query also checks the order in which the
    // writer puts the entries.
    static std::vector<DayKey> keys(const std::vector<Node>& entries, const char* name = "yyyymmdd") {
        std::vector<DayKey> list;
        for (Node n : entries) list.push_back(std::stoll(field(n, name)));
        return list;
    }
    std::vector<DayKey> column(const std::string& sql, const SqlArgs& args) {
        std::vector<DayKey> list;
        // This method hides the inherited one of the same name, so the base version has to be
        // called by its qualified name.
        for (const auto& v : storetest::StoreTest::column(live(), sql, args)) list.push_back(std::stoll(v));
        return list;
    }

    const DayKey windowStart = 20171129; // 124 days before 2018-04-02
};

TEST_F(PartnerCopy, HoldsTheWindowAndThePeriodsThePredictionsUse) {
    auto earliest = Period::earliestStartPeriodAffectingComputation();
    ASSERT_TRUE(earliest);
    ASSERT_LT(earliest->yyyymmdd(), windowStart); // so that the period window reaches further back
    const DayKey periodStart = earliest->yyyymmdd();

    Parsed doc = parse(write({{"companionDataOnly", true}}));
    EXPECT_EQ(BackupXmlDocument::name(doc.document->root()), "companion_data");
    EXPECT_EQ(keys(doc.entries("notes")),
              column("SELECT yyyymmdd FROM ptnotes2 WHERE yyyymmdd >= ? ORDER BY yyyymmdd", {windowStart}));
    EXPECT_EQ(keys(doc.entries("periods")),
              column("SELECT yyyymmdd FROM periods WHERE yyyymmdd >= ? ORDER BY yyyymmdd", {periodStart}));
    EXPECT_EQ(keys(doc.entries("ovulations"), "cycle"),
              column("SELECT cycle FROM ovulations WHERE cycle >= ? ORDER BY cycle", {periodStart}));
    EXPECT_EQ(field(doc.entries("ovulations").front(), "ov_temp_coverline"), "36.500000");

    Node note = doc.entries("notes").front();
    EXPECT_EQ(field(note, "intimate"), "1");
    // The seed stores 1, 2 and 3 for these, so the partner copy drops them although no exclusion
    // was asked for; the intimate field itself stays.
    for (const char* key : {"intimate_protected", "intimate_orgasm", "intimate_position"}) EXPECT_FALSE(has(note, key));

    auto settings = doc.entries("db_infos");
    ASSERT_GE(settings.size(), 2u);
    EXPECT_EQ(field(settings[settings.size() - 2], "key"), "CompanionTTCPredictUsingLutealKey");
    EXPECT_EQ(field(settings[settings.size() - 2], "value"), "1");
    EXPECT_EQ(field(settings.back(), "key"), "CompanionTTCModeKey");
    EXPECT_EQ(field(settings.back(), "value"), "1");

    // A cloud backup of the same data holds everything, periods newest first, and no ovulations.
    Parsed cloud = parse(write());
    EXPECT_EQ(keys(cloud.entries("periods")), column("SELECT yyyymmdd FROM periods ORDER BY yyyymmdd DESC", {}));
    EXPECT_EQ(cloud.entries("notes").size(), static_cast<std::size_t>(count("ptnotes2")));
    EXPECT_FALSE(cloud.section("ovulations"));
    EXPECT_EQ(field(cloud.entries("notes").front(), "intimate_position"), "3");
}

TEST_F(PartnerCopy, Exclusions) {
    // Recorded ovulations (type 4) survive when periods are left out, but are cut at the note
    // window instead of the longer period window. With this seed that leaves one, on 2017-12-08:
    // the start of 2017-11-25 plus 13 days.
    Parsed onlyOvulations = parse(write({{"companionDataOnly", true}, {"excludePeriods", true}}));
    EXPECT_EQ(keys(onlyOvulations.entries("periods")),
              column("SELECT yyyymmdd FROM periods WHERE type = 4 AND yyyymmdd >= ? ORDER BY yyyymmdd", {windowStart}));

    // Adding the fertility exclusion removes the type 4 rows too. The note is reduced to three
    // fields, and weight stays even with lifestyle left out.
    Parsed nothing = parse(write({{"companionDataOnly", true}, {"excludePeriods", true}, {"excludeFertility", true},
                                  {"excludeIntimacy", true}, {"excludeLifestyle", true}}));
    EXPECT_TRUE(nothing.entries("periods").empty());
    EXPECT_TRUE(nothing.entries("ovulations").empty());
    EXPECT_FALSE(nothing.section("fitbit_exercises"));
    Node note = nothing.entries("notes").front();
    EXPECT_EQ(childNames(note), (std::vector<std::string>{"yyyymmdd", "weight", "pill"}));

    defaults().setBool(TTCModeKey, false);
    Parsed ttcOff = parse(write({{"companionDataOnly", true}}));
    EXPECT_TRUE(ttcOff.section("ovulations"));
    EXPECT_TRUE(ttcOff.entries("ovulations").empty());
    EXPECT_EQ(field(ttcOff.entries("db_infos").back(), "value"), "0");
}

// The partner copy holds a window of days: its buffer is sized for the window, not for every note
// of every year, which it would otherwise take and zero for nothing.
TEST_F(PartnerCopy, IsSizedForItsWindow) {
    {
        // One transaction spares thousands of separate commits. The block ends before write(),
        // which copies the database file and so needs the rows committed.
        Database::Transaction unit(live());
        // Adds 6453 days, which makes 6666 notes with the seed, while the partner window from
        // 2017-11-29 to 2018-04-01 holds 124 of them.
        for (DayKey day = 20000101; day < 20170901; day = DayKeyAddingDays(day, 1))
            exec("INSERT INTO ptnotes2 (yyyymmdd, intimate) values (?, 1)", {day});
        ASSERT_TRUE(unit.commit());
    }
    const std::string partner = write({{"companionDataOnly", true}});
    const std::string cloud = write();
    // Capacity is compared because the partner text is short in either case, and an oversized
    // reservation would not show in its size. 124 of 6666 notes is under 2 percent, so a tenth
    // leaves room for the parts that do not grow with the notes.
    EXPECT_LT(partner.capacity(), cloud.capacity() / 10)
        << "partner " << partner.size() << " bytes, cloud " << cloud.size() << " bytes";
}

// A partner upload runs on a worker thread: the names and flags it needs from the live store are
// read on the main loop.
TEST_F(BackupTest, WriterOnAWorkerThreadReadsTheStoreOnTheMainLoop) {
    exec("INSERT INTO symptoms (pk, name, hidden, custom, value_map) values (500, 'Worker itch', 0, 1, '')");
    exec("INSERT INTO ptnotes2 (yyyymmdd, symptoms) values (20180401, '500:1')");
    DatabaseHandle copy = copyOfLive();
    // The wait below has to keep running the main loop. Calling get() at once would block this
    // thread, and the worker would wait for an answer from a main loop that no longer turns.
    auto done = std::async(std::launch::async, [copy] { return MNDataCodec::xmlEncodedDataOfDatabase(copy, nullptr); });
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) foundation::RunLoop::main().runUntilIdle();
    std::string text = done.get();
    EXPECT_NE(text.find("<name><![CDATA[Worker itch]]></name>\n\t\t\t\t\t<value>1</value>"), std::string::npos);
}

} // namespace
} // namespace backuptest
