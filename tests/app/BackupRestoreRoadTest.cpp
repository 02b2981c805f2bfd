// Every backup the program says it made, the program restores: in each mode it runs in, with
// every service started as the program starts them, a backup is written through the screens,
// restored into a second folder through the person's own door, and the restored store compared
// with the backup table by table, row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/Database.h"
#include "model/MNDataStore.h"
#include "model/Schema.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Folders.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/mail/Message.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::string>;
using Tables = std::map<std::string, Rows>;

// Every table of the file with its rows, each row its values joined, sorted: what a person's
// data is, whatever order the pages hold it in.
Tables tablesOf(const fs::path& file) {
    Tables tables;
    DatabaseHandle db = Database::open(file, Database::OpenMode::ReadOnly);
    if (!db) return tables;
    std::vector<std::string> names;
    {
        ResultSet rs = db->executeQuery("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (rs.next()) names.push_back(rs.stringForColumnIndex(0));
    }
    for (const std::string& name : names) {
        // Each value quoted by SQLite, so that 36.6 and '36.6' and NULL and '' stay apart. Only
        // names SQLite itself listed reach the statement.
        std::string row;
        {
            ResultSet columns = db->executeQuery("SELECT name FROM pragma_table_info(?)", {name});
            while (columns.next())
                row += (row.empty() ? "" : " || '|' || ") + std::string("quote(\"") + columns.stringForColumnIndex(0) + "\")";
        }
        Rows& rows = tables[name];
        if (row.empty()) continue;
        ResultSet rs = db->executeQuery("SELECT " + row + " FROM \"" + name + "\"");
        while (rs.next()) rows.push_back(rs.stringForColumnIndex(0));
        std::sort(rows.begin(), rows.end());
    }
    return tables;
}

// Which tables differ, and how, in a few lines. In the tables `computed` the restored folder's own
// services may add rows (the TTC mode computes the cycles a backup has no ovulation for): there
// only a row written and missing is a difference.
std::string differences(const Tables& written, const Tables& restored, const std::set<std::string>& computed = {}) {
    std::string said;
    for (const auto& [name, rows] : written) {
        auto it = restored.find(name);
        if (it == restored.end()) {
            said += "table " + name + " is missing\n";
            continue;
        }
        if (it->second == rows) continue;
        if (computed.count(name) && std::includes(it->second.begin(), it->second.end(), rows.begin(), rows.end()))
            continue;
        said += "table " + name + ": " + std::to_string(rows.size()) + " rows written, " +
                std::to_string(it->second.size()) + " restored\n";
        Rows gone, added;
        std::set_difference(rows.begin(), rows.end(), it->second.begin(), it->second.end(), std::back_inserter(gone));
        std::set_difference(it->second.begin(), it->second.end(), rows.begin(), rows.end(), std::back_inserter(added));
        for (std::size_t i = 0; i < std::min<std::size_t>(gone.size(), 3); ++i) said += "  - " + gone[i] + "\n";
        for (std::size_t i = 0; i < std::min<std::size_t>(added.size(), 3); ++i) said += "  + " + added[i] + "\n";
    }
    for (const auto& [name, rows] : restored)
        if (!written.count(name) && !computed.count(name)) said += "table " + name + " was not in the backup\n";
    return said;
}

}  // namespace

namespace {

// The modes the program runs in, each set up as a person does, with a note then saved through
// the day-note screen (in TTC mode the save asks for the cycle's ovulation).
struct Mode {
    const char* name;
    // The TTC mode as the folder starts in it.
    bool ttc;
    // The seeded account the folder is signed in as, or none.
    const char* account;
    // Commands run after the launch, before the note is saved.
    std::string setUp;
};

// The roads that write a backup, each ending with the file a person restores from.
enum class Road { MailMessage, MailAttachment };

const char* roadName(Road road) {
    switch (road) {
    case Road::MailMessage: return "the e-mail message as kept";
    case Road::MailAttachment: return "the e-mail's attachment saved alone";
    }
    return "";
}

class BackupRestoreRoadTest : public testsupport::AppTest {
protected:
    BackupRestoreRoadTest() { MNDataStore::resetForTesting(); }
    ~BackupRestoreRoadTest() override { MNDataStore::resetForTesting(); }

    // A folder with the TTC fixture's records, made once and copied for each case, in TTC mode
    // or not.
    fs::path fixtureCopy(const std::string& name, bool ttc) {
        if (!fs::exists(fixture_)) {
            EXPECT_TRUE(testsupport::WriteTtcFixtureDataFolder());
            fs::create_directories(fixture_);
            for (const auto& entry : fs::directory_iterator(folder_.path()))
                if (entry.path() != fixture_ && entry.path().filename() != "cases")
                    fs::copy(entry.path(), fixture_ / entry.path().filename(), fs::copy_options::recursive);
        }
        const fs::path copy = folder_.path() / "cases" / name;
        fs::create_directories(copy.parent_path());
        fs::copy(fixture_, copy, fs::copy_options::recursive);
        auto defaults = nlohmann::json::parse(foundation::readFile(copy / "defaults.json").value_or("{}"), nullptr, false);
        EXPECT_TRUE(defaults.is_object());
        defaults[TTCModeKey] = ttc;
        EXPECT_TRUE(foundation::writeFileAtomically(copy / "defaults.json", defaults.dump()));
        return copy;
    }

    static fs::path store(const fs::path& data) { return data / "documents" / "menolia_0.sqlite"; }

    fs::path fixture_ = folder_.path() / "fixture";
};

// The note every case saves through the day-note editor, then finds again after the restore.
const std::string kSavedNote = "Restored after the backup";

const std::string kSaveANote = "tap \"add note\"; wait 1; tap-row 0 0; type \"" + kSavedNote + "\"; tap \"Save\"; wait 2; ";

const std::string kMailABackup = "tap \"settings\"; tap \"General\"; tap \"Backup/Restore Via Email\"; tap \"Backup Now\"; "
                                 "type \"me@example.com\"; alert \"Backup Now\"; tap \"Send\"; alert \"OK\"; wait 1; ";

TEST_F(BackupRestoreRoadTest, EveryBackupWrittenInEveryModeRestoresWhole) {
    const Mode modes[] = {
        {"plain", false, nullptr, ""},
        {"TTC", true, nullptr, ""},
        {"pregnancy", false, nullptr, "tap \"settings\"; scroll 400; tap \"Pregnancy\"; toggle \"Pregnancy Mode\"; back; tap \"Home\"; "},
    };
    const Road roads[] = {Road::MailMessage, Road::MailAttachment};
    int index = 0;
    for (const Mode& mode : modes) {
        for (Road road : roads) {
            const std::string name = std::string(mode.name) + ", " + roadName(road);
            SCOPED_TRACE(name);
            const fs::path written = fixtureCopy("written-" + std::to_string(index), mode.ttc);
            const fs::path restored = folder_.path() / "cases" / ("restored-" + std::to_string(index));
            ++index;
            auto run = roadtest::runRoad(written, "2024-02-06T09:00",
                                         "launch; wait 1; " + mode.setUp + kSaveANote + kMailABackup + "quit");
            ASSERT_EQ(run.status, 0) << run.output;
            const auto sent = mail::ComposeViewController::messagesIn(written / "outbox");
            ASSERT_EQ(sent.size(), 1u) << run.output;
            const auto message = mail::parseMessage(*foundation::readFile(sent[0]));
            ASSERT_TRUE(message && message->attachments.size() == 1);
            // What the backup holds, as the person was told it was made.
            const fs::path backup = folder_.path() / "cases" / ("backup-" + std::to_string(index) + ".sqlite");
            {
                std::ofstream out(backup, std::ios::binary);
                out << message->attachments[0].data;
            }
            const Tables made = tablesOf(backup);
            ASSERT_FALSE(made.empty());
            ASSERT_NE(made.at("ptnotes2").end(),
                      std::find_if(made.at("ptnotes2").begin(), made.at("ptnotes2").end(),
                                   [](const std::string& row) { return row.find(kSavedNote) != std::string::npos; }))
                << "the backup holds the note just saved";

            fs::path door = sent[0];
            if (road == Road::MailAttachment) {
                door = folder_.path() / "cases" / message->attachments[0].fileName;
                fs::copy_file(backup, door, fs::copy_options::overwrite_existing);
            }
            // Restored into a second folder of the same mode, its services running as they start.
            fs::rename(fixtureCopy("restored", mode.ttc), restored);
            run = roadtest::runRoad(restored, "2024-02-07T09:00",
                                    "launch; wait 1; " + mode.setUp + "wait 1; background; open-url " +
                                        roadtest::quoted("file://" + door.string()) + "; alert \"Restore\"; dump; quit");
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_NE(run.output.find("\"Restore Successful\""), std::string::npos) << run.output;
            EXPECT_EQ(differences(made, tablesOf(store(restored))), "");
        }
    }
}

// A backup opened while TTC mode is on, soon after the start or once its first computation is
// stored: the TTC updater holds nothing of the store once its work is done, and the restore goes
// through with the updater running.
TEST_F(BackupRestoreRoadTest, ABackupOpenedInTtcModeRestores) {
    const fs::path written = fixtureCopy("written", false);
    auto run = roadtest::runRoad(written, "2024-02-06T09:00", "launch; wait 1; " + kSaveANote + "quit");
    ASSERT_EQ(run.status, 0) << run.output;
    const fs::path backup = folder_.path() / "cases" / "menolia_02-06-2024.backup";
    fs::copy_file(store(written), backup);
    const Tables made = tablesOf(backup);
    const struct {
        const char* when;
        const char* wait;
    } cases[] = {{"a second after the start", "wait 1; "}, {"five seconds after the start", "wait 5; "}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const fs::path restored = folder_.path() / "cases" / ("restored-" + std::to_string(index++));
        fs::rename(fixtureCopy("restored", true), restored);
        run = roadtest::runRoad(restored, "2024-02-07T09:00",
                                "launch; " + std::string(c.wait) + "background; open-url " +
                                    roadtest::quoted("file://" + backup.string()) + "; alert \"Restore\"; dump; quit");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("\"Restore Successful\""), std::string::npos) << run.output;
        EXPECT_EQ(differences(made, tablesOf(store(restored)), {"ovulations", "ovulations_asked"}), "");
    }
}

}  // namespace
