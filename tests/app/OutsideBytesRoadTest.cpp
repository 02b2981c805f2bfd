// Bytes that are not UTF-8 at every door that takes a file or a peer: the program starts, shows
// home and quits cleanly, and everything else the person kept is still there.

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/JsonText.h"
#include "platform/mail/MessageWriter.h"
#include "tests/app/RoadRun.h"
#include "tests/support/OutsideBytes.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Both runs of a door use this one clock, so the rows planted for 20180401 are dated the day
// before it, and the backup names with 04-02-2018 carry the same day.
const char* const kBytesNow = "2018-04-02T09:00";

// Two digits a byte, high half first, ready for an SQL blob literal. Empty input gives an empty
// string.
std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable must be unsigned: where plain char is signed, a byte such as 0xFC would be
    // negative and its shifted value would index before the table. Here 0xFC gives 15 and 12, so
    // "FC".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Runs the sqlite3 command-line tool as its own process, without going through the program's
// database code. Callers planting bytes pass them through sqlText, so the statement itself stays
// plain ASCII and needs no escaping for the bytes.
roadtest::RoadRun sqlite(const fs::path& database, const std::string& statement) {
    return roadtest::runCommand("sqlite3 " + roadtest::quoted(database.string()) + " " + roadtest::quoted(statement));
}

// The bytes as an SQL text.
std::string sqlText(const std::string& bytes) { return "CAST(X'" + hexOf(bytes) + "' AS TEXT)"; }

// A JSON file of the data folder with one more string holding the bytes, written as our files are.
bool plantInJsonFile(const fs::path& file, const nlohmann::json& add) {
    // A file that does not exist yet starts as an empty object. The library's ordinary parse and
    // dump throw on text that is not UTF-8, so both directions go through the byte-keeping
    // helpers.
    auto text = foundation::readFile(file);
    nlohmann::json document = text ? foundation::parseKeepingBytes(*text) : nlohmann::json::object();
    if (!document.is_object()) return false;
    // Replaces top-level keys of the same name and leaves the others as the program wrote them.
    document.update(add);
    return foundation::writeFileAtomically(file, foundation::jsonKeepingBytes(document, 1, '\t'));
}

// A store whose note and custom reminder hold the bytes, as a restored database file may.
bool plantInDatabase(const fs::path& database, const std::string& bytes) {
    // Both rows go in with one call, so a single exit status answers for the pair. The tables must
    // exist already: the database has to come from an earlier run of the program, or be a copy of
    // one.
    return sqlite(database, "INSERT INTO ptnotes2 (yyyymmdd, remark) VALUES (20180401, " + sqlText(bytes) + ");" +
                                "INSERT INTO notifications (type, key, name, enabled, count, start_day, yyyymmdd, "
                                "hhmmss) VALUES (1, 'EveryXDays', " + sqlText(bytes) + ", 1, 7, 3, 20180401, 80000)")
               .status == 0;
}

// One way in for outside bytes. The test calls plant between two runs, while the program is not
// running, and hands the returned script to the second run.
struct Door {
    // Shown in the failure trace and also turned into the case's name, so two doors must still
    // differ once punctuation and spaces are dropped.
    const char* name;
    // Plants the bytes after a first run made the folder; answers the script of the second run.
    std::function<std::string(const fs::path& data, const fs::path& scratch, const std::string& bytes)> plant;
};

// The position in this list is the test parameter, so a new entry becomes a new case with no other
// change. The list is built on the first call and lives on, which keeps the references handed out
// valid.
const std::vector<Door>& doors() {
    static const std::vector<Door> list = {
        {"a note's text in the database",
         [](const fs::path& data, const fs::path&, const std::string& bytes) {
             // The plants check with EXPECT because the ASSERT macros return without a value,
             // which a function answering a string cannot do.
             EXPECT_EQ(sqlite(data / "documents" / "menolia_0.sqlite",
                              "INSERT INTO ptnotes2 (yyyymmdd, remark) VALUES (20180401, " + sqlText(bytes) + ")")
                           .status,
                       0);
             return std::string("launch; dump; quit");
         }},
        {"a custom reminder's name in the database",
         [](const fs::path& data, const fs::path&, const std::string& bytes) {
             EXPECT_TRUE(plantInDatabase(data / "documents" / "menolia_0.sqlite", bytes));
             return std::string("launch; dump; notifications; quit");
         }},
        {"defaults.json",
         [](const fs::path& data, const fs::path&, const std::string& bytes) {
             // The bytes go in twice: as the value of a named setting, and as both key and value
             // of an entry of their own.
             EXPECT_TRUE(plantInJsonFile(data / "defaults.json", {{"backupEmailKey", bytes}, {bytes, bytes}}));
             return std::string("launch; dump; quit");
         }},
        {"notifications.json",
         [](const fs::path& data, const fs::path&, const std::string& bytes) {
             // A reminder the file keeps, with those bytes in its texts, in a file of the centre's
             // own format (the first start may have scheduled nothing, and left no file).
             auto text = foundation::readFile(data / "notifications.json");
             // A missing file leaves a null value here, which is not an object, so the skeleton
             // below takes its place.
             nlohmann::json state = text ? foundation::parseKeepingBytes(*text) : nlohmann::json();
             if (!state.is_object())
                 state = {{"format", 1}, {"nextIdentifier", 1}, {"badge", 0}, {"pending", nlohmann::json::array()},
                          {"delivered", nlohmann::json::array()}};
             // Takes the number the file would give out next and moves the counter on afterwards,
             // so the planted reminder does not share an identifier with one already there. In the
             // skeleton it gets 1 and the counter becomes 2.
             const std::uint64_t identifier = state.value("nextIdentifier", std::uint64_t{1});
             const double due = 4102444800; // 2100, long after the start
             state["pending"].push_back({{"identifier", identifier}, {"fireDate", due}, {"due", due}, {"repeat", 0},
                                         {"alertBody", bytes}, {"sound", ""}, {"thread", bytes},
                                         {"userInfo", {{bytes, bytes}}}});
             state["nextIdentifier"] = identifier + 1;
             state["note"] = bytes;
             EXPECT_TRUE(foundation::writeFileAtomically(data / "notifications.json", foundation::jsonKeepingBytes(state, 1, '\t')));
             return std::string("launch; dump; notifications; quit");
         }},
        {"watch.json",
         [](const fs::path& data, const fs::path&, const std::string& bytes) {
             // The file is written whole, replacing what the first run may have left. The extra
             // pair of braces makes "sent" an array holding one object, while "applicationContext"
             // is an object whose only key is the bytes.
             const nlohmann::json watch = {{"format", 1},     {"paired", true}, {"installed", true}, {"reachable", false},
                                           {"sent", {{{"note", bytes}}}}, {"applicationContext", {{bytes, bytes}}}};
             EXPECT_TRUE(foundation::writeFileAtomically(data / "watch.json", foundation::jsonKeepingBytes(watch, 1, '\t')));
             return std::string("launch; dump; watch context; quit");
         }},
        {"healthstore.json",
         [](const fs::path& data, const fs::path&, const std::string& bytes) {
             // The program adds the sample itself, with a plain ASCII marker where the bytes
             // belong, so the file has the program's own layout. The marker stands both as a value
             // and as a metadata key.
             const nlohmann::json sample = {{"type", "stepCount"}, {"value", 1200}, {"unit", "count"},
                                            {"start", "2018-04-01T07:00:00"}, {"end", "2018-04-01T08:00:00"},
                                            {"source", "PLANTED"}, {"metadata", {{"PLANTED", true}}}};
             auto added = roadtest::runRoad(data, kBytesNow, "healthstore add '" + sample.dump() + "'; quit");
             EXPECT_EQ(added.status, 0) << added.output;
             auto text = foundation::readFile(data / "healthstore.json").value_or("");
             // Swaps the marker in the raw text, with no JSON escaping. Bytes holding a quote, a
             // backslash or a newline would break the syntax around them, so those rows use the
             // single byte 0xFC, which cannot occur in UTF-8. The search restarts at the front
             // each time and ends because the replacement does not contain the marker.
             for (auto at = text.find("PLANTED"); at != std::string::npos; at = text.find("PLANTED"))
                 text.replace(at, 7, bytes.find_first_of("\"\\\n") == std::string::npos ? bytes : "\xfc");
             EXPECT_TRUE(foundation::writeFileAtomically(data / "healthstore.json", text));
             return std::string("launch; dump; healthstore list; quit");
         }},
        {"keychain.json",
         [](const fs::path& data, const fs::path&, const std::string& bytes) {
             // An item a keychain of another folder left, named and valued in those bytes.
             auto text = foundation::readFile(data / "keychain.json");
             nlohmann::json keychain = text ? foundation::parseKeepingBytes(*text) : nlohmann::json();
             if (!keychain.is_object()) keychain = {{"version", 1}, {"items", nlohmann::json::object()}};
             keychain["items"][bytes] = {{"account", bytes}, {"generic", bytes}, {"value", bytes}};
             EXPECT_TRUE(foundation::writeFileAtomically(data / "keychain.json", foundation::jsonKeepingBytes(keychain, 1)));
             return std::string("launch; dump; quit");
         }},
        {"a backup file opened by the file door",
         [](const fs::path& data, const fs::path& scratch, const std::string& bytes) {
             const fs::path backup = scratch / "menolia_04-02-2018.backup";
             // The copy is taken after the test has added its period row, so the backup holds that
             // row too and the final check holds after a restore.
             fs::copy_file(data / "documents" / "menolia_0.sqlite", backup, fs::copy_options::overwrite_existing);
             EXPECT_TRUE(plantInDatabase(backup, bytes));
             return "launch url file://" + backup.string() + "; alert \"Restore\"; alert \"OK\"; dump; quit";
         }},
        {"a saved backup message",
         [](const fs::path& data, const fs::path& scratch, const std::string& bytes) {
             const fs::path backup = scratch / "planted.sqlite";
             fs::copy_file(data / "documents" / "menolia_0.sqlite", backup, fs::copy_options::overwrite_existing);
             EXPECT_TRUE(plantInDatabase(backup, bytes));
             mail::Message message;
             // The bytes reach the program three ways here: in the subject, in the body, and
             // inside the attached database.
             message.subject = "Menolia Backup (04-02-2018) " + bytes;
             message.body = "Kept for " + bytes;
             message.attachments = {{foundation::readFile(backup).value_or(""), "application/octet-stream",
                                     "menolia_04-02-2018.backup"}};
             const fs::path saved = scratch / "saved.eml";
             // Counted as Unix seconds this is 13:00 UTC on 2 April 2018, which is 09:00 in New
             // York.
             EXPECT_TRUE(foundation::writeFileAtomically(saved, mail::renderMessage(message, foundation::Date(1522674000))));
             return "launch url file://" + saved.string() + "; alert \"Restore\"; alert \"OK\"; dump; quit";
         }},
    };
    return list;
}

// One case a door, so that each has its own time on a busy machine.
class OutsideBytesRoadTest : public testsupport::AppTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(OutsideBytesRoadTest, NoByteFromOutsideEndsTheProgram) {
    const Door& door = doors()[GetParam()];
    // Numbers the folders, so each row starts from a fresh one and the bytes stay out of the path.
    std::size_t row = 0;
    for (const auto& bytes : testsupport::outsideBytes()) {
        SCOPED_TRACE(std::string(door.name) + ", " + bytes.name);
        const fs::path scratch = folder_.path() / ("row-" + std::to_string(row++));
        const fs::path data = scratch / "data";
        fs::create_directories(scratch);
        // The first run creates the database and gets past the first-run steps. A failure here
        // ends the case, since there would be nothing to plant in.
        auto first = roadtest::runRoad(data, kBytesNow, "launch; " + roadtest::kPastFirstRun + "; quit");
        ASSERT_EQ(first.status, 0) << first.output;
        // The row that stands for what the person kept. It must go in before the plant, because
        // the backup doors copy the database.
        ASSERT_EQ(sqlite(data / "documents" / "menolia_0.sqlite",
                         "INSERT INTO periods (type, yyyymmdd) VALUES (0, 20180320)")
                      .status,
                  0);
        const std::string script = door.plant(data, scratch, bytes.text);
        auto run = roadtest::runRoad(data, kBytesNow, script);
        // From here on the checks are EXPECTs, so one bad row does not keep the remaining rows
        // from running.
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("MainViewController"), std::string::npos) << run.output;
        // What the person kept (or restored) is still there.
        EXPECT_NE(sqlite(data / "documents" / "menolia_0.sqlite", "SELECT yyyymmdd FROM periods").output.find("20180320"),
                  std::string::npos);
        // Starting cleanly is not enough: a start that moved the file away and began anew would
        // pass the checks above while losing its contents. The five files are looked at whichever
        // door was used.
        for (const char* file : {"defaults.json", "notifications.json", "watch.json", "healthstore.json", "keychain.json"})
            EXPECT_FALSE(fs::exists(data / (std::string(file) + ".unreadable"))) << file << " was set aside";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDoor, OutsideBytesRoadTest, ::testing::Range<std::size_t>(0, doors().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // "a note's text in the database" -> "ANotesTextInTheDatabase"
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in a case
                             // name. A dot or space starts a new word, so "watch.json" becomes
                             // "WatchJson", while an apostrophe is dropped without starting one.
                             bool wordStart = true;
                             for (char c : std::string(doors()[info.param].name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                                     wordStart = false;
                                 } else if (c != '\'') {
                                     wordStart = true;
                                 }
                             }
                             return name;
                         });

// A fixture without a parameter, since GoogleTest does not let TEST_F use the parameterised one
// above.
class OutsideBytesFolderNameTest : public testsupport::AppTest {};

// The data folder's own name is a door too.
TEST_F(OutsideBytesFolderNameTest, NoByteInTheFolderNameEndsTheProgram) {
    for (const auto& bytes : testsupport::outsideBytes()) {
        // A slash would split the name into two folders.
        if (bytes.text.find_first_of("/\"\\\n") != std::string::npos) continue; // no folder name
        SCOPED_TRACE(std::string("the data folder's name, ") + bytes.name);
        const fs::path data = folder_.path() / ("folder " + bytes.text);
        auto first = roadtest::runRoad(data, kBytesNow, "launch; " + roadtest::kPastFirstRun + "; quit");
        EXPECT_EQ(first.status, 0) << first.output;
        // The second run has to find the folder the first one made, so the name is tested both for
        // creating and for reopening.
        auto again = roadtest::runRoad(data, kBytesNow, "launch; dump; quit");
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_NE(again.output.find("MainViewController"), std::string::npos) << again.output;
    }
}

} // namespace
