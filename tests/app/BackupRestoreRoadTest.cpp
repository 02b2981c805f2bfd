// Every backup the program says it made, the program restores: in each mode it runs in, with
// every service started as the program starts them, a backup is written through the screens,
// restored into a second folder through the person's own door, and the restored store compared
// with the backup table by table, row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
#include "online/MNAccountService.h"
#include "platform/foundation/Folders.h"
#include "platform/mail/ComposeViewController.h"
#include "tests/app/RoadRun.h"
#include "tests/support/ReadMail.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::string>;
using Tables = std::map<std::string, Rows>;

// Every table of the file with its rows, each row its values joined, sorted: what a person's
// data is, whatever order the pages hold it in. Without keys, the rows without their primary
// keys, which a document numbers anew.
Tables tablesOf(const fs::path& file, bool withKeys = true) {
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
            // By name: a table the template made and one the schema made order their columns apart.
            ResultSet columns = db->executeQuery("SELECT name FROM pragma_table_info(?) WHERE ? OR pk = 0 ORDER BY name",
                                                 {name, withKeys});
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
// only a row written and missing is a difference. The tables `notCarried` the backup leaves out.
std::string differences(const Tables& written, const Tables& restored, const std::set<std::string>& computed = {},
                        const std::set<std::string>& notCarried = {}) {
    std::string said;
    for (const auto& [name, rows] : written) {
        if (notCarried.count(name)) continue;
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
        if (!written.count(name) && !computed.count(name) && !notCarried.count(name)) said += "table " + name + " was not in the backup\n";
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
enum class Road { MailMessage, MailAttachment, OnlineBackupNow, AutomaticOnlineBackup, PartnerCopy };

const char* roadName(Road road) {
    switch (road) {
    case Road::MailMessage: return "the e-mail message as kept";
    case Road::MailAttachment: return "the e-mail's attachment saved alone";
    case Road::OnlineBackupNow: return "Backup Now to the account";
    case Road::AutomaticOnlineBackup: return "the account's automatic backup";
    case Road::PartnerCopy: return "the copy shared with the partner";
    }
    return "";
}

// What the online backup's document does not carry: the reminders and the TTC computations,
// which the restored folder makes again, and the tables of older versions the template still
// holds (their rows moved into the current ones long ago).
std::set<std::string> notInOnlineBackups(const Tables& written) {
    std::set<std::string> left = {"notifications", "ovulations"};
    const auto& current = Schema::currentTables();
    for (const auto& table : written) {
        const std::string& name = table.first;
        if (std::none_of(current.begin(), current.end(), [&](const Schema::Table& t) { return name == t.name; }))
            left.insert(name);
    }
    return left;
}

class BackupRestoreRoadTest : public testsupport::AppTest {
protected:
    BackupRestoreRoadTest() { MNDataStore::resetForTesting(); }
    ~BackupRestoreRoadTest() override { MNDataStore::resetForTesting(); }

    // A folder with the TTC fixture's records, made once and copied for each case, in TTC mode
    // or not.
    fs::path fixtureCopy(const std::string& name, bool ttc) {
        const fs::path copy = testsupport::CopyOfTtcFixtureDataFolder(folder_.path(), fixture_, name);
        setDefault(copy, TTCModeKey, ttc);
        return copy;
    }

    // A setting of the folder's, written while no program runs on it.
    static void setDefault(const fs::path& data, const std::string& key, const nlohmann::json& value) {
        auto defaults = nlohmann::json::parse(foundation::readFile(data / "defaults.json").value_or("{}"), nullptr, false);
        EXPECT_TRUE(defaults.is_object());
        defaults[key] = value;
        EXPECT_TRUE(foundation::writeFileAtomically(data / "defaults.json", defaults.dump()));
    }

    static fs::path store(const fs::path& data) { return data / "documents" / "menolia_0.sqlite"; }

    fs::path fixture_ = folder_.path() / "fixture";
};

// The note every case saves through the day-note editor, then finds again after the restore.
const std::string kSavedNote = "Restored after the backup";

const std::string kSaveANote = "tap \"add note\"; wait 1; tap-row 0 0; type \"" + kSavedNote + "\"; tap \"Save\"; wait 2; ";

const std::string kMailABackup = "tap \"settings\"; tap \"General\"; tap \"Backup/Restore Via Email\"; tap \"Backup Now\"; "
                                 "type \"me@example.com\"; alert \"Backup Now\"; tap \"Send\"; alert \"OK\"; wait 1; ";

// Each mode a case of its own, the roads that write a backup in it in turn.
class EveryModeTest : public BackupRestoreRoadTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(EveryModeTest, EveryBackupWrittenRestoresWhole) {
    int index = 0;
    const Mode& mode = GetParam();
    {
        for (Road road : {Road::MailMessage, Road::MailAttachment, Road::OnlineBackupNow, Road::AutomaticOnlineBackup,
                          Road::PartnerCopy}) {
            const bool online = road == Road::OnlineBackupNow || road == Road::AutomaticOnlineBackup;
            const bool sharing = mode.account && std::string(mode.account) == "sharer@example.com";
            // The online backups are the account's; the partner's share has a road of its own.
            if (online && (!mode.account || sharing)) continue;
            if (road == Road::PartnerCopy && !sharing) continue;
            const std::string name = std::string(mode.name) + ", " + roadName(road);
            SCOPED_TRACE(name);
            const fs::path written = fixtureCopy("written-" + std::to_string(index), mode.ttc);
            const fs::path restored = folder_.path() / "cases" / ("restored-" + std::to_string(index));
            ++index;
            // Restored into a second folder of the same mode, its services running as they start;
            // the partner's own installation holds nothing of its own.
            if (road == Road::PartnerCopy) fs::create_directories(restored);
            else fs::rename(fixtureCopy("restored", mode.ttc), restored);
            // The account's services for both folders: a person's two installations.
            roadtest::StandIn services;
            if (mode.account) {
                // The partner's copy is restored by the partner, signed in as such.
                const std::string second = road == Road::PartnerCopy ? " --account viewer@example.com" : "";
                ASSERT_TRUE(services.start(written, "--data " + roadtest::quoted(restored.string()) +
                                                        " --now 1707228000 --account " + mode.account + second));
                // Backed up when the person says, until the road itself asks for the monthly one:
                // a restored folder's own start would otherwise put its data first in the list.
                for (const fs::path& data : {written, restored}) setDefault(data, onlineBackupScheduleKey, true);
            }

            std::string writing = "launch; wait 1; " + mode.setUp + kSaveANote;
            if (road == Road::MailMessage || road == Road::MailAttachment) writing += kMailABackup;
            if (road == Road::OnlineBackupNow)
                writing += "tap \"settings\"; tap \"Account\"; tap \"Backup Now\"; wait 2; alert \"OK\"; ";
            // The changes go up to the partner when the program leaves the front.
            if (road == Road::PartnerCopy) writing += "background; wait 3; ";
            auto run = roadtest::runRoad(written, "2024-02-06T09:00", writing + "quit");
            ASSERT_EQ(run.status, 0) << run.output;
            if (road == Road::AutomaticOnlineBackup) {
                // Monthly, the next start backs the records up by itself.
                setDefault(written, onlineBackupScheduleKey, false);
                run = roadtest::runRoad(written, "2024-02-06T09:30", "launch; wait 3; quit");
                ASSERT_EQ(run.status, 0) << run.output;
            }

            Tables made;
            std::string door;
            if (road == Road::PartnerCopy) {
                // The partner's start fetches the newest copy and shows it.
                made = tablesOf(store(written), false);
                door = "wait 3; ";
            } else if (online) {
                // What the account holds now is the store as the person left it.
                made = tablesOf(store(written), false);
                door = "tap \"settings\"; tap \"Account\"; tap \"Restore From a Backup\"; wait 2; tap-row 0 0; alert \"OK\"; "
                       "wait 2; ";
            } else {
                const auto sent = mail::ComposeViewController::messagesIn(written / "outbox");
                ASSERT_EQ(sent.size(), 1u) << run.output;
                const auto message = testsupport::readMail(sent[0]);
                ASSERT_TRUE(message && message->attachments.size() == 1);
                // What the backup holds, as the person was told it was made.
                const fs::path backup = folder_.path() / "cases" / ("backup-" + std::to_string(index) + ".sqlite");
                {
                    std::ofstream out(backup, std::ios::binary);
                    out << message->attachments[0].data;
                }
                made = tablesOf(backup);
                fs::path file = sent[0];
                if (road == Road::MailAttachment) {
                    file = folder_.path() / "cases" / message->attachments[0].fileName;
                    fs::copy_file(backup, file, fs::copy_options::overwrite_existing);
                }
                door = "background; open-url " + roadtest::quoted("file://" + file.string()) + "; alert \"Restore\"; ";
            }
            ASSERT_FALSE(made.empty());
            ASSERT_NE(made.at("ptnotes2").end(),
                      std::find_if(made.at("ptnotes2").begin(), made.at("ptnotes2").end(),
                                   [](const std::string& row) { return row.find(kSavedNote) != std::string::npos; }))
                << "the backup holds the note just saved";

            run = roadtest::runRoad(restored, "2024-02-06T10:00", "launch; wait 1; " + mode.setUp + "wait 1; " + door + "dump; quit");
            ASSERT_EQ(run.status, 0) << run.output;
            if (road == Road::PartnerCopy) {
                // What is shared ("Period,Weight"): the periods as they are, and no word of the notes.
                const Tables shown = tablesOf(store(restored), false);
                EXPECT_EQ(shown.at("periods"), made.at("periods"));
                for (const std::string& row : shown.at("ptnotes2"))
                    EXPECT_EQ(row.find(kSavedNote), std::string::npos) << "a note reached the partner: " << row;
                continue;
            }
            EXPECT_NE(run.output.find("\"Restore Successful\""), std::string::npos) << run.output;
            EXPECT_EQ(differences(made, tablesOf(store(restored), !online), {},
                                  online ? notInOnlineBackups(made) : std::set<std::string>{}),
                      "");
        }
    }
}

const std::string kPregnancyOn =
    "tap \"settings\"; scroll 400; tap \"Pregnancy\"; toggle \"Pregnancy Mode\"; back; tap \"Home\"; ";

INSTANTIATE_TEST_SUITE_P(Modes, EveryModeTest,
                         ::testing::Values(Mode{"plain", false, nullptr, ""}, Mode{"TTC", true, nullptr, ""},
                                           Mode{"pregnancy", false, nullptr, kPregnancyOn},
                                           Mode{"signed in, TTC", true, "ann@example.com", ""},
                                           Mode{"sharing with a partner", false, "sharer@example.com", ""}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             std::string name;
                             for (char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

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
