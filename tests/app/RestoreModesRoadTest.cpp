// A backup restored while the program runs leaves the modes as the person's switches would: a
// pregnancy in the restored data switches TTC mode off, as switching pregnancy mode on does, and
// TTC mode is never on during a pregnancy. Each mode of the backup, restored through each door
// into a folder in each mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "model/Database.h"
#include "model/MNDataStore.h"
#include "model/SettingKeys.h"
#include "online/MNAccountService.h"
#include "platform/foundation/Folders.h"
#include "platform/mail/ComposeViewController.h"
#include "tests/app/RoadRun.h"
#include "tests/support/ReadMail.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace restoremodes {
namespace {

namespace fs = std::filesystem;

// The numeric values of both enums go into the names of the restored folders, so they have to stay
// distinct.
enum class Mode { Plain, Ttc, Pregnancy };
enum class Door { File, Mail, AccountList };

// There is no default case, so a compiler that checks switches can point out a mode added later;
// the last return covers values outside the enum.
const char* modeName(Mode mode) {
    switch (mode) {
    case Mode::Plain: return "plain";
    case Mode::Ttc: return "TTC";
    case Mode::Pregnancy: return "pregnancy";
    }
    return "";
}

const char* doorName(Door door) {
    switch (door) {
    case Door::File: return "the backup file";
    case Door::Mail: return "the e-mail as kept";
    case Door::AccountList: return "the account's list";
    }
    return "";
}

// Starts and ends on the home screen and closes with a separator, so it can be put in front of any
// other road.
const std::string kPregnancyOn =
    "tap \"settings\"; scroll 400; tap \"Pregnancy\"; toggle \"Pregnancy Mode\"; back; tap \"Home\"; ";

// Makes both backups in one go, first by e-mail, then to the account. It ends on the account
// screen, so a road that goes on from here has to find its own way back.
const std::string kBackUp = "tap \"settings\"; tap \"General\"; tap \"Backup/Restore Via Email\"; tap \"Backup Now\"; "
                            "type \"me@example.com\"; alert \"Backup Now\"; tap \"Send\"; alert \"OK\"; wait 1; "
                            "back; back; tap \"Account\"; tap \"Backup Now\"; wait 2; alert \"OK\"; ";

// Three backups, each restored into nine folders, one for each pair of door and mode. The outcome
// is read from the folders' files after the runner has quit.
class RestoreModesRoadTest : public testsupport::AppTest {
protected:
    RestoreModesRoadTest() { MNDataStore::resetForTesting(); }
    ~RestoreModesRoadTest() override { MNDataStore::resetForTesting(); }

    // A copy of a folder with the TTC fixture's records, in TTC mode or not, backed up only when
    // the person says (a start would otherwise put the folder's own data first in the account's
    // list).
    fs::path fixtureCopy(const std::string& name, bool ttc) {
        const fs::path copy = testsupport::CopyOfTtcFixtureDataFolder(folder_.path(), fixture_, name);
        setDefault(copy, TTCModeKey, ttc);
        setDefault(copy, onlineBackupScheduleKey, true);
        return copy;
    }

    // A missing file reads as no settings. Unreadable text gives a discarded value instead of an
    // exception, which setDefault() notices because it is no object.
    static nlohmann::json defaultsOf(const fs::path& data) {
        return nlohmann::json::parse(foundation::readFile(data / "defaults.json").value_or("{}"), nullptr, false);
    }

    // Reads, changes and writes back the whole file, so the other settings stay. Call it only
    // while no runner works on the folder, or one would overwrite the other.
    static void setDefault(const fs::path& data, const std::string& key, const nlohmann::json& value) {
        auto defaults = defaultsOf(data);
        EXPECT_TRUE(defaults.is_object());
        defaults[key] = value;
        EXPECT_TRUE(foundation::writeFileAtomically(data / "defaults.json", defaults.dump()));
    }

    // Counts the rows of type 3, the pregnancies, straight from the file without changing it; -1
    // means the database did not open or gave no row.
    static long pregnancies(const fs::path& data) {
        DatabaseHandle db = Database::open(data / "documents" / "menolia_0.sqlite", Database::OpenMode::ReadOnly);
        if (!db) return -1;
        ResultSet rs = db->executeQuery("SELECT count(*) FROM periods WHERE type = 3");
        return rs.next() ? rs.longForColumnIndex(0) : -1;
    }

    fs::path fixture_ = folder_.path() / "fixture";
};

TEST_F(RestoreModesRoadTest, ARestoreLeavesTheModesAsTheSwitchesWould) {
    const Mode modes[] = {Mode::Plain, Mode::Ttc, Mode::Pregnancy};
    const Door doors[] = {Door::File, Door::Mail, Door::AccountList};
    int index = 0;
    for (Mode backedUp : modes) {
        SCOPED_TRACE(std::string("a backup made in ") + modeName(backedUp) + " mode");
        // All three rounds share folder_, so the number keeps their folders and files apart.
        const std::string tag = std::to_string(index++);
        // Only TTC mode is set in the file; pregnancy mode is switched on by the road itself,
        // which also records the pregnancy.
        const fs::path written = fixtureCopy("written-" + tag, backedUp == Mode::Ttc);
        // The folders it is restored into, each in its mode, all signed in to the same account.
        std::vector<fs::path> folders;
        std::string served;
        for (Door door : doors) {
            for (Mode mode : modes) {
                // In the round with tag 1, the mail door into a TTC folder gives "restored-1-1-1".
                folders.push_back(fixtureCopy("restored-" + tag + "-" + std::to_string(static_cast<int>(door)) + "-" +
                                                  std::to_string(static_cast<int>(mode)),
                                              mode == Mode::Ttc));
                served += " --data " + roadtest::quoted(folders.back().string());
            }
        }
        roadtest::StandIn services;
        // One process serves the written folder and the nine others. The clock, 1707228000, is
        // 14:00 UTC on 6 February 2024, which is 09:00 in New York, as in the backup run below.
        ASSERT_TRUE(services.start(written, served + " --now 1707228000 --account ann@example.com"));
        for (const fs::path& data : folders) setDefault(data, onlineBackupScheduleKey, true);
        setDefault(written, onlineBackupScheduleKey, true);

        const std::string setUp = backedUp == Mode::Pregnancy ? kPregnancyOn : "";
        auto run = roadtest::runRoad(written, "2024-02-06T09:00", "launch; wait 1; " + setUp + kBackUp + "quit");
        ASSERT_EQ(run.status, 0) << run.output;
        // Makes sure the backup really carries the mode it stands for before nine restores are
        // judged by it.
        ASSERT_EQ(defaultsOf(written).value(PregnancyModeEnabledKey, false), backedUp == Mode::Pregnancy);
        const auto sent = mail::ComposeViewController::messagesIn(written / "outbox");
        // Just one message: the e-mail backup sends it, the account backup none.
        ASSERT_EQ(sent.size(), 1u) << run.output;
        const auto message = testsupport::readMail(sent[0]);
        ASSERT_TRUE(message && message->attachments.size() == 1);
        // The attachment keeps its own file name, in a folder for each round so that equal names
        // can't collide.
        const fs::path file = folder_.path() / "cases" / ("backup-" + tag) / message->attachments[0].fileName;
        fs::create_directories(file.parent_path());
        {
            std::ofstream out(file, std::ios::binary);
            out << message->attachments[0].data;
        }

        // Walks `folders` in the order they were filled, so these two loops have to nest as the
        // ones above do; otherwise a folder would be judged by another's mode.
        std::size_t at = 0;
        for (Door door : doors) {
            for (Mode mode : modes) {
                const fs::path& data = folders[at++];
                SCOPED_TRACE(std::string("through ") + doorName(door) + " into a folder in " + modeName(mode) + " mode");
                std::string opening;
                switch (door) {
                case Door::File:
                    opening = "background; open-url " + roadtest::quoted("file://" + file.string()) + "; alert \"Restore\"; ";
                    break;
                case Door::Mail:
                    // Opens the whole message from the outbox, where the case above opens only the
                    // attachment saved from it.
                    opening = "background; open-url " + roadtest::quoted("file://" + sent[0].string()) + "; alert \"Restore\"; ";
                    break;
                case Door::AccountList:
                    // Takes the first backup in the list, which is the one made above as long as
                    // the folder has sent none of its own.
                    opening = "tap \"settings\"; tap \"Account\"; tap \"Restore From a Backup\"; wait 2; tap-row 0 0; "
                              "alert \"OK\"; wait 2; ";
                    break;
                }
                const std::string folderSetUp = mode == Mode::Pregnancy ? kPregnancyOn : "";
                run = roadtest::runRoad(data, "2024-02-06T10:00",
                                        "launch; wait 1; " + folderSetUp + "wait 1; " + opening + "dump; quit");
                ASSERT_EQ(run.status, 0) << run.output;
                // A restore that never happened could leave a folder with the expected modes by
                // chance, so success has to be shown first.
                ASSERT_NE(run.output.find("\"Restore Successful\""), std::string::npos) << run.output;
                const nlohmann::json after = defaultsOf(data);
                // Depends on the backup alone: a plain backup restored into a pregnant folder ends
                // the pregnancy there too.
                const bool pregnant = backedUp == Mode::Pregnancy;
                // The restored data's pregnancy is the person's record; TTC mode stays as it was
                // set unless that pregnancy switches it off.
                EXPECT_EQ(pregnancies(data) > 0, pregnant);
                EXPECT_EQ(after.value(PregnancyModeEnabledKey, false), pregnant);
                // A TTC folder stays in TTC mode after a plain or TTC backup and leaves it after a
                // pregnant one; a plain folder stays out of it even when the backup was made in
                // TTC mode.
                EXPECT_EQ(after.value(TTCModeKey, false), mode == Mode::Ttc && !pregnant);
            }
        }
    }
}

} // namespace
} // namespace restoremodes
