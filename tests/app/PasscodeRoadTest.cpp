// The passcode lock from the runner: what a start with the lock on shows first, and where the
// passcode is kept once the lock is gone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "model/MNDataStore.h"
#include "platform/foundation/Folders.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

// Each test starts the runner as a separate process on folder_ or a folder beneath it, so what one
// start leaves on disk is what the next one finds. The checks read the dump the runner prints and
// the files it leaves.
class PasscodeRoadTest : public testsupport::AppTest {
protected:
    // Reset on both sides, so that a test neither starts on another's store nor leaves its own
    // behind.
    PasscodeRoadTest() { MNDataStore::resetForTesting(); }
    ~PasscodeRoadTest() override { MNDataStore::resetForTesting(); }

    // An empty MENOLIA_SHOTS counts as unset: the picture then goes into folder_.
    std::filesystem::path shot(const std::string& name) const {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return (keep && *keep ? std::filesystem::path(keep) : folder_.path()) / name;
    }
    // The data folder's periods, with 1234 set on the security screen and the sign-up offer
    // already made, weekly e-mail backups, on 6 February 2024 (the backup prompt falls due a week later).
    void lockWith1234() {
        ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
        // The code is typed twice with a wait between, as the screen takes it when a passcode is
        // set.
        auto run = roadtest::runRoad(folder_.path(), "2024-02-06T09:00",
                                     "launch; default donePromptingOnlineBackupKey true; default backupScheduleKey 0; "
                                     "wait 1; tap \"settings\"; tap \"Security\"; toggle \"Passcode\"; " +
                                         digits("1234") + "wait 1; " + digits("1234") + "wait 1; quit");
        ASSERT_EQ(run.status, 0) << run.output;
        // Without this check, a road that ran through but set nothing would leave the tests after
        // it working on a folder without a lock.
        ASSERT_TRUE(folderHoldsThePasscode());
    }
    // "12" becomes tap "1"; tap "2"; with a separator after the last tap too, so the next command
    // can follow directly.
    static std::string digits(const std::string& code) {
        std::string out;
        for (char c : code) out += "tap \"" + std::string(1, c) + "\"; ";
        return out;
    }
    bool keychainHoldsThePasscode() const {
        // A plain text search, not a parse; a missing or unreadable file counts as holding no
        // passcode.
        auto text = foundation::readFile(folder_.path() / "keychain.json");
        return text && text->find("PasscodeHash") != std::string::npos;
    }
    // Kept beside the settings in the data folder, and nowhere else.
    bool folderHoldsThePasscode() const {
        return std::filesystem::exists(folder_.path() / "passcode.json") && !keychainHoldsThePasscode();
    }
};

TEST_F(PasscodeRoadTest, TheLockComesFirstAndTheBackupPromptAfterTheRightCode) {
    lockWith1234();
    // Two weeks after the lock was set, so the prompt due on 13 February is a week overdue and has
    // every reason to show up early.
    auto run = roadtest::runRoad(folder_.path(), "2024-02-20T09:00",
                                 "launch; wait 2; snapshot " + shot("lock-first.png").string() + "; dump; " +
                                     digits("1234") + "wait 2; snapshot " + shot("lock-then-prompt.png").string() +
                                     "; dump; alert \"Email Backup\"; wait 1; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string prompt = "Alert message=\"You are scheduled to backup your data. Continue?\"";
    const auto lock = run.output.find("PasscodeViewController");
    // The next "Screen" after the lock's name is taken as the start of what was dumped once the
    // code was in. The checks below depend on this order of the dumps.
    const auto unlocked = run.output.find("Screen", lock);
    ASSERT_NE(lock, std::string::npos) << run.output;
    ASSERT_NE(unlocked, std::string::npos) << run.output;
    // Nothing over the lock: the prompt comes only after the code.
    EXPECT_GT(run.output.find(prompt), unlocked) << run.output;
    // Searched from the second dump on, since the first is bound to name the lock.
    EXPECT_EQ(run.output.find("PasscodeViewController", unlocked), std::string::npos) << run.output;
    // Answered there, the backup is made.
    EXPECT_NE(run.output.find("ComposeViewController", unlocked), std::string::npos) << run.output;
}

// Each case unlocks the program, sends it to the background and back so that the lock returns,
// lets something arrive from outside and then tries to use what lies beneath. The road has to fail
// at that last step.
TEST_F(PasscodeRoadTest, WhatArrivesAtTheLockReachesNothingBeneathIt) {
    lockWith1234();
    const std::string backup = (folder_.path() / "mail.backup").string();
    // A copy of the folder's own database, so there is real data to restore and a refusal can't
    // come from an unreadable file.
    std::filesystem::copy_file(folder_.path() / "documents" / "menolia_0.sqlite", backup);
    // `door` is the command by which something arrives, `reach` what is then tried beneath the
    // lock, and `refused` the message that has to answer it.
    struct Case {
        const char* name;
        std::string shot, door, reach, refused;
    };
    const Case cases[] = {
        {"a community link, then the passcode switch", "lock-link.png", "open-url tovanimenoliasocial://x",
         "tap \"settings\"; tap \"Security\"; toggle \"Passcode\"", "no view shows \"settings\""},
        {"a backup file, then its restore", "lock-file.png", "open-url " + roadtest::quoted("file://" + backup), "alert \"Restore\"",
         "no alert is shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = roadtest::runRoad(folder_.path(), "2024-02-07T09:00",
                                     "launch; wait 1; " + digits("1234") + "wait 1; background; foreground; " + c.door +
                                         "; wait 1; snapshot " + shot(c.shot).string() +
                                         "; dump; " + c.reach);
        EXPECT_NE(run.status, 0) << run.output;
        // A crash would also end with a status other than 0, so the refusal itself has to be in
        // the output.
        EXPECT_NE(run.output.find(c.refused), std::string::npos) << run.output;
        // The search minds upper and lower case: the refusal "no alert is shown" does not match
        // it.
        EXPECT_EQ(run.output.find("Alert"), std::string::npos) << run.output;
        // The passcode has to outlast the first case, since the second starts on the same folder.
        EXPECT_TRUE(folderHoldsThePasscode());
    }
}

TEST_F(PasscodeRoadTest, TheLockSurvivesDamagedSettingsAndDeletingItTakesThePasscode) {
    lockWith1234();
    {
        // The text breaks off inside the value, so the file is no valid JSON and the lock can't
        // rest on it. The inner block closes the stream, which puts the text on disk before the
        // runner starts.
        std::ofstream damaged(folder_.path() / "defaults.json", std::ios::trunc);
        damaged << "{\"PasscodeEnabledKey\": tr";
    }
    auto run = roadtest::runRoad(folder_.path(), "2024-02-07T09:00", "launch; wait 1; dump; quit");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("PasscodeViewController"), std::string::npos) << run.output;

    // runRoad() has no room for a further option, so the command line is spelled out here with the
    // same time zone and language.
    run = roadtest::runCommand("TZ=America/New_York LANG=en_US.UTF-8 " + roadtest::runnerProgram().string() + " --headless --data " +
                               roadtest::quoted(folder_.path().string()) +
                               " --now 2024-02-07T10:00 --delete-passcode -e 'launch; wait 1; dump; quit'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("PasscodeViewController"), std::string::npos) << run.output;
    // Both places are checked: folderHoldsThePasscode() would also be false if the passcode had
    // merely moved to the keychain.
    EXPECT_FALSE(keychainHoldsThePasscode());
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "passcode.json"));
}

// Someone who never set a passcode, started once while the keychain did not answer, is never
// locked out: neither then nor at any later start.
TEST_F(PasscodeRoadTest, ASilentKeychainNeverLocksSomeoneWhoSetNoPasscode) {
    // A folder that does not exist yet, so the first start meets the get-started screen and has to
    // go past it.
    const auto data = folder_.path() / "data";
    auto run = roadtest::runRoad(data, "2024-02-06T09:00", "launch; " + roadtest::kPastFirstRun + "; wait 1; quit");
    ASSERT_EQ(run.status, 0) << run.output;
    std::filesystem::remove(data / "keychain.json");
    // A directory where the file belongs can't be read or written as a file, which stands for a
    // keychain that does not answer.
    std::filesystem::create_directory(data / "keychain.json");
    // Only the first start meets the silent keychain; the next two show that it left nothing
    // behind that locks later.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        run = roadtest::runRoad(data, "2024-02-07T09:00", "launch; wait 1; dump; quit");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("PasscodeViewController"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("MainViewController"), std::string::npos) << run.output;
        const auto settings = foundation::readFile(data / "defaults.json").value_or("");
        EXPECT_EQ(settings.find("\"PasscodeEnabledKey\": true"), std::string::npos) << settings;
        std::error_code ec;
        // The error code keeps remove() from throwing; a path that is already gone is no error.
        std::filesystem::remove(data / "keychain.json", ec); // the keychain answers again
    }
}

// The way back that the lock names, pasted into a shell as it is shown, opens the folder that is
// locked, whatever its name, and no other.
TEST_F(PasscodeRoadTest, TheWayBackTheLockNamesOpensItsOwnFolder) {
    // The name holds a byte that is not valid UTF-8, a space and an apostrophe, each of which
    // careless quoting would spoil. The literal is split because \xfc would otherwise take the "c"
    // of "cher" as a further hex digit.
    const auto data = folder_.path() / "Tageb\xfc" "cher o'Brien";
    auto run = roadtest::runRoad(data, "2024-02-06T09:00",
                                 "launch; " + roadtest::kPastFirstRun + "; tap \"settings\"; tap \"Security\"; toggle \"Passcode\"; " +
                                     digits("1234") + "wait 1; " + digits("1234") + "wait 1; quit");
    ASSERT_EQ(run.status, 0) << run.output;
    // Its record damaged past reading, wherever this version keeps it.
    std::filesystem::remove(data / "keychain.json");
    std::filesystem::create_directory(data / "keychain.json");
    // The temporary stream closes at the end of the statement, before the next start reads the
    // file.
    std::ofstream(data / "passcode.json", std::ios::trunc) << "{\"salt\": ";
    run = roadtest::runRoad(data, "2024-02-07T09:00", "launch; wait 1; dump; quit");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string before = "start it again as ";
    const auto from = run.output.find(before);
    ASSERT_NE(from, std::string::npos) << run.output;
    // The command runs up to the full stop and quote that end the sentence: from "start it again
    // as menolia X." only "menolia X" is kept.
    const auto to = run.output.find(".\"", from);
    ASSERT_NE(to, std::string::npos) << run.output;
    std::string command = run.output.substr(from + before.size(), to - from - before.size());
    // rfind() with position 0 matches only at the start, so the program's name can be cut off and
    // replaced below.
    ASSERT_EQ(command.rfind("menolia ", 0), 0u) << command;
    // The program of this build in place of the one on the PATH, without a window.
    command = roadtest::quoted(roadtest::runnerProgram().string()) + command.substr(std::string("menolia").size()) +
              " --headless --now 2024-02-07T10:00 -e 'launch; wait 1; dump; quit'";
    // XDG_DATA_HOME moves the default data folder in here, so a command that failed to name its
    // own folder would show by creating this one.
    const auto standard = folder_.path() / "home" / "menolia";
    // Quoted once more as a single word, so that the outer shell passes the command on untouched
    // and bash alone reads the quoting the lock has shown.
    run = roadtest::runCommand("XDG_DATA_HOME=" + roadtest::quoted((folder_.path() / "home").string()) +
                               " TZ=America/New_York LANG=en_US.UTF-8 bash -c " + roadtest::quoted(command));
    ASSERT_EQ(run.status, 0) << command << "\n" << run.output;
    EXPECT_EQ(run.output.find("PasscodeViewController"), std::string::npos) << command << "\n" << run.output;
    EXPECT_NE(run.output.find("MainViewController"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(standard)) << "the default folder was started on";
}

} // namespace
