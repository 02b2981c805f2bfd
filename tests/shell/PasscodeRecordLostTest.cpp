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
#include "platform/ui/Application.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Keyboard.h"
#include "shell/PasscodeStore.h"
#include "shell/PasscodeViewController.h"
#include "tests/shell/ShellFixture.h"

namespace shelltest {
namespace {

const std::string kCouldNotRead = "Menolia could not read the stored passcode.";

// Ways the passcode record is lost while the lock stays on.
struct RecordLoss {
    const char* name;
    std::function<void()> lose;
    // Something is left at the record's place in the data folder: a passcode was set there.
    bool leftInTheFolder;
};

void storeRecordText(const std::string& text) { std::ofstream(PasscodeStore::file(), std::ios::trunc) << text; }

const RecordLoss kLosses[] = {
    {"the record missing", [] { ASSERT_TRUE(PasscodeStore::remove()); }, false},
    {"the record's file cut short", [] { storeRecordText("{\"salt\": \"0011\", \"iterat"); }, true},
    {"a record that is no JSON", [] { storeRecordText("salt=00"); }, true},
    {"a record with a damaged hash",
     [] { storeRecordText(R"({"salt": "00112233", "iterations": 10, "hash": "zz"})"); }, true},
    {"a record with no iteration count", [] {
         storeRecordText(R"({"salt": "00112233", "hash": "0000000000000000000000000000000000000000000000000000000000000000"})");
     }, true},
    {"a folder in the record's place", [] {
         std::filesystem::remove(PasscodeStore::file());
         std::filesystem::create_directory(PasscodeStore::file());
     }, true},
    // An older version's record, in a keychain that cannot be read at all: it answers a failure,
    // not "no such item".
    {"an older version's record in a keychain failing to read", [] {
         const auto text = foundation::readFile(PasscodeStore::file());
         ASSERT_TRUE(text);
         ASSERT_EQ(keychain::Keychain::shared().store({{PasscodeStore::kKeychainItem, *text}}), keychain::StatusSuccess);
         std::filesystem::remove(PasscodeStore::file());
         std::filesystem::rename(keychain::Keychain::file(), keychain::Keychain::file().string() + ".away");
         std::filesystem::create_directory(keychain::Keychain::file());
     }, false},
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
    // Locked, with the record of the passcode lost: the lock's way back in (null without one),
    // its text, and where the command it gives stands in it (npos without one).
    struct WayBack {
        ui::SelectableLabel* label = nullptr;
        std::string text, command;
        size_t at = std::string::npos;
    };
    WayBack wayBackShown() {
        WayBack shown;
        lockOnWithFiveFailures();
        if (!PasscodeStore::remove()) return shown;
        launch();
        if (!lockScreen() || !(shown.label = lockScreen()->recordProblemView())) return shown;
        shown.text = shown.label->text();
        shown.command = "menolia --data " + folder_.path().string() + " --delete-passcode";
        shown.at = shown.text.find(shown.command);
        return shown;
    }
    // The way back names this data folder, the one that is locked.
    std::string wayBackIn() const {
        return "quit Menolia and start it again as menolia --data " + folder_.path().string() + " --delete-passcode.";
    }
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
            EXPECT_NE(screen.find(wayBackIn()), std::string::npos) << screen;

            // The way the lock names opens the records.
            defaults().setBool(DeletePassCodeKey, true);
            relaunch();
            EXPECT_EQ(app().passcodeViewController(), nullptr) << driver.dump();
            EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");

            ui::Application::resetForTests();
            MNDataStore::resetForTesting();
            std::filesystem::remove_all(keychain::Keychain::file());
            std::filesystem::remove(keychain::Keychain::file().string() + ".away");
            std::filesystem::remove_all(PasscodeStore::file());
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
    // An older version's record, kept in the keychain.
    lockOnWithFiveFailures();
    const auto record = foundation::readFile(PasscodeStore::file());
    ASSERT_TRUE(record);
    ASSERT_EQ(keychain::Keychain::shared().store({{PasscodeStore::kKeychainItem, *record}}), keychain::StatusSuccess);
    std::filesystem::remove(PasscodeStore::file());
    std::filesystem::rename(keychain::Keychain::file(), keychain::Keychain::file().string() + ".away");
    std::filesystem::create_directory(keychain::Keychain::file());
    launch();
    type("1234");
    ASSERT_TRUE(lockScreen());
    EXPECT_NE(driver.dump().find(kCouldNotRead), std::string::npos);

    // The keychain answers again (a keyring opened late): the record was never touched, and it
    // moves into the folder as the right code is checked.
    std::filesystem::remove(keychain::Keychain::file());
    std::filesystem::rename(keychain::Keychain::file().string() + ".away", keychain::Keychain::file());
    EXPECT_EQ(keychain::Keychain::shared().value(PasscodeStore::kKeychainItem), record);
    type("1234");
    EXPECT_EQ(app().passcodeViewController(), nullptr);
    EXPECT_EQ(defaults().integerForKey(PasscodeAttempts), 0);
    EXPECT_EQ(foundation::readFile(PasscodeStore::file()), record);
    EXPECT_FALSE(keychain::Keychain::shared().value(PasscodeStore::kKeychainItem));
}

// At launch the lock's setting and the record are made to agree: a record in the folder that
// cannot be read is still a passcode, and it is neither removed nor taken as the lock switched
// off. Only the folder says so: with the setting lost, a keychain that does not answer (for
// someone who never set a passcode too) switches nothing on.
TEST_F(PasscodeRecordLostTest, AnUnreadableRecordKeepsTheLockOnWhenTheSettingIsLost) {
    for (const RecordLoss& loss : kLosses) {
        if (std::string(loss.name) == "the record missing") continue; // nothing left to say a passcode was set
        for (std::optional<bool> setting : {std::optional<bool>(true), std::optional<bool>()}) {
            SCOPED_TRACE(std::string(loss.name) + (setting ? ", the lock on" : ", the setting lost"));
            lockOnWithFiveFailures();
            loss.lose();
            const auto before = foundation::readFile(PasscodeStore::file());
            if (!setting) defaults().removeObjectForKey(PasscodeEnabledKey);
            PasscodeStore::migrateLegacyDigits();
            PasscodeStore::reconcileWithSettings();
            EXPECT_EQ(defaults().boolForKey(PasscodeEnabledKey), setting || loss.leftInTheFolder);
            EXPECT_EQ(foundation::readFile(PasscodeStore::file()), before);
            EXPECT_FALSE(PasscodeStore::hasPasscode());
            std::filesystem::remove_all(keychain::Keychain::file());
            std::filesystem::remove(keychain::Keychain::file().string() + ".away");
            std::filesystem::remove_all(PasscodeStore::file());
        }
    }
}

// Where lines start inside the command, at each width the way back is laid out: no line may
// start inside one of its words unless that word alone is wider than a line.
TEST_F(PasscodeRecordLostTest, TheWayBackInWrapsOnlyBetweenTheWordsOfItsCommand) {
    const WayBack lock = wayBackShown();
    ui::SelectableLabel* wayBack = lock.label;
    ASSERT_NE(wayBack, nullptr);
    const std::string& text = lock.text;
    const std::string& command = lock.command;
    const size_t at = lock.at;
    ASSERT_NE(at, std::string::npos) << text;
    const gfx::TextStyle style = wayBack->textStyle(wayBack->effectiveFont());
    const auto wordAround = [&](size_t i) {
        size_t from = text.rfind(' ', i);
        from = from == std::string::npos || from < at ? at : from + 1;
        const size_t to = std::min(text.find(' ', i), at + command.size());
        return text.substr(from, to - from);
    };
    // From a phone's narrowest lock to the widest window's.
    for (const double width : {130.0, 150.0, 175.0, 200.0, 230.0, 260.0, 280.0, 335.0, 374.0, 500.0}) {
        SCOPED_TRACE("laid out " + std::to_string(static_cast<int>(width)) + " points wide");
        gfx::TextLayout layout(wayBack->displayedText(), style, width, 0);
        EXPECT_LE(layout.size().width, width + 0.5) << "a word runs past the lines";
        double lineTop = layout.rectForRange({0, 1}).y;
        for (size_t i = 1; i < text.size(); ++i) {
            const double top = layout.rectForRange({i, 1}).y;
            if (top <= lineTop + 0.5) continue;
            lineTop = top;
            if (i <= at || i >= at + command.size() || text[i - 1] == ' ' || text[i] == ' ') continue;
            const std::string word = wordAround(i);
            EXPECT_GT(gfx::measureText(ui::AttributedString(word), style).width, width)
                << "a line starts inside \"" << word << "\" at \"" << text.substr(i, 12) << "\"";
        }
    }
}

// A drag over the command selects it, as on the desktop (where the copy takes the selection);
// nothing brings up a keyboard, and the code typed next still reaches the keypad.
TEST_F(PasscodeRecordLostTest, TheWayBackInIsSelectedWithADragAndTheCodeTypedNextReachesTheKeypad) {
    const WayBack lock = wayBackShown();
    ui::SelectableLabel* wayBack = lock.label;
    ASSERT_NE(wayBack, nullptr);
    const std::string& text = lock.text;
    const std::string& command = lock.command;
    const size_t at = lock.at;
    ASSERT_NE(at, std::string::npos) << text;

    const gfx::TextStyle style = wayBack->textStyle(wayBack->effectiveFont());
    gfx::TextLayout shown(wayBack->displayedText(), style, wayBack->bounds().width, 0);
    const double down = (wayBack->bounds().height - shown.size().height) / 2;
    const ui::Rect first = shown.rectForRange({at, 1}), last = shown.rectForRange({at + command.size() - 1, 1});
    auto& app = ui::Application::shared();
    app.sendTouch(ui::TouchPhase::Began, wayBack->convertToWindow({first.x + 1, first.midY() + down}));
    for (double k : {0.3, 0.7, 1.0})
        app.sendTouch(ui::TouchPhase::Moved,
                      wayBack->convertToWindow({first.x + (last.maxX() - 0.5 - first.x) * k, first.midY() + (last.midY() - first.midY()) * k + down}));
    app.sendTouch(ui::TouchPhase::Ended, wayBack->convertToWindow({last.maxX() - 0.5, last.midY() + down}));
    EXPECT_EQ(wayBack->selectedText(), command);
    EXPECT_FALSE(ui::Keyboard::isVisible()) << "nothing to type in";

    // The desktop's keys go to what holds the selection: it lets go and the keypad takes them.
    ASSERT_TRUE(wayBack->isFirstResponder());
    wayBack->insertText("9");
    EXPECT_FALSE(wayBack->isFirstResponder());
    EXPECT_EQ(lockScreen()->code()[0], 9);
    EXPECT_EQ(wayBack->text(), text);

    // A cut of the selection copies it and deletes nothing: not the text, not a digit typed.
    ASSERT_TRUE(wayBack->becomeFirstResponder());
    wayBack->selectAll();
    wayBack->deleteBackward();
    EXPECT_EQ(lockScreen()->code()[0], 9);
    EXPECT_EQ(wayBack->text(), text);
    // BackSpace pressed there takes the digit back, as on the keypad.
    EXPECT_TRUE(ui::sendKey({ui::Key::BackSpace}));
    EXPECT_EQ(lockScreen()->code()[0], -1);
    EXPECT_FALSE(wayBack->isFirstResponder());
}

} // namespace
} // namespace shelltest
