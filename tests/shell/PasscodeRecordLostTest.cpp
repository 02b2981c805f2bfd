// The lock when the stored passcode is gone or cannot be read: the lock stays up, nothing is
// counted against the person, and the lock says how to get back in.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/keychain/Keychain.h"
#include "shell/PasscodeStore.h"
#include "shell/PasscodeViewController.h"
#include "tests/shell/ShellFixture.h"

namespace shelltest {
namespace {

const std::string kCouldNotRead = "Menolia could not read the stored passcode.";
const std::string kWayBackIn = "quit Menolia and start it again as menolia --delete-passcode.";

// Ways the passcode record is lost while the lock stays on.
struct RecordLoss {
    const char* name;
    std::function<void()> lose;
};

void writeKeychainFile(const std::string& text) {
    std::ofstream(keychain::Keychain::file(), std::ios::trunc) << text;
}

void storeRecordText(const std::string& text) {
    ASSERT_EQ(keychain::Keychain::shared().store({{PasscodeStore::kKeychainItem, text}}), keychain::StatusSuccess);
}

const RecordLoss kLosses[] = {
    {"the record missing", [] { ASSERT_TRUE(PasscodeStore::remove()); }},
    {"keychain.json damaged", [] { writeKeychainFile("{\"items\": {\"PasscodeHash\": {\"val"); }},
    {"a record that is no JSON", [] { storeRecordText("salt=00"); }},
    {"a record with a damaged hash",
     [] { storeRecordText(R"({"salt": "00112233", "iterations": 10, "hash": "zz"})"); }},
    {"a record with no iteration count", [] {
         storeRecordText(R"({"salt": "00112233", "hash": "0000000000000000000000000000000000000000000000000000000000000000"})");
     }},
    // A keychain that cannot be read at all answers a failure, not "no such item".
    {"the keychain failing to read", [] {
         std::filesystem::remove(keychain::Keychain::file());
         std::filesystem::create_directory(keychain::Keychain::file());
     }},
};

class PasscodeRecordLostTest : public ShellTest {
protected:
    PasscodeRecordLostTest() { PasscodeStore::setIterations(10); }
    ~PasscodeRecordLostTest() override { PasscodeStore::setIterations(PasscodeStore::kDefaultIterations); }

    // 1234 with the lock on and five failed attempts behind it: one more counted would start a wait.
    void lockOnWithFiveFailures() {
        ASSERT_TRUE(PasscodeStore::store({1, 2, 3, 4}));
        defaults().setBool(PasscodeEnabledKey, true);
        defaults().setInteger(PasscodeAttempts, 5);
        defaults().setDate(LastPasscodeAttemptDate, failedAt_);
        defaults().setInteger(LastPasscodeAttemptDateInSeconds, 7);
        defaults().setInteger(PasscodeRebootCount, 0);
        ASSERT_TRUE(defaults().synchronize());
    }
    void type(const std::string& digits) {
        for (char c : digits) ASSERT_TRUE(driver.tap(std::string(1, c))) << c;
        advance(PasscodeViewController::kCheckDelay);
        driver.settle();
    }
    PasscodeViewController* lockScreen() { return app().passcodeViewController(); }
    void relaunch() {
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
        launch();
    }

    const foundation::Date failedAt_ = foundation::Clock::now().addingTimeInterval(-3600);
};

TEST_F(PasscodeRecordLostTest, ALostRecordCountsNothingKeepsTheLockAndSaysTheWayBackIn) {
    for (const RecordLoss& loss : kLosses) {
        for (const char* code : {"1234", "9999"}) {
            SCOPED_TRACE(std::string(loss.name) + ", typing " + code);
            lockOnWithFiveFailures();
            loss.lose();
            launch();
            ASSERT_TRUE(lockScreen());
            EXPECT_NE(driver.dump().find(kCouldNotRead), std::string::npos) << "said before anyone types";
            type(code);

            ASSERT_EQ(lockScreen(), app().passcodeViewController()) << "the lock stays up";
            ASSERT_TRUE(lockScreen());
            EXPECT_EQ(driver.visibleViewController()->className(), "PasscodeViewController");
            EXPECT_TRUE(defaults().boolForKey(PasscodeEnabledKey));
            EXPECT_EQ(defaults().integerForKey(PasscodeAttempts), 5) << "nothing counted";
            EXPECT_EQ(defaults().dateForKey(LastPasscodeAttemptDate), failedAt_);
            EXPECT_EQ(defaults().integerForKey(LastPasscodeAttemptDateInSeconds), 7);
            EXPECT_FALSE(lockScreen()->passcodeAttemptTimerRunning()) << "no wait";
            EXPECT_TRUE(lockScreen()->numbersContainer()->isUserInteractionEnabled());
            EXPECT_EQ(lockScreen()->code(), (std::array<std::int64_t, 4>{-1, -1, -1, -1}));
            const std::string screen = driver.dump();
            EXPECT_NE(screen.find(kCouldNotRead), std::string::npos) << screen;
            EXPECT_NE(screen.find(kWayBackIn), std::string::npos) << screen;

            // The way the lock names opens the records.
            defaults().setBool(DeletePassCodeKey, true);
            relaunch();
            EXPECT_EQ(app().passcodeViewController(), nullptr) << driver.dump();
            EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");

            ui::Application::resetForTests();
            MNDataStore::resetForTesting();
            std::filesystem::remove_all(keychain::Keychain::file());
        }
    }
}

TEST_F(PasscodeRecordLostTest, ASoundRecordStillCountsAWrongCodeAndNamesNoWayBackIn) {
    lockOnWithFiveFailures();
    launch();
    ASSERT_TRUE(lockScreen());
    type("9999");
    EXPECT_EQ(defaults().integerForKey(PasscodeAttempts), 6);
    EXPECT_TRUE(lockScreen()->passcodeAttemptTimerRunning());
    EXPECT_FALSE(lockScreen()->numbersContainer()->isUserInteractionEnabled());
    const std::string screen = driver.dump();
    EXPECT_NE(screen.find("6 Failed Passcode Attempts"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kCouldNotRead), std::string::npos) << screen;
}

TEST_F(PasscodeRecordLostTest, TheRightCodeOpensOnceTheRecordCanBeReadAgain) {
    lockOnWithFiveFailures();
    const auto record = keychain::Keychain::shared().value(PasscodeStore::kKeychainItem);
    ASSERT_TRUE(record);
    std::filesystem::rename(keychain::Keychain::file(), keychain::Keychain::file().string() + ".away");
    std::filesystem::create_directory(keychain::Keychain::file());
    launch();
    type("1234");
    ASSERT_TRUE(lockScreen());
    EXPECT_NE(driver.dump().find(kCouldNotRead), std::string::npos);

    // The keychain answers again (a keyring opened late): the record was never touched.
    std::filesystem::remove(keychain::Keychain::file());
    std::filesystem::rename(keychain::Keychain::file().string() + ".away", keychain::Keychain::file());
    EXPECT_EQ(keychain::Keychain::shared().value(PasscodeStore::kKeychainItem), record);
    type("1234");
    EXPECT_EQ(app().passcodeViewController(), nullptr);
    EXPECT_EQ(defaults().integerForKey(PasscodeAttempts), 0);
}

// At launch the lock's setting and the record are made to agree: a record that cannot be read is
// still a passcode, and it is neither removed nor taken as the lock switched off.
TEST_F(PasscodeRecordLostTest, AnUnreadableRecordKeepsTheLockOnWhenTheSettingIsLost) {
    for (const RecordLoss& loss : kLosses) {
        if (std::string(loss.name) == "the record missing" || std::string(loss.name) == "keychain.json damaged")
            continue; // nothing left to say a passcode was set
        for (std::optional<bool> setting : {std::optional<bool>(true), std::optional<bool>()}) {
            SCOPED_TRACE(std::string(loss.name) + (setting ? ", the lock on" : ", the setting lost"));
            lockOnWithFiveFailures();
            loss.lose();
            const auto before = keychain::Keychain::shared().value(PasscodeStore::kKeychainItem);
            if (!setting) defaults().removeObjectForKey(PasscodeEnabledKey);
            PasscodeStore::migrateLegacyDigits();
            PasscodeStore::reconcileWithSettings();
            EXPECT_TRUE(defaults().boolForKey(PasscodeEnabledKey));
            EXPECT_EQ(keychain::Keychain::shared().value(PasscodeStore::kKeychainItem), before);
            EXPECT_FALSE(PasscodeStore::hasPasscode());
            std::filesystem::remove_all(keychain::Keychain::file());
        }
    }
}

} // namespace
} // namespace shelltest
