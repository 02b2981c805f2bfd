// Every day a document carries must be a real calendar day within the days records keep: one
// that is not refuses the whole document, in a cloud backup, a partner's copy or from bytes.

#include "tests/model/BackupTestFixture.h"

namespace backuptest {
namespace {

// Where a day stands in a document; "DAY" is replaced by the key under test.
struct Place {
    const char* what;
    std::string section;
    bool zeroMeansNone; // 0 is a valid "nothing found"
};

const Place kPlaces[] = {
    {"a period", "<periods><period><yyyymmdd>DAY</yyyymmdd><type>0</type></period></periods>", false},
    {"a note", "<notes><note><yyyymmdd>DAY</yyyymmdd><remark>r</remark></note></notes>", false},
    {"an ovulation's cycle", "<ovulations><ovulation><cycle>DAY</cycle></ovulation></ovulations>", false},
    {"an ovulation result",
     "<ovulations><ovulation><cycle>20180401</cycle><ov_master>DAY</ov_master></ovulation></ovulations>", true},
    {"an ovulation test result",
     "<ovulations><ovulation><cycle>20180401</cycle><ov_opk>DAY</ov_opk></ovulation></ovulations>", true},
    {"a night's start",
     "<notes><note><yyyymmdd>20180402</yyyymmdd><sleep_infos><sleep_info><type>1</type>"
     "<start_yyyymmdd>DAY</start_yyyymmdd><end_yyyymmdd>20180402</end_yyyymmdd></sleep_info></sleep_infos>"
     "</note></notes>",
     false},
    // A tracker's night may have no days: earlier versions wrote them as 0.
    {"a tracker's night's end",
     "<notes><note><yyyymmdd>20180402</yyyymmdd><sleep_infos><sleep_info><type>3</type>"
     "<end_yyyymmdd>DAY</end_yyyymmdd></sleep_info></sleep_infos></note></notes>",
     true},
};

std::string documentWith(const Place& place, const std::string& day) {
    std::string section = place.section;
    section.replace(section.find("DAY"), 3, day);
    return "<?xml version=\"1.0\"?>\n<backup version=\"1.0\"><db_infos/>" + section + "</backup>";
}

class RestoreDayTest : public BackupTest {};

TEST_F(RestoreDayTest, ADayThatIsNoCalendarDayRefusesTheWholeDocument) {
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20170301)");
    exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (20170302, 'mine')");
    const auto before = snapshot();
    const fs::path restoreFile = foundation::Folders::temporary() / MNDataCodec::RestoreFileName;

    const struct {
        const char* what;
        const char* day;
    } badDays[] = {
        {"day 99 of month 99", "20189999"}, {"30 February", "20180230"},   {"month 13", "20181301"},
        {"day 0", "20180400"},              {"nothing", "0"},              {"a negative day", "-20180401"},
        {"the last day before 1900", "18991231"}, {"the first day of 2100", "21000101"},
        {"a key that is a real day in 32 bits", "4315147697"}, {"a year past 9999", "100000101"},
    };
    const struct {
        const char* what;
        nlohmann::json options;
    } readers[] = {{"cloud backup", nullptr}, {"partner copy", {{"companionDataOnly", true}}}};

    for (const Place& place : kPlaces) {
        for (const auto& bad : badDays) {
            if (place.zeroMeansNone && std::string(bad.day) == "0") continue;
            const std::string text = documentWith(place, bad.day);
            const std::string what = std::string(place.what) + ", " + bad.what;
            for (const auto& reader : readers) {
                EXPECT_EQ(restore(text, reader.options), MNDataRestoreResultRefused) << what << ", " << reader.what;
                EXPECT_FALSE(fs::exists(restoreFile)) << what << ", " << reader.what;
            }
            DatabaseHandle db = Database::open(":memory:", Database::OpenMode::ReadWriteCreate);
            ASSERT_TRUE(db);
            EXPECT_FALSE(MNDataCodec::decodeXMLDataIntoDatabase(text, *db, nullptr)) << what;
            EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master"), "0") << what;
        }
    }
    EXPECT_EQ(snapshot(), before);

    // The same documents with a real day, the first and the last that records keep, restore.
    for (const Place& place : kPlaces) {
        for (const char* day : {"19000101", "19650206", "20180401", "20991231"}) {
            EXPECT_EQ(restore(documentWith(place, day)), MNDataRestoreResultRestored) << place.what << ", " << day;
        }
        if (place.zeroMeansNone) {
            EXPECT_EQ(restore(documentWith(place, "0")), MNDataRestoreResultRestored) << place.what;
        }
    }
}

} // namespace
} // namespace backuptest

namespace backuptest {
namespace {

// Rows on no day (an old version could leave a note at day 0) stay out of a backup, so that the
// backup can be restored at all. (A row on a day that does not exist gives no document: the
// person is told which day.)
TEST_F(RestoreDayTest, ABackupLeavesOutRowsOnDaysThatAreNone) {
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180301)");
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 0)");
    exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (20180302, 'kept')");
    exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (0, 'lost long ago')");
    exec("INSERT INTO ovulations (cycle, ov_master) values (20180301, 20180315)");
    exec("INSERT INTO ovulations (cycle, ov_master) values (-1, 20180315)");
    for (const nlohmann::json& options : {nlohmann::json(nullptr), nlohmann::json{{"companionDataOnly", true}}}) {
        const std::string document = write(options);
        ASSERT_EQ(restore(document, options), MNDataRestoreResultRestored) << options.dump();
        EXPECT_EQ(scalar(live(), "SELECT group_concat(yyyymmdd) FROM periods"), "20180301") << options.dump();
        EXPECT_EQ(scalar(live(), "SELECT group_concat(remark) FROM ptnotes2"), "kept") << options.dump();
    }
}

} // namespace
} // namespace backuptest
