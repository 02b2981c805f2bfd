// The window with a keyring that is locked: its question answered, cancelled or left open, the
// window goes on answering the person and the signals that end it. The keyring (gnome-keyring)
// and its prompter run on a session bus of the test's own, with the test's home and display.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/Folders.h"
#include "platform/keychain/Keychain.h"
#include "tests/desktop/SessionBus.h"
#include "tests/desktop/WindowedProgram.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

namespace desktopkeyring {

using namespace desktoptest;
namespace fs = std::filesystem;

// Taps 1, 2, 3 and 4 on the lock's keypad, which fills the phone's screen from its bottom: three
// keys a row, each a third of the width and 56/108 of that high.
int tapOneTwoThreeFour(const std::string& window) {
    const auto geometry = shell("xdotool getwindowgeometry " + window).text;
    int w = 0, h = 0;
    const auto at = geometry.find("Geometry: ");
    if (at == std::string::npos || std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &w, &h) != 2) return -1;
    const double u = w / 375.0, key = 375.0 / 3, row = key * 56 / 108, pad = 667 - 4 * row;
    const std::pair<int, int> keys[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}};
    std::string clicks = "xdotool";
    for (auto [column, line] : keys)
        clicks += " mousemove --window " + window + " " + std::to_string(static_cast<int>((column + 0.5) * key * u)) + " " +
                  std::to_string(static_cast<int>((pad + (line + 0.5) * row) * u)) + " click 1";
    return shell(clicks).status;
}

// The passcode 1234 set in the headless runner, past the first run.
void setPasscode1234(const fs::path& data) {
    const std::string digits = "tap \"1\"; tap \"2\"; tap \"3\"; tap \"4\"; ";
    auto set = shell(program().string() + " --headless --data '" + data.string() +
                     "' -e 'launch; tap \"Let'\\''s Get Started!\"; tap \"Skip this step >\"; tap \"settings\"; tap "
                     "\"Security\"; toggle \"Passcode\"; " +
                     digits + "wait 1; " + digits + "wait 1; quit'");
    ASSERT_EQ(set.status, 0) << set.text;
}

// The test's home, with the private runtime folder the bus and the keyring keep their sockets in.
fs::path makeHome(const fs::path& folder) {
    const fs::path home = folder / "home";
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    return home;
}

// The test's home, display and session bus, on which the keyring and its prompter start.
class KeyringSession : public ::testing::Test {
protected:
    KeyringSession()
        : home(makeHome(folder.path())),
          environment({{"HOME", home.string()},
                       {"XDG_DATA_HOME", (home / "share").string()},
                       {"XDG_CONFIG_HOME", (home / "config").string()},
                       {"XDG_CACHE_HOME", (home / "cache").string()},
                       {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                       {"TZ", "UTC"},
                       {"MENOLIA_DEMO", std::nullopt}}) {}

    testsupport::TempFolder folder;
    fs::path home;
    fs::path data = folder.path() / "data";
    ScopedEnvironment environment;
    VirtualDisplay display{"1920x1080"};
    // Starts the desktop's services when asked, the keyring's prompter among them.
    SessionBus bus;
};

class DesktopKeyringTest : public KeyringSession {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ok());
        ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
        // The passcode 1234, set where no keyring was: it is kept in the data folder's file.
        ASSERT_NO_FATAL_FAILURE(setPasscode1234(data));
        ASSERT_TRUE(fs::exists(data / "passcode.json"));
        ASSERT_EQ(readAll(data / "keychain.json").find("PasscodeHash"), std::string::npos) << "the passcode stays in the folder";
        // An online account's secret, kept in the folder's file while no keyring was there.
        {
            std::ofstream keychain(data / "keychain.json", std::ios::trunc);
            keychain << R"({"version": 1, "items": {"AccountToken": {"account": "AccountToken", "generic": "AccountToken", "value": "t0ken"}}})";
        }
        // The person's keyring, open, with its password: the account's secret moves there at the
        // first start in the window, which shows the lock from the folder's own record.
        ASSERT_EQ(shell("printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null").status, 0);
        {
            WindowedProgram app(folder.path(), {});
            ASSERT_FALSE(app.window().empty()) << app.errors();
            ASSERT_FALSE(app.dumpShowing("PasscodeViewController").empty()) << app.output() << app.errors();
            kill(app.pid(), SIGTERM);
            ASSERT_EQ(app.wait(), 0) << app.errors();
        }
        ASSERT_FALSE(fs::exists(data / "keychain.json")) << "moved to the keyring";
        // Locked since, as after a while or by the person.
        ASSERT_EQ(shell("gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets --method "
                        "org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/collection/login']\"")
                      .status,
                  0);
    }

    // The keyring's question, once its prompter shows it on the display.
    std::string question(const WindowedProgram& app) {
        Progress going({bus.pid(), app.pid()});
        return shownWindow("--class gcr-prompter", going);
    }
};

TEST_F(DesktopKeyringTest, TheTermSignalEndsTheWindowWhileTheKeyringAsks) {
    WindowedProgram app(folder.path(), {});
    ASSERT_FALSE(app.window().empty()) << app.errors();
    ASSERT_FALSE(question(app).empty()) << app.errors();
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopKeyringTest, ACancelledKeyringNeverHoldsTheWindow) {
    WindowedProgram app(folder.path(), {});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    const std::string asking = question(app);
    ASSERT_FALSE(asking.empty()) << app.errors();
    ASSERT_EQ(shell("timeout 60 xdotool windowfocus --sync " + asking + " key Escape").status, 0);
    // The application starts without the keyring's secrets and says so once; the lock, whose
    // record is the folder's own, is as ever.
    const std::string lock = app.dumpShowing("PasscodeViewController");
    ASSERT_FALSE(lock.empty()) << app.output() << app.errors();
    EXPECT_EQ(lock.find("could not read the stored passcode"), std::string::npos) << lock;
    EXPECT_EQ(lock.find("Keyring Not Opened"), std::string::npos) << "no notice over the lock: " << lock;
    // The right code reads nothing from the keyring: no question comes, and the window answers.
    ASSERT_EQ(tapOneTwoThreeFour(window), 0);
    const std::string dump = app.dumpShowing("Screen");
    EXPECT_FALSE(dump.empty()) << app.output() << app.errors();
    EXPECT_TRUE(shell("xdotool search --onlyvisible --class gcr-prompter").text.empty()) << "asked again";
    ASSERT_EQ(shell("timeout 60 xdotool windowfocus --sync " + window + " key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
    const std::string errors = app.errors();
    const std::string notice = "the keyring was not opened";
    const auto said = errors.find(notice);
    EXPECT_NE(said, std::string::npos) << errors;
    EXPECT_EQ(errors.find(notice, said + 1), std::string::npos) << "said once: " << errors;
}

TEST_F(DesktopKeyringTest, AMovedFolderOpensWithItsPasscodeOnceItsKeyringIsOpened) {
    // The folder moved since its secrets went to the keyring.
    const fs::path moved = folder.path() / "moved";
    fs::create_directories(moved);
    fs::rename(data, moved / "data");
    WindowedProgram app(moved, {});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    const std::string asking = question(app);
    ASSERT_FALSE(asking.empty()) << app.errors();
    ASSERT_EQ(shell("timeout 60 xdotool windowfocus --sync " + asking + " type --delay 20 pw").status, 0);
    ASSERT_EQ(shell("xdotool key Return").status, 0);
    ASSERT_FALSE(app.dumpShowing("PasscodeViewController").empty()) << app.output() << app.errors();
    ASSERT_EQ(tapOneTwoThreeFour(window), 0);
    // The code is taken: the lock goes.
    const std::string unlocked = app.dumpWhere([](const std::string& dump) { return dump.find("PasscodeViewController") == std::string::npos; });
    EXPECT_FALSE(unlocked.empty()) << app.output() << app.errors();
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

// A copy an older version made shares the original's keyring items until its own first start:
// the original's upgrade, which puts the passcode record into its folder, leaves the copy its
// record too.
TEST_F(KeyringSession, ACopyAnOlderVersionMadeOpensWithItsPasscodeAfterTheOriginalsUpgrade) {
    const fs::path original = folder.path() / "original", copy = folder.path() / "copy";
    const fs::path a = original / "data", b = copy / "data";
    ASSERT_NO_FATAL_FAILURE(setPasscode1234(a));
    const std::string record = readAll(a / "passcode.json");
    ASSERT_FALSE(record.empty());
    ASSERT_EQ(shell("printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null").status, 0);
    // As the older version kept it: in the keyring, under the folder's identity, and not in the folder.
    {
        auto& chain = keychain::Keychain::shared();
        const fs::path before = foundation::Folders::data();
        chain.useFile();
        foundation::Folders::setDataFolder(a);
        const bool used = chain.useSecretService();
        const auto stored = chain.store({{"PasscodeHash", record}});
        chain.useFile();
        foundation::Folders::setDataFolder(before);
        ASSERT_TRUE(used);
        ASSERT_EQ(stored, keychain::StatusSuccess);
    }
    fs::remove(a / "passcode.json");
    fs::create_directories(copy);
    ASSERT_EQ(shell("cp -a '" + a.string() + "' '" + b.string() + "'").status, 0);

    for (const fs::path& started : {original, copy}) {
        SCOPED_TRACE(started.filename().string());
        WindowedProgram app(started, {});
        const std::string window = app.window();
        ASSERT_FALSE(window.empty()) << app.errors();
        const std::string lock = app.dumpShowing("PasscodeViewController");
        ASSERT_FALSE(lock.empty()) << app.output() << app.errors();
        EXPECT_EQ(lock.find("could not read the stored passcode"), std::string::npos) << lock;
        ASSERT_EQ(tapOneTwoThreeFour(window), 0);
        const std::string unlocked =
            app.dumpWhere([](const std::string& dump) { return dump.find("PasscodeViewController") == std::string::npos; });
        EXPECT_FALSE(unlocked.empty()) << app.output() << app.errors();
        kill(app.pid(), SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.errors();
        EXPECT_EQ(readAll(started / "data" / "passcode.json"), record);
    }
}

} // namespace desktopkeyring
