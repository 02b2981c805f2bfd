// A backup restores what it was written from. Whatever row the reader stores from a document it
// accepts, the document the writer makes of that store is accepted and restores the same rows;
// and a store that already holds rows the reader would never store still backs up into a
// document that restores.

#include "tests/model/BackupTestFixture.h"

namespace backuptest {
namespace {

// Every row of every table the document carries, each column quoted as SQLite holds it (type and
// value). Catalogue entries and notes in storage order: two stores decoded the same way number
// them alike. Period events in the order of their values: the writer puts the newest first.
std::string everyRow(Database& db) {
    // The result is one text with a line for each row, each starting with its table's name, so
    // comparing two stores is a single string comparison and a mismatch shows the table and
    // column. The tables are visited in a fixed order, since another order would make equal stores
    // compare unequal.
    std::string text;
    for (const char* table : {"db_info", "periods", "symptoms", "moods", "pills", "fitbit_exercises", "ovulations",
                              "ptnotes2"}) {
        // The writer may change the order of period rows, so their primary keys may change as
        // well. This flag therefore does two things for periods: it drops pk from the line and
        // sorts by the line itself. For the other tables pk and row order are part of what must
        // match.
        const bool byValue = std::string(table) == "periods";
        std::vector<std::string> columns;
        // The columns come from the table itself rather than from a list kept here, so a column
        // added to the schema is compared without a change to this helper.
        ResultSet info = db.executeQuery(std::string("PRAGMA table_info(") + table + ")");
        while (info.next()) columns.push_back(info.stringForColumn("name"));
        // Starting from an empty string lets every column be appended in the same way with ||. In
        // SQL, joining NULL to a text gives NULL, which would wipe out the whole line; quote()
        // avoids that by turning NULL into the word NULL. It also keeps types apart: the integer 1
        // gives 1 and the text gives '1'. A period of type 0 on 1 April 2018 contributes |type=0
        // and |yyyymmdd=20180401.
        std::string select = "SELECT ''";
        for (const auto& column : columns)
            if (!(byValue && column == "pk")) select += " || '|" + column + "=' || quote(\"" + column + "\")";
        // For periods the sort uses the finished line, so two stores holding the same events give
        // the same text whatever order they were inserted in. Duplicate events stay as duplicate
        // lines, so losing one of them is still noticed.
        ResultSet rs = db.executeQuery(select + " AS line FROM " + table + (byValue ? " ORDER BY line" : " ORDER BY rowid"));
        while (rs.next()) text += std::string(table) + rs.stringForColumnIndex(0) + "\n";
    }
    return text;
}

// What the writer takes from the live store, read from `db` as the record classes read theirs.
MNDataCodec::LiveValues liveValuesOf(Database& db, bool ttcMode) {
    // These values must come from the same database that is being written. Ids are given out
    // separately in each store, so names taken from another store could pair a note's ids with the
    // wrong catalogue entries.
    MNDataCodec::LiveValues live;
    auto names = [&](const char* table) {
        MNDataCodec::IDNameMap map;
        // The keys are primary keys as text, the form in which notes refer to catalogue entries:
        // 77 in a pills column, or the part before the colon in a symptom such as 77:2. An entry
        // whose name is NULL still gets a place in the map, with an empty name.
        ResultSet rs = db.executeQuery(std::string("SELECT pk, ifnull(name, '') FROM ") + table);
        while (rs.next()) map[std::to_string(rs.longForColumnIndex(0))] = rs.stringForColumnIndex(1);
        return map;
    };
    live.symptomNames = names("symptoms");
    live.moodNames = names("moods");
    live.pillNames = names("pills");
    // A partner copy then carries every day.
    live.earliestStartAffectingComputation = EarliestRecordDayKey;
    live.ttcMode = ttcMode;
    return live;
}

// Every call opens a separate in-memory database, which exists only as long as its connection, so
// cases cannot see each other's rows. It has no tables at first: decoded() hands it to the reader
// like that, while tests that insert rows themselves call Schema::createCurrentTables first.
DatabaseHandle newDatabase() { return Database::open(":memory:", Database::OpenMode::ReadWriteCreate); }

// The document as the writer makes it of `db`, shared as a backup or as a partner copy.
std::string documentOf(const DatabaseHandle& db, bool partner) {
    // The partner flag has to reach both arguments: the options select the partner copy, and
    // liveValuesOf turns it into ttcMode, which the ovulation cases need. A plain backup passes
    // null options and ttcMode false.
    const nlohmann::json options = partner ? nlohmann::json{{"companionDataOnly", true}} : nlohmann::json(nullptr);
    return MNDataCodec::xmlEncodedDataOfDatabase(db, options, liveValuesOf(*db, partner));
}

// The catalogues every case's notes may name: a name twice, an empty name and none at all.
const std::string kCatalogues =
    "<symptoms>"
    "<symptom><name><![CDATA[Cramps]]></name><value_map>0,1,2</value_map><image_name>c</image_name>"
    "<hidden>0</hidden><custom>0</custom></symptom>"
    "<symptom><name><![CDATA[]]></name></symptom>"
    "<symptom><name><![CDATA[(null)]]></name><value_map>(null)</value_map><hidden>yes</hidden><custom>7</custom>"
    "</symptom>"
    "<symptom><name><![CDATA[Twice]]></name></symptom><symptom><name><![CDATA[Twice]]></name></symptom>"
    "</symptoms>"
    "<moods><mood><name><![CDATA[Calm]]></name><image_name>m</image_name><hidden>1</hidden><custom>1</custom></mood>"
    "<mood></mood></moods>"
    "<pills><pill><name><![CDATA[Iron]]></name><image_name><![CDATA[p]]></image_name><hidden>0</hidden></pill>"
    "<pill><name><![CDATA[(null)]]></name></pill></pills>";

// The catalogues go in front of the case's own sections, so every document defines the names that
// its notes may use. The partner flag picks the root element and has to agree with the flag given
// to decoded(), which sets the matching options.
std::string backupDocument(const std::string& sections, bool partner = false) {
    const char* root = partner ? "companion_data" : "backup";
    return std::string("<?xml version=\"1.0\"?>\n<") + root + " version=\"1.0\">" + kCatalogues + sections + "</" +
           root + ">";
}

// The day is fixed because these cases are about the other fields. With empty fields the result is
// a note that holds nothing but its day.
std::string noteWith(const std::string& fields) {
    return "<notes><note><yyyymmdd>20180402</yyyymmdd>" + fields + "</note></notes>";
}

// Wraps the fields in one entry of one list inside a note. For example, water_infos, water_info
// and empty fields give a note whose water list has a single entry with nothing in it, which is
// not the same input as an empty list.
std::string listWith(const char* list, const char* item, const std::string& fields) {
    return noteWith(std::string("<") + list + "><" + item + ">" + fields + "</" + item + "></" + list + ">");
}

// One case: `what` labels it in failure messages, `sections` is the markup placed after the
// catalogues, and `partner` chooses between a backup and a partner copy for both reading and
// writing.
struct RoundTrip {
    const char* what;
    std::string sections;
    bool partner = false;
};

// The helper added here works on databases of its own, so these tests compare decoded stores
// directly instead of restoring over the live one.
class BackupRoundTripTest : public BackupTest {
protected:
    // Decodes `document` into a new database; none when the reader refuses it.
    static DatabaseHandle decoded(const std::string& document, bool partner) {
        // The result is also empty when the in-memory database cannot be opened, so callers must
        // check the handle before using it. The options have to match the root element of the
        // document.
        DatabaseHandle db = newDatabase();
        const nlohmann::json options = partner ? nlohmann::json{{"companionDataOnly", true}} : nlohmann::json(nullptr);
        if (!db || !MNDataCodec::decodeXMLDataIntoDatabase(document, *db, options)) return nullptr;
        return db;
    }
};

TEST_F(BackupRoundTripTest, EveryRowTheReaderStoresIsWrittenSoThatItRestoresEqual) {
    // Twenty nines, about 1e20, is more than even an unsigned 64-bit integer holds (its largest
    // value is 18446744073709551615). With a minus sign it is below the signed range too, so
    // integer fields are tried beyond both ends.
    const std::string big = "99999999999999999999";
    // The cases give only input and no expected rows. What the reader makes of an odd value is not
    // fixed here, only that writing and reading it again changes nothing. Several values sit just
    // past a type's limit: 4294967296 is 2 to the power of 32, 1e39 is beyond single precision,
    // whose largest value is about 3.4e38, and 1e300 fits only double precision. A new case must
    // be a document the reader accepts.
    const RoundTrip cases[] = {
        // Settings.
        {"lengths at their edges",
         "<db_infos><db_info><key>PeriodDaysKey</key></db_info><db_info><key>DefaultCycleKey</key><value>0</value>"
         "</db_info><db_info><key>periodDaysKEY</key><value>" + big + "</value></db_info></db_infos>"},
        {"lengths that are no numbers",
         "<db_infos><db_info><key>PeriodDaysKey</key><value>-3</value></db_info><db_info><key>DefaultCycleKey</key>"
         "<value>x</value></db_info></db_infos>"},
        {"ovulation days", "<db_infos><db_info><key>DefaultOvulationKey</key><value>31</value></db_info>"
                           "<db_info><key>DefaultOvulationKey</key></db_info></db_infos>"},
        {"cycle bounds", "<db_infos><db_info><key>DefaultMinCycleKey</key><value>40</value></db_info>"
                         "<db_info><key>DefaultMaxCycleKey</key><value>5x</value></db_info></db_infos>"},
        {"texts", "<db_infos><db_info><key>&lt;&amp;&gt;</key><value>(null)</value></db_info><db_info><value>v</value>"
                  "</db_info><db_info><key>VERSION</key><value>3</value></db_info>"
                  "<db_info><key>CompanionTTCModeKey</key><value>1</value></db_info></db_infos>"},
        // Period events.
        {"periods at the first and last day and every type",
         "<periods><period><yyyymmdd>19700101</yyyymmdd></period><period><yyyymmdd>20991231</yyyymmdd><type>-1</type>"
         "</period><period><yyyymmdd>20180401</yyyymmdd><type>" + big + "</type></period></periods>"},
        // Catalogues alone (every case has them; this one nothing else).
        {"catalogues", "<fitbit_exercises><fitbit_exercise></fitbit_exercise><fitbit_exercise><name><![CDATA[a]]]]><![CDATA[>b]]>"
                       "</name><act_id>(null)</act_id></fitbit_exercise></fitbit_exercises>"},
        // A note's own fields.
        {"a note with nothing but its day", noteWith("")},
        {"flags and numbers at their edges",
         noteWith("<intimate>-1</intimate><pill>5</pill><cm>" + big + "</cm><co_position>-" + big +
                  "</co_position><co_texture>0</co_texture><co_opening>x</co_opening>")},
        {"a weight that is no number", noteWith("<weight>x</weight><temp></temp>")},
        {"decimals finer than the document", noteWith("<weight>0.0000001</weight><temp>36.123456789</temp>")},
        {"decimals finer than a single-precision value", noteWith("<weight>12345.6789</weight><temp>9.87654321</temp>")},
        {"decimals beyond a single-precision value", noteWith("<weight>1e39</weight><temp>-1e39</temp>")},
        {"the largest single-precision values", noteWith("<weight>3.4e38</weight><temp>-3.4e38</temp>")},
        {"remarks", noteWith("<remark><![CDATA[(null)]]></remark>")},
        {"a remark with markup and line ends", noteWith("<remark>a&#13;b]]&gt;c<![CDATA[ <&> ]]></remark>")},
        {"other data at its edges",
         noteWith("<ttc_opk>" + big + "</ttc_opk><temp_hhmmss>-1</temp_hhmmss><intimate_position>x</intimate_position>")},
        {"symptoms, moods and pills by name",
         noteWith("<symptoms><symptom><name><![CDATA[Cramps]]></name><value>" + big + "</value></symptom>"
                  "<symptom><name><![CDATA[]]></name></symptom><symptom><name><![CDATA[Twice]]></name><value>-2</value>"
                  "</symptom><symptom><name><![CDATA[Gone]]></name><value>1</value></symptom><symptom></symptom>"
                  "</symptoms><moods><mood><![CDATA[Calm]]></mood><mood><![CDATA[(null)]]></mood><mood/></moods>"
                  "<pills><pill><![CDATA[Iron]]></pill><pill><![CDATA[Gone]]></pill></pills>")},
        {"empty lists", noteWith("<symptoms></symptoms><moods/><pills/><exercise_infos/><nutrition_infos/>"
                                 "<sleep_infos/><step_infos/><water_infos/>")},
        {"a delivery record without fields", noteWith("<pregnancy_info></pregnancy_info>")},
        {"a delivery record at its edges",
         noteWith("<pregnancy_info><delivery_status>" + big + "</delivery_status><baby_name><![CDATA[(null)]]>"
                  "</baby_name><baby_gender>-1</baby_gender><baby_weight>3.14159265358</baby_weight>"
                  "<baby_height>1e300</baby_height><baby_note><![CDATA[a]]>]]&gt;<![CDATA[b]]></baby_note>"
                  "</pregnancy_info>")},
        // Lifestyle entries of every source.
        {"an exercise without fields", listWith("exercise_infos", "exercise_info", "")},
        {"a standard exercise at its edges",
         listWith("exercise_infos", "exercise_info",
                  "<type>0</type><std_id>" + big + "</std_id><compute_mode>4294967296</compute_mode>"
                  "<minutes>0.0000001</minutes><calories>1e39</calories>")},
        {"a standard exercise with negative numbers",
         listWith("exercise_infos", "exercise_info", "<type>0</type><std_id>-1</std_id><compute_mode>-1</compute_mode>")},
        {"a health-store exercise", listWith("exercise_infos", "exercise_info", "<type>2</type><hk_type>-" + big +
                                                                                   "</hk_type><minutes>12.3456789</minutes>")},
        {"a tracker's exercise without its ids", listWith("exercise_infos", "exercise_info", "<type>3</type>")},
        {"a tracker's exercise", listWith("exercise_infos", "exercise_info",
                                          "<type>3</type><fb_log_id>(null)</fb_log_id><fb_act_id>&lt;9&gt;</fb_act_id>")},
        {"exercises of no source", listWith("exercise_infos", "exercise_info", "<type>1</type>")},
        {"a meal at its edges", listWith("nutrition_infos", "nutrition_info", "<type>3</type><calories>-0.0000004</calories>")},
        {"a night of the tracker without days", listWith("sleep_infos", "sleep_info", "<type>3</type>")},
        {"a night of the tracker with days of none",
         listWith("sleep_infos", "sleep_info", "<type>3</type><start_yyyymmdd>0</start_yyyymmdd><end_yyyymmdd>0"
                                               "</end_yyyymmdd><fb_duration>" + big + "</fb_duration>")},
        {"a night of the tracker with only its end",
         listWith("sleep_infos", "sleep_info", "<type>3</type><end_yyyymmdd>20991231</end_yyyymmdd><end_hhmmss>-1"
                                               "</end_hhmmss><fb_log_id>&lt;log&gt;</fb_log_id>")},
        {"a night of the health store",
         listWith("sleep_infos", "sleep_info", "<type>2</type><start_yyyymmdd>19700101</start_yyyymmdd>"
                                               "<start_hhmmss>" + big + "</start_hhmmss><end_yyyymmdd>19700102"
                                               "</end_yyyymmdd>")},
        {"a night without its end", listWith("sleep_infos", "sleep_info", "<start_yyyymmdd>20180401</start_yyyymmdd>")},
        {"steps at their edges", listWith("step_infos", "step_info", "<count>-" + big + "</count><distance>1e-7"
                                                                        "</distance><type>2</type>")},
        {"water at its edges", listWith("water_infos", "water_info", "<amount>" + big + "</amount>")},
        {"water without an amount", listWith("water_infos", "water_info", "")},
        // A partner copy's ovulation results.
        {"ovulation results at their edges",
         "<ovulations><ovulation><cycle>19700101</cycle></ovulation><ovulation><cycle>20991231</cycle><ov_master>"
         "20991231</ov_master><ov_opk>0</ov_opk><ov_temp_type>" + big + "</ov_temp_type><ov_temp_coverline>"
         "36.1234567</ov_temp_coverline><ov_temp_manual_coverline>1e300</ov_temp_manual_coverline></ovulation>"
         "</ovulations>" + noteWith(""),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // `first` is the reference: the store as the reader builds it from the handwritten
        // document. Comparing against that markup directly would not work, since the reader may
        // normalize values or skip entries.
        DatabaseHandle first = decoded(backupDocument(c.sections, c.partner), c.partner);
        if (!first) {
            // A refusal here means the case itself is badly made, not that the writer failed, so
            // it gets its own message. ADD_FAILURE with continue reports it and still runs the
            // remaining cases, where an ASSERT would end the whole test.
            ADD_FAILURE() << "the case's own document is refused";
            continue;
        }
        // From here on only the writer's output is used. The flag must be the same in both calls,
        // or the document would be read with options for the other kind.
        const std::string document = documentOf(first, c.partner);
        DatabaseHandle second = decoded(document, c.partner);
        if (!second) {
            ADD_FAILURE() << "the written document is refused:\n" << document;
            continue;
        }
        // Both stores come from the same reader, so a difference means the written document lost
        // or changed something on the way. The document is attached to the failure so that the
        // value at fault can be looked up in it.
        EXPECT_EQ(everyRow(*second), everyRow(*first)) << document;
    }
}

// Rows that older versions, imports or damage left in a store, which the reader would never
// store: the backup leaves out what it cannot carry and restores.
TEST_F(BackupRoundTripTest, AStoreHoldingRowsTheReaderWouldRefuseBacksUpIntoADocumentThatRestores) {
    // Most cases put their odd data into the note's other_data as JSON, bound as a parameter so
    // that its quotes need no escaping in the SQL.
    const std::string note = "INSERT INTO ptnotes2 (yyyymmdd, other_data) values (20180402, ?)";
    using Rows = std::vector<std::pair<std::string, SqlArgs>>;
    const struct {
        const char* what;
        // A case may need more than one statement. They run in the order given, each with its own
        // arguments.
        Rows rows;
        bool partner;
    } cases[] = {
        {"a night of the tracker stored with days of 0",
         {{note, {R"({"sleep_infos":[{"type":3,"start_yyyymmdd":0,"end_yyyymmdd":0,"fb_log_id":"1","fb_duration":60}]})"}}},
         false},
        {"a night of the tracker without days", {{note, {R"({"sleep_infos":[{"type":3}]})"}}}, false},
        {"a night of the tracker on no real day",
         {{note, {R"({"sleep_infos":[{"type":3,"start_yyyymmdd":20189999,"end_yyyymmdd":-1}]})"}}}, false},
        {"a night of the health store without days", {{note, {R"({"sleep_infos":[{"type":2}]})"}}}, false},
        {"a night on no real day",
         {{note, {R"({"sleep_infos":[{"type":0,"start_yyyymmdd":20180230,"end_yyyymmdd":20180301}]})"}}}, false},
        {"a note and an ovulation on no day",
         {{"INSERT INTO ptnotes2 (yyyymmdd) values (0)", {}}, {"INSERT INTO ovulations (cycle) values (-1)", {}}},
         true},
        {"ovulation results on no real day",
         {{"INSERT INTO ovulations (cycle, ov_master, ov_opk, ov_watch) values (20180401, 20189999, -5, 19691231)", {}}},
         true},
        {"numbers the document cannot carry",
         {{"INSERT INTO ptnotes2 (yyyymmdd, pill, weight, temp) values (20180402, 5, 1e39, -1e309)", {}}}, false},
        {"other data that is no object", {{note, {"[1,2]"}}}, false},
        // More than a reader takes as one text (ten million bytes), in characters of two bytes.
        {"a remark of eleven megabytes",
         {{"INSERT INTO ptnotes2 (yyyymmdd, remark) values (20180402, ?)", {[] {
               // The remark is built by a lambda that is called on the spot. Its character takes
               // two bytes in UTF-8, so 5500001 of them make 11000002 bytes. That is over ten
               // million when counted in bytes but under it when counted in characters, so a limit
               // applied to characters would not catch this text.
               std::string remark;
               for (int i = 0; i < 5500001; ++i) remark += "\xC3\xA9";
               return remark;
           }()}}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DatabaseHandle db = newDatabase();
        // Rows are inserted with SQL and not through the reader, so the tables must exist first.
        // This is an ASSERT because without them no case can say anything.
        ASSERT_TRUE(Schema::createCurrentTables(*db));
        // A row that fails to go in would leave the store without the oddity under test, and the
        // case would then pass for the wrong reason. The failing statement is printed.
        for (const auto& [sql, args] : c.rows) ASSERT_TRUE(db->executeUpdate(sql, args)) << sql;
        const std::string document = documentOf(db, c.partner);
        DatabaseHandle restored = decoded(document, c.partner);
        // A refused document is the main failure this test looks for: one bad row would make the
        // entire backup useless. The other cases still run after it.
        if (!restored) {
            ADD_FAILURE() << "the written document is refused:\n" << document;
            continue;
        }
        // Nothing of a note on a real day is lost.
        EXPECT_EQ(scalar(*restored, "SELECT group_concat(length(ifnull(remark, ''))) FROM ptnotes2 WHERE yyyymmdd != 0"),
                  scalar(*db, "SELECT group_concat(length(ifnull(remark, ''))) FROM ptnotes2 WHERE yyyymmdd != 0"));
        // And from then on it is the same both ways.
        DatabaseHandle again = decoded(documentOf(restored, c.partner), c.partner);
        // The handle is dereferenced on the next line, so the test has to stop here if the second
        // document is refused.
        ASSERT_TRUE(again);
        // The comparison is with `restored` and not with `db`, because `db` may hold rows that are
        // left out of the document on purpose. After one pass the store must be stable.
        // EXPECT_TRUE on the comparison keeps a failure from printing both texts, which run to
        // megabytes in the large remark case.
        EXPECT_TRUE(everyRow(*again) == everyRow(*restored));
    }
}

// Texts holding characters XML cannot carry next to "]]" and ">": every text written as a CDATA
// section (names of the catalogues and exercises, remarks, baby names and notes) restores less
// those characters, also where the text goes over to a second section.
TEST_F(BackupRoundTripTest, TextsWithCharactersXmlCannotCarryRestoreWithoutThem) {
    // The run is 1048576 bytes long, which places the critical characters of the last two texts
    // around that offset. In the first of them the two brackets begin exactly there; in the
    // second, one letter shorter, the first bracket is the last byte before it and the rest
    // follows after it.
    const std::string longRun(1u << 20, 'a');
    // Dropping the control character is what creates the danger: "x]]\x01>y" becomes "x]]>y", and
    // "]]>" ends a CDATA section. The sequence therefore has to be looked for in the text as it
    // will be written, not as it is stored. The texts put the control character at different
    // places within the sequence, and one adds carriage returns, which must survive.
    const std::string texts[] = {"x]]\x01>y", "]]\x01\x02>", "]\x01]>", "a]]\r\x01>b\r", longRun + "]]\x01>z",
                                 longRun.substr(1) + "]\x01]>z"};
    auto without = [](std::string text) {
        // Only the two control characters used in the texts above are removed. A text with another
        // character that XML forbids would need it added here, while the carriage return must
        // stay, since it is expected to come back.
        std::erase_if(text, [](char c) { return c == '\x01' || c == '\x02'; });
        return text;
    };
    for (const std::string& text : texts) {
        // A long text is shown by its last six bytes, enough to include the brackets, the control
        // character and what follows them, so that the trace does not print a megabyte.
        SCOPED_TRACE(text.size() > 20 ? "long text ending " + text.substr(text.size() - 6) : text);
        DatabaseHandle db = newDatabase();
        ASSERT_TRUE(Schema::createCurrentTables(*db));
        // The dump writes control characters as JSON escapes, so other_data stays valid JSON, and
        // json_extract turns them back into characters when the restored value is read below.
        const nlohmann::json other = {{"pregnancy_info", {{"baby_name", text}, {"baby_note", text}}}};
        // The same text goes into every field that is written as a CDATA section, with one row for
        // each table. That is why the queries further down can do without a WHERE clause.
        for (const auto& [sql, args] : std::vector<std::pair<std::string, SqlArgs>>{
                 {"INSERT INTO symptoms (name, hidden, custom) values (?, 0, 1)", {text}},
                 {"INSERT INTO moods (name, hidden, custom) values (?, 0, 1)", {text}},
                 {"INSERT INTO pills (name, image_name, hidden) values (?, ?, 0)", {text, text}},
                 {"INSERT INTO fitbit_exercises (act_id, name) values ('7', ?)", {text}},
                 {"INSERT INTO ptnotes2 (yyyymmdd, remark, other_data) values (20180402, ?, ?)", {text, other.dump()}}}) {
            ASSERT_TRUE(db->executeUpdate(sql, args)) << sql;
        }
        const std::string document = documentOf(db, false);
        DatabaseHandle restored = decoded(document, false);
        ASSERT_TRUE(restored) << "the written document is refused";
        const std::string expected = without(text);
        // Each query reads one of the fields filled above, so a new CDATA field needs both an
        // insert and a query. The baby's name and note live inside the note's JSON and are taken
        // out by path.
        for (const char* query : {"SELECT name FROM symptoms", "SELECT name FROM moods", "SELECT name FROM pills",
                                  "SELECT image_name FROM pills", "SELECT name FROM fitbit_exercises",
                                  "SELECT remark FROM ptnotes2",
                                  "SELECT json_extract(other_data, '$.pregnancy_info.baby_name') FROM ptnotes2",
                                  "SELECT json_extract(other_data, '$.pregnancy_info.baby_note') FROM ptnotes2"}) {
            // The comparison is done inside EXPECT_TRUE and only the sizes are reported, because
            // printing two texts of a megabyte would bury the result. Equal sizes in a failure
            // mean that the content differs, not the length.
            EXPECT_TRUE(scalar(*restored, query) == expected) << query << " gives " << scalar(*restored, query).size()
                                                              << " bytes, not " << expected.size();
        }
    }
}

} // namespace
} // namespace backuptest
