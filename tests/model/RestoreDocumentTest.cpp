// Documents as they arrive from outside: markup built to keep the parser busy for minutes, the
// writer's "(null)" for a missing text, and an editor's byte-order mark.

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "tests/model/BackupTestFixture.h"

namespace backuptest {
namespace {

const std::string kDeclaration = "<?xml version=\"1.0\"?>\n";
const std::string kOnePeriod = "<periods><period><yyyymmdd>20180401</yyyymmdd><type>0</type></period></periods>";

// ` attr0="1" attr1="1" ...` with the given quote.
std::string attributes(int count, char quote = '"') {
    std::string text;
    for (int i = 0; i < count; ++i) text += " attr" + std::to_string(i) + "=" + quote + "1" + quote;
    return text;
}

class RestoreDocumentTest : public BackupTest {
protected:
    static double threadSeconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }
    // The restore's answer, and the processor time it took on this thread: the work it did,
    // which a machine busy with other work does not lengthen.
    std::pair<unsigned, double> timedRestore(const std::string& text) {
        const fs::path path = saveDocument(text);
        const double start = threadSeconds();
        unsigned result = MNDataRestore::restoreXMLDataAtPath(path, nullptr);
        double seconds = threadSeconds() - start;
        runLoop();
        return {result, seconds};
    }
};

// The parser compares each attribute of a tag with every earlier one, and each declared default
// with the attributes of every tag of its element: a few megabytes would take it minutes.
TEST_F(RestoreDocumentTest, AttributeFloodsAreRefusedAtOnce) {
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180301)");
    const std::string fileBefore = fileBytes(mainFile());
    std::string manyPeriods;
    for (int i = 0; i < 20000; ++i) manyPeriods += "<period/>";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"on the root", kDeclaration + "<backup version=\"1.0\"" + attributes(300000) + ">" + kOnePeriod + "</backup>"},
        {"on an entry", kDeclaration + "<backup version=\"1.0\"><periods><period" + attributes(100000, '\'') +
                            "/></periods></backup>"},
        {"behind a comment that names a CDATA section",
         kDeclaration + "<!-- <![CDATA[ -->\n<backup version=\"1.0\"" + attributes(300000) + ">" + kOnePeriod +
             "</backup>"},
        {"behind a CDATA section that opens a comment",
         kDeclaration + "<backup version=\"1.0\"><notes><note><remark><![CDATA[<!-- \"]]></remark></note></notes>"
                        "<periods><period" + attributes(100000) + "/></periods></backup>"},
        {"in an entity's text", kDeclaration + "<!DOCTYPE backup [<!ENTITY e \"<period" + attributes(100000, '\'') +
                                    "/>\">]>\n<backup version=\"1.0\"><periods>&e;</periods></backup>"},
        {"as declared defaults", kDeclaration + "<!DOCTYPE backup [<!ATTLIST period" + [] {
             std::string list;
             for (int i = 0; i < 1000; ++i) list += " a" + std::to_string(i) + " CDATA '1'";
             return list;
         }() + ">]>\n<backup version=\"1.0\"><periods>" + manyPeriods + "</periods></backup>"},
        {"as defaults declared through a parameter entity",
         kDeclaration + "<!DOCTYPE backup [<!ENTITY % d \"<!ATTLIST period" + [] {
             std::string list;
             for (int i = 0; i < 1000; ++i) list += " a" + std::to_string(i) + " CDATA '1'";
             return list;
         }() + ">\"> %d;]>\n<backup version=\"1.0\"><periods>" + manyPeriods + "</periods></backup>"},
    };
    for (const Case& c : cases) {
        auto [result, seconds] = timedRestore(c.text);
        EXPECT_EQ(result, MNDataRestoreResultRefused) << c.what;
        EXPECT_LT(seconds, 1.0) << c.what;
        EXPECT_EQ(fileBytes(mainFile()), fileBefore) << c.what;
    }
    EXPECT_EQ(scalar(live(), "SELECT group_concat(yyyymmdd) FROM periods"), "20180301");

    // Quotes and tags inside comments, CDATA sections and attribute values are no attributes.
    const std::string remark = "<x" + attributes(50) + "> \" ' <!-- -->";
    auto [result, seconds] = timedRestore(
        kDeclaration + "<!-- <x" + attributes(50) + "> \" -->\n<backup version=\"1.0\" note='a > \"b\"'>\n"
                       "<notes><note><yyyymmdd>20180401</yyyymmdd><remark><![CDATA[" + remark +
        "]]></remark></note></notes>\n<!-- ' -->" + kOnePeriod + "<?pi \" ?></backup>");
    EXPECT_EQ(result, MNDataRestoreResultRestored);
    EXPECT_EQ(scalar(live(), "SELECT remark FROM ptnotes2"), remark);
    EXPECT_EQ(scalar(live(), "SELECT group_concat(yyyymmdd) FROM periods"), "20180401");
}

// What the reader's scan lets through to the parser, and what it stops.
TEST_F(RestoreDocumentTest, ReaderScanFollowsTheMarkup) {
    const std::string root = "<backup version=\"1.0\">" + kOnePeriod + "</backup>";
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    } cases[] = {
        {"eight attributes", "<backup version='1'" + attributes(7) + "/>", true},
        {"nine attributes", "<backup version='1'" + attributes(8) + "/>", false},
        {"nine attributes on an entry", "<backup version='1'><period" + attributes(9) + "/></backup>", false},
        {"quotes in texts, comments and instructions",
         "<?xml version=\"1.0\"?><!-- \" ' --><?pi \"?><backup version='1' a='>\"'>\"'<![CDATA[' \" <x" +
             attributes(20) + ">]]></backup><!-- ' -->",
         true},
        {"a small declaration with an entity and a bracket in a literal",
         "<!DOCTYPE backup SYSTEM \"a[b\" [<!-- ] ' --><?pi ]?>\n <!ELEMENT backup ANY>"
         "<!ENTITY e \"<x" + attributes(20, '\'') + "/>]\">]>" + root,
         true},
        {"declared defaults", "<!DOCTYPE backup [<!ATTLIST backup a CDATA 'x'>]>" + root, false},
        {"a parameter entity", "<!DOCTYPE backup [<!ENTITY\n% p 'x'>]>" + root, false},
        {"a parameter-entity reference", "<!DOCTYPE backup [%p;]>" + root, false},
        {"a long declaration", "<!DOCTYPE backup [<!ENTITY e '" + std::string(20000, 'x') + "'>]>" + root, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackupXmlDocument::parseMemory(c.text) != nullptr, c.accepted) << c.what;
    }
}

// The decoding from bytes, as a caller that holds them (or a fuzzer) uses it.
TEST_F(RestoreDocumentTest, DecodingFromBytes) {
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180301)");
    exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (20180302, 'from bytes')");
    const std::string document = write();
    for (const std::string& bytes : {document, "\xEF\xBB\xBF" + document}) {
        DatabaseHandle db = Database::open(":memory:", Database::OpenMode::ReadWriteCreate);
        ASSERT_TRUE(db);
        ASSERT_TRUE(MNDataCodec::decodeXMLDataIntoDatabase(bytes, *db, nullptr));
        EXPECT_EQ(scalar(*db, "SELECT yyyymmdd FROM periods"), "20180301");
        EXPECT_EQ(scalar(*db, "SELECT remark FROM ptnotes2"), "from bytes");
    }
    // A refused document, or one that cannot be written, leaves nothing behind.
    DatabaseHandle db = Database::open(":memory:", Database::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(db);
    EXPECT_FALSE(MNDataCodec::decodeXMLDataIntoDatabase("<backup version=\"2\"/>", *db, nullptr));
    EXPECT_FALSE(MNDataCodec::decodeXMLDataIntoDatabase(document.substr(0, 100), *db, nullptr));
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master"), "0");
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE periods (x)"));
    EXPECT_FALSE(MNDataCodec::decodeXMLDataIntoDatabase(document, *db, nullptr));
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master"), "1");
}

// The writer puts "(null)" for a text that is missing; read back, it is missing again and not
// six characters of data.
TEST_F(RestoreDocumentTest, NullTextsRoundTripAsMissing) {
    exec("INSERT INTO symptoms (name, image_name, hidden, custom, value_map) values ('Visible', NULL, 0, 1, NULL)");
    exec("INSERT INTO symptoms (name, image_name, hidden, custom, value_map) values (NULL, 'spot', 0, 1, 'a,b')");
    exec("INSERT INTO moods (name, image_name, hidden, custom) values ('Wistful', NULL, 0, 1)");
    exec("INSERT INTO pills (name, image_name, hidden) values (NULL, NULL, 0)");
    exec("INSERT INTO fitbit_exercises (act_id, name) values (NULL, 'Walk')");
    const std::string nameless = scalar(live(), "SELECT pk FROM symptoms WHERE name IS NULL");
    exec("INSERT INTO ptnotes2 (yyyymmdd, symptoms, other_data) values (20180401, ?, ?)",
         {nameless + ":2", R"({"pregnancy_info": {"delivery_status": 1, "baby_gender": 2}})"});
    const std::string document = write();
    // The format stays as it is.
    EXPECT_NE(document.find("<value_map>(null)</value_map>"), std::string::npos);
    EXPECT_NE(document.find("<baby_name><![CDATA[(null)]]></baby_name>"), std::string::npos);

    ASSERT_EQ(restore(document), MNDataRestoreResultRestored);
    for (const char* sql : {"SELECT count(*) FROM symptoms WHERE '(null)' IN (name, value_map, image_name)",
                            "SELECT count(*) FROM moods WHERE '(null)' IN (name, image_name)",
                            "SELECT count(*) FROM pills WHERE '(null)' IN (name, image_name)",
                            "SELECT count(*) FROM fitbit_exercises WHERE '(null)' IN (name, act_id)"}) {
        EXPECT_EQ(scalar(live(), sql), "0") << sql;
    }
    EXPECT_EQ(scalar(live(), "SELECT value_map IS NULL AND image_name IS NULL FROM symptoms WHERE name = 'Visible'"), "1");
    EXPECT_EQ(scalar(live(), "SELECT image_name IS NULL FROM moods WHERE name = 'Wistful'"), "1");
    EXPECT_EQ(scalar(live(), "SELECT act_id IS NULL FROM fitbit_exercises WHERE name = 'Walk'"), "1");
    // The note still names the nameless symptom.
    EXPECT_EQ(scalar(live(), "SELECT symptoms FROM ptnotes2"),
              scalar(live(), "SELECT pk FROM symptoms WHERE name IS NULL") + ":2");
    nlohmann::json info = nlohmann::json::parse(scalar(live(), "SELECT other_data FROM ptnotes2"))["pregnancy_info"];
    EXPECT_EQ(info["baby_name"], "");
    EXPECT_EQ(info["baby_note"], "");
    EXPECT_EQ(info["baby_gender"], 2);

    // Written again, the catalogues read as they did.
    auto catalogues = [](const std::string& text) {
        auto from = text.find("\t<symptoms>");
        return text.substr(from, text.find("\t<notes>") - from);
    };
    EXPECT_EQ(catalogues(write()), catalogues(document));
}

TEST_F(RestoreDocumentTest, NullTextsOfAHandMadeDocumentAreMissing) {
    const std::string text = kDeclaration + R"(<backup version="1.0">
	<symptoms>
		<symptom><name><![CDATA[(null)]]></name><value_map>(null)</value_map><image_name>(null)</image_name></symptom>
		<symptom><name><![CDATA[(null) ]]></name><value_map>(NULL)</value_map><image_name></image_name></symptom>
	</symptoms>
	<moods><mood><name><![CDATA[Calm]]></name><image_name>(null)</image_name></mood></moods>
	<pills><pill><name><![CDATA[(null)]]></name><image_name><![CDATA[(null)]]></image_name></pill></pills>
	<fitbit_exercises><fitbit_exercise><name><![CDATA[(null)]]></name><act_id>(null)</act_id></fitbit_exercise></fitbit_exercises>
	<notes>
		<note>
			<yyyymmdd>20180401</yyyymmdd>
			<remark><![CDATA[(null)]]></remark>
			<symptoms>
				<symptom><name><![CDATA[(null)]]></name><value>2</value></symptom>
				<symptom><name><![CDATA[]]></name><value>3</value></symptom>
</symptoms>
			<pregnancy_info>
				<baby_name><![CDATA[(null)]]></baby_name>
				<baby_note>(null)</baby_note>
</pregnancy_info>
		</note>
	</notes>
</backup>)";
    auto decoded = MNDataCodec::decodedDatabasePathFromXMLDataAtPath(saveDocument(text), nullptr);
    ASSERT_TRUE(decoded);
    DatabaseHandle db = Database::open(*decoded, Database::OpenMode::ReadOnly);
    ASSERT_TRUE(db);
    EXPECT_EQ(scalar(*db, "SELECT group_concat(ifnull(name, '-') || '|' || ifnull(value_map, '-') || '|' || "
                          "ifnull(image_name, '-'), ';') FROM symptoms"),
              "-|-|-;(null) |(NULL)|");
    EXPECT_EQ(scalar(*db, "SELECT name || '|' || ifnull(image_name, '-') FROM moods"), "Calm|-");
    EXPECT_EQ(scalar(*db, "SELECT ifnull(name, '-') || '|' || ifnull(image_name, '-') FROM pills"), "-|-");
    EXPECT_EQ(scalar(*db, "SELECT ifnull(name, '-') || '|' || ifnull(act_id, '-') FROM fitbit_exercises"), "-|-");
    // A remark is left out when it is missing, so "(null)" there is what the user typed. A note's
    // "(null)" names no entry; the empty name is the nameless entry's.
    EXPECT_EQ(scalar(*db, "SELECT remark FROM ptnotes2"), "(null)");
    EXPECT_EQ(scalar(*db, "SELECT symptoms FROM ptnotes2"), "0:2,1:3");
    nlohmann::json info = nlohmann::json::parse(scalar(*db, "SELECT other_data FROM ptnotes2"))["pregnancy_info"];
    EXPECT_EQ(info["baby_name"], "");
    EXPECT_EQ(info["baby_note"], "");
}

// Editors often save UTF-8 with a byte-order mark in front.
TEST_F(RestoreDocumentTest, AByteOrderMarkIsAccepted) {
    const std::string bom = "\xEF\xBB\xBF";
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180301)");
    exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (20180302, 'saved by an editor')");
    const auto before = snapshot();
    const std::string document = write();
    exec("DELETE FROM ptnotes2");

    ASSERT_EQ(restore(bom + document), MNDataRestoreResultRestored);
    EXPECT_EQ(snapshot(), before);

    // Also without the declaration; a mark further in is no mark but content, and refused.
    EXPECT_EQ(restore(bom + "<backup version=\"1.0\">" + kOnePeriod + "</backup>"), MNDataRestoreResultRestored);
    EXPECT_EQ(scalar(live(), "SELECT group_concat(yyyymmdd) FROM periods"), "20180401");
    EXPECT_EQ(restore("\n" + bom + document), MNDataRestoreResultRefused);
    EXPECT_EQ(scalar(live(), "SELECT group_concat(yyyymmdd) FROM periods"), "20180401");
}

// Page faults that this thread takes from here on, as the kernel's counter of them sees them: a
// fault taken as a trap counts, a page the kernel fills in ahead does not. None when the counter
// cannot be opened.
std::optional<int> pageFaultCounter() {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = PERF_COUNT_SW_PAGE_FAULTS;
    attr.exclude_hv = 1;
    const long fd = ::syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return static_cast<int>(fd);
}

// A long history's document is read into memory of its own in one go: taken page by page, as
// memory that is cleared first is, each of its thousands of pages cost the restore a trap.
TEST_F(RestoreDocumentTest, ADocumentIsReadWithoutAFaultForEachPage) {
    std::string text = kDeclaration + "<backup version=\"1.0\"><notes>";
    for (int i = 0; text.size() < 8u << 20; ++i) text += "<note><remark>Day " + std::to_string(i) + "</remark></note>";
    text += "</notes></backup>";
    const fs::path path = saveDocument(text, "long.xml");

    std::optional<int> counter = pageFaultCounter();
    if (!counter) GTEST_SKIP() << "the page fault counter cannot be opened here";
    std::optional<BackupXmlDocument::FileBytes> bytes = BackupXmlDocument::fileBytes(path, {});
    std::uint64_t faults = 0;
    ASSERT_EQ(::read(*counter, &faults, sizeof faults), static_cast<ssize_t>(sizeof faults));
    ::close(*counter);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->view() == text);
    const std::uint64_t pages = text.size() / 4096;
    EXPECT_LT(faults, pages / 16) << "page faults reading " << pages << " pages";
}

} // namespace
} // namespace backuptest
