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

class PasscodeRoadTest : public testsupport::AppTest {
protected:
    PasscodeRoadTest() { MNDataStore::resetForTesting(); }
    ~PasscodeRoadTest() override { MNDataStore::resetForTesting(); }

    std::filesystem::path shot(const std::string& name) const {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return (keep && *keep ? std::filesystem::path(keep) : folder_.path()) / name;
    }
    // The data folder's periods, with 1234 set on the security screen and the sign-up offer
    // already made, weekly e-mail backups, on 6 February 2024 (the backup prompt falls due a week later).
    void lockWith1234() {
        ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
        auto run = roadtest::runRoad(folder_.path(), "2024-02-06T09:00",
                                     "launch; default donePromptingOnlineBackupKey true; default backupScheduleKey 0; "
                                     "wait 1; tap \"settings\"; tap \"Security\"; toggle \"Passcode\"; " +
                                         digits("1234") + "wait 1; " + digits("1234") + "wait 1; quit");
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_TRUE(keychainHoldsThePasscode());
    }
    static std::string digits(const std::string& code) {
        std::string out;
        for (char c : code) out += "tap \"" + std::string(1, c) + "\"; ";
        return out;
    }
    bool keychainHoldsThePasscode() const {
        auto text = foundation::readFile(folder_.path() / "keychain.json");
        return text && text->find("PasscodeHash") != std::string::npos;
    }
};

TEST_F(PasscodeRoadTest, TheLockComesFirstAndTheBackupPromptAfterTheRightCode) {
    lockWith1234();
    auto run = roadtest::runRoad(folder_.path(), "2024-02-20T09:00",
                                 "launch; wait 2; snapshot " + shot("lock-first.png").string() + "; dump; " +
                                     digits("1234") + "wait 2; snapshot " + shot("lock-then-prompt.png").string() +
                                     "; dump; alert \"Email Backup\"; wait 1; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string prompt = "Alert message=\"You are scheduled to backup your data. Continue?\"";
    const auto lock = run.output.find("PasscodeViewController");
    const auto unlocked = run.output.find("Screen", lock);
    ASSERT_NE(lock, std::string::npos) << run.output;
    ASSERT_NE(unlocked, std::string::npos) << run.output;
    // Nothing over the lock: the prompt comes only after the code.
    EXPECT_GT(run.output.find(prompt), unlocked) << run.output;
    EXPECT_EQ(run.output.find("PasscodeViewController", unlocked), std::string::npos) << run.output;
    // Answered there, the backup is made.
    EXPECT_NE(run.output.find("ComposeViewController", unlocked), std::string::npos) << run.output;
}

TEST_F(PasscodeRoadTest, WhatArrivesAtTheLockReachesNothingBeneathIt) {
    lockWith1234();
    const std::string backup = (folder_.path() / "mail.backup").string();
    std::filesystem::copy_file(folder_.path() / "documents" / "menolia_0.sqlite", backup);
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
        EXPECT_NE(run.output.find(c.refused), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Alert"), std::string::npos) << run.output;
        EXPECT_TRUE(keychainHoldsThePasscode());
    }
}

TEST_F(PasscodeRoadTest, TheLockSurvivesDamagedSettingsAndDeletingItTakesThePasscode) {
    lockWith1234();
    {
        std::ofstream damaged(folder_.path() / "defaults.json", std::ios::trunc);
        damaged << "{\"PasscodeEnabledKey\": tr";
    }
    auto run = roadtest::runRoad(folder_.path(), "2024-02-07T09:00", "launch; wait 1; dump; quit");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("PasscodeViewController"), std::string::npos) << run.output;

    run = roadtest::runCommand("TZ=America/New_York LANG=en_US.UTF-8 " + roadtest::runnerProgram().string() + " --headless --data " +
                               roadtest::quoted(folder_.path().string()) +
                               " --now 2024-02-07T10:00 --delete-passcode -e 'launch; wait 1; dump; quit'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("PasscodeViewController"), std::string::npos) << run.output;
    EXPECT_FALSE(keychainHoldsThePasscode());
}

} // namespace
