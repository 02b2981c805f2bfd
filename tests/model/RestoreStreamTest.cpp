// The reader takes a document one entry at a time: what it reads must not depend on where in the
// document a section stands, and a fault found late must still refuse the whole document.

#include <sqlite3.h>

#include "tests/model/BackupTestFixture.h"

namespace backuptest {
namespace {

const std::string kXmlDeclaration = "<?xml version=\"1.0\"?>\n";

class RestoreStreamTest : public BackupTest {
protected:
    // The rows decoded from `text` into a fresh database, one line per table that has rows;
    // "refused" when the document was refused.
    static std::string decoded(const std::string& text) {
        DatabaseHandle db = Database::open(":memory:", Database::OpenMode::ReadWriteCreate);
        if (!db) return "no database";
        if (!MNDataCodec::decodeXMLDataIntoDatabase(text, *db, nullptr)) {
            return scalar(*db, "SELECT count(*) FROM sqlite_master") == "0" ? "refused" : "refused, tables left";
        }
        std::string out;
        for (const char* sql : {"SELECT group_concat(key || '=' || value, ' ') FROM db_info WHERE key != 'version'",
                                "SELECT group_concat(yyyymmdd || ':' || type, ' ') FROM periods",
                                "SELECT group_concat(pk || ':' || name, ' ') FROM symptoms",
                                "SELECT group_concat(pk || ':' || name, ' ') FROM moods",
                                "SELECT group_concat(yyyymmdd || ':' || remark || ':' || symptoms || ':' || moods, ' ') "
                                "FROM ptnotes2"}) {
            std::string rows = scalar(*db, sql);
            if (!rows.empty()) out += (out.empty() ? "" : " | ") + rows;
        }
        return out;
    }
};

TEST_F(RestoreStreamTest, SectionsReadAsTheyStandInTheDocument) {
    const std::string note = "<notes><note><yyyymmdd>20180401</yyyymmdd><remark>r</remark>"
                             "<symptoms><symptom><name>Ache</name><value>2</value></symptom></symptoms>"
                             "<moods><mood>Calm</mood></moods></note></notes>";
    const std::string symptoms = "<symptoms><symptom><name>Ache</name></symptom></symptoms>";
    const std::string moods = "<moods><mood><name>Calm</name></mood></moods>";
    const std::string root = kXmlDeclaration + "<backup version=\"1.0\">";
    struct Case {
        const char* what;
        std::string text;
        std::string rows;
    } cases[] = {
        {"in the written order", root + symptoms + moods + "<pills/>" + note + "</backup>",
         "1:Ache | 1:Calm | 20180401:r:1:2:1"},
        // Notes before the catalogues they name still find them.
        {"notes first", root + note + symptoms + moods + "</backup>", "1:Ache | 1:Calm | 20180401:r:1:2:1"},
        {"notes between the catalogues", root + symptoms + note + moods + "</backup>",
         "1:Ache | 1:Calm | 20180401:r:1:2:1"},
        // Only the first section of a name counts.
        {"a second notes and symptoms section",
         root + symptoms + moods + "<pills/>" + note +
             "<notes><note><yyyymmdd>1</yyyymmdd></note></notes><symptoms><symptom><name>X</name></symptom></symptoms>"
             "</backup>",
         "1:Ache | 1:Calm | 20180401:r:1:2:1"},
        {"a second notes section, the first before the catalogues",
         root + note + "<notes><note><yyyymmdd>1</yyyymmdd></note></notes>" + symptoms + moods + "</backup>",
         "1:Ache | 1:Calm | 20180401:r:1:2:1"},
        {"text, comments, instructions and unknown elements between everything",
         root + "text<!-- c --><?pi x?><unknown><periods><period><yyyymmdd>1</yyyymmdd></period></periods></unknown>"
                "<periods>t<!-- c --><period><yyyymmdd>20180301</yyyymmdd><type>1</type></period><?pi?>"
                "<other><yyyymmdd>20180302</yyyymmdd><x/></other></periods>tail</backup><!-- after -->",
         "20180301:1 20180302:0"},
        {"empty sections", root + "<db_infos/><periods/><notes/></backup>", ""},
        {"an empty root", kXmlDeclaration + "<backup version=\"1\"/>", ""},
        // An unsubstituted entity adds nothing, not even the elements it declares.
        {"entities", kXmlDeclaration + "<!DOCTYPE backup [<!ENTITY e \"<period><yyyymmdd>7</yyyymmdd></period>\">"
                                    "<!ENTITY t \"text\">]><backup version=\"1.0\"><periods>&e;</periods>"
                                    "<notes><note><yyyymmdd>20180401</yyyymmdd><remark>a&t;b</remark></note></notes></backup>",
         "20180401:ab::"},
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(c.text), c.rows) << c.what;
}

// The reader has written rows by the time it finds the fault; none of them may stay.
TEST_F(RestoreStreamTest, AFaultAfterTheLastEntryRefusesEverything) {
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180301)");
    const std::string valid = write();
    ASSERT_NE(decoded(valid), "refused");
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "<n>";
    for (int i = 0; i < 40; ++i) deep += "</n>";
    const std::string body = valid.substr(0, valid.rfind("</backup>"));
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"the root never closed", body},
        {"a second root", valid + "<backup version=\"1.0\"/>"},
        {"text after the root", valid + "text"},
        {"a broken end tag", body + "</backup"},
        {"a bad byte in a later, unknown section", body + "<later>\xff</later></backup>"},
        {"nesting too deep in an unknown section", body + "<later>" + deep + "</later></backup>"},
        {"nesting too deep in an entry", body + "<notes><note>" + deep + "</note></notes></backup>"},
        {"nesting too deep in a second notes section", body + "<notes><note>" + deep + "</note></notes></backup>"},
        {"nesting too deep between sections", body + deep + "</backup>"},
        {"a malformed note after good ones", body + "<notes><note><remark>a</b></note></notes></backup>"},
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(c.text), "refused") << c.what;

    // Through the restore: the store keeps its data and no restore file is left behind.
    const auto before = snapshot();
    for (const Case& c : cases) {
        EXPECT_EQ(restore(c.text), MNDataRestoreResultRefused) << c.what;
        EXPECT_FALSE(fs::exists(foundation::Folders::temporary() / MNDataCodec::RestoreFileName)) << c.what;
    }
    EXPECT_EQ(snapshot(), before);
}

// The depth limit counts from the root's children, as the whole-tree reader counts it.
TEST_F(RestoreStreamTest, TheDepthLimitIsTheTreeReadersLimit) {
    for (int depth : {31, 32, 33}) {
        // The notes section is depth 1, the note 2 and so on.
        std::string inner;
        for (int i = 3; i <= depth; ++i) inner += "<n>";
        for (int i = 3; i <= depth; ++i) inner += "</n>";
        const std::string text = kXmlDeclaration + "<backup version=\"1\"><notes><note><yyyymmdd>20180401</yyyymmdd>" +
                                 inner + "</note></notes></backup>";
        const bool accepted = depth <= BackupXmlDocument::Limits().maxDepth;
        EXPECT_EQ(BackupXmlDocument::parseMemory(text) != nullptr, accepted) << depth;
        EXPECT_EQ(decoded(text) != "refused", accepted) << depth;
    }
}

// A long history read back gives the rows it was written from.
TEST_F(RestoreStreamTest, ALongHistoryRoundTrips) {
    {
        Database::Transaction unit(live());
        exec("INSERT INTO symptoms (name, image_name, hidden, custom, value_map) values ('Own', '', 0, 1, 'a,b')");
        exec("INSERT INTO moods (name, image_name, hidden, custom) values ('Mine', '', 0, 1)");
        exec("INSERT INTO pills (name, image_name, hidden) values ('P', 'pill', 0)");
        const std::string symptom = scalar(live(), "SELECT pk FROM symptoms WHERE name = 'Own'");
        const std::string mood = scalar(live(), "SELECT pk FROM moods WHERE name = 'Mine'");
        const std::string pill = scalar(live(), "SELECT pk FROM pills WHERE name = 'P'");
        for (int i = 0; i < 2000; ++i) {
            const int month = i / 28;
            const int day = (2010 + month / 12) * 10000 + (month % 12 + 1) * 100 + i % 28 + 1;
            if (i % 28 == 0) exec("INSERT INTO periods (type, yyyymmdd, date) values (0, ?, 0)", {day});
            nlohmann::json other = {{"ttc_opk", i % 3}, {"temp_hhmmss", 70000}};
            if (i % 2) other["water_infos"] = {{{"amount", 48 + i}}};
            if (i % 5 == 0) {
                other["sleep_infos"] = {{{"start_yyyymmdd", day}, {"start_hhmmss", 230000}, {"end_yyyymmdd", day},
                                         {"end_hhmmss", 63000}, {"type", 2}}};
            }
            exec("INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods, cm, pills, "
                 "other_data) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {day, i % 3 == 0, "Day <" + std::to_string(i) + "> & more", 130.5 + i % 7, 36.5, symptom + ":" +
                  std::to_string(i % 3), mood, i % 6, pill, other.dump()});
        }
        ASSERT_TRUE(unit.commit());
    }
    const auto before = snapshot();
    ASSERT_EQ(count("ptnotes2"), 2000);
    ASSERT_EQ(restore(write()), MNDataRestoreResultRestored);
    EXPECT_EQ(count("ptnotes2"), 2000);
    EXPECT_EQ(snapshot(), before);
}

// The decoding writes its rows to the file as they come: holding the pages it wrote until the end
// kept megabytes beside the document, which a long history already has in memory whole.
TEST_F(RestoreStreamTest, DecodingIntoAFileHoldsFewOfItsPages) {
    {
        Database::Transaction unit(live());
        const std::string remark(2000, 'r');
        for (int i = 0; i < 1500; ++i) {
            const int month = i / 28;
            exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (?, ?)",
                 {(2010 + month / 12) * 10000 + (month % 12 + 1) * 100 + i % 28 + 1, remark + std::to_string(i)});
        }
        ASSERT_TRUE(unit.commit());
    }
    const fs::path document = saveDocument(write());
    const fs::path file = foundation::Folders::temporary() / "decoded.sqlite";
    sqlite3_int64 before = 0, highest = 0;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &before, &highest, 1), SQLITE_OK);
    ASSERT_TRUE(MNDataCodec::decodeXMLDataAtPathIntoFile(document, file, nullptr));
    sqlite3_int64 now = 0;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &highest, 0), SQLITE_OK);
    // The file is larger than SQLite's default cache, which it would otherwise fill.
    ASSERT_GT(fs::file_size(file), 3u << 20);
    EXPECT_LT(highest - before, 1 << 20) << "SQLite held " << (highest - before) / 1024 << " KB at most";
    fs::remove(file);
}

} // namespace
} // namespace backuptest
