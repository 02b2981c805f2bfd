// The keychain on a desktop session: with a Secret Service (a real one, started on a private
// session bus for the test) the items move out of the file and live there; without one the
// file stays the store and libsecret is never loaded.

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/foundation/Folders.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/SecretService.h"
#include "tests/support/Shell.h"
#include "tests/support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;
using keychain::Keychain;

// Set in the copy of this program that runs on the private session bus: the name of the bus's
// case ("keyring" or "none").
constexpr const char* kBusCaseVariable = "MENOLIA_TEST_PRIVATE_BUS";

using Output = testsupport::ShellOutput;
using testsupport::shell;

bool libsecretLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libsecret-1") != std::string::npos) return true;
    return false;
}

std::string shellWord(const std::string& text) { return "'" + text + "'"; }

class SecretServiceKeychainTest : public testsupport::AppTest {
protected:
    ~SecretServiceKeychainTest() override { chain.useFile(); }
    Keychain& chain = Keychain::shared();

    // Runs this program's case `filter` on a private session bus: with a Secret Service of its own
    // (gnome-keyring, its keyrings in the test's folder) or with none at all.
    // Two data folders both named "d", each started from the folder that holds it, as
    // `menolia --data d`; and one of them named by other paths.
    void folderSpellings() {
        const fs::path a = folder_.path() / "a", b = folder_.path() / "b";
        fs::create_directories(a / "d");
        fs::create_directories(b / "d");
        const fs::path before = fs::current_path();
        ASSERT_EQ(::chdir(a.c_str()), 0);
        // Kept by an older version under the folder as it was typed.
        ASSERT_EQ(keychain::SecretService("d").store("account.password", "a's"), keychain::SecretService::Answer::Done);
        foundation::Folders::setDataFolder("d");
        ASSERT_TRUE(chain.useSecretService());
        EXPECT_EQ(chain.value("account.password"), "a's");
        std::string value;
        EXPECT_EQ(keychain::SecretService("d").lookup("account.password", value), keychain::SecretService::Answer::NotFound)
            << "moved, not copied";
        // The same folder by its absolute path, and through a link with a trailing dot.
        foundation::Folders::setDataFolder(a / "d");
        EXPECT_EQ(chain.value("account.password"), "a's");
        fs::create_directory_symlink(a, folder_.path() / "link");
        foundation::Folders::setDataFolder(folder_.path() / "link" / "d" / ".");
        EXPECT_EQ(chain.value("account.password"), "a's");
        // The other "d" has nothing of it, and what it stores stays its own.
        ASSERT_EQ(::chdir(b.c_str()), 0);
        foundation::Folders::setDataFolder("d");
        EXPECT_EQ(chain.value("account.password"), std::nullopt);
        EXPECT_EQ(chain.add("account.password", "b's"), keychain::StatusSuccess);
        ASSERT_EQ(::chdir(a.c_str()), 0);
        EXPECT_EQ(chain.value("account.password"), "a's");
        foundation::Folders::setDataFolder(b / "d");
        EXPECT_EQ(chain.value("account.password"), "b's");
        ASSERT_EQ(::chdir(before.c_str()), 0);
        foundation::Folders::setDataFolder(folder_.path());
    }

    Output onPrivateBus(const std::string& busCase, const std::string& filter) {
        const fs::path home = folder_.path() / "home";
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all);
        const fs::path config = folder_.path() / "session.conf";
        // A bus that can start no service: only what the test starts is on it.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                                 "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        std::string inside;
        if (busCase == "keyring" || busCase == "spellings")
            inside = "printf secret | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90; ";
        // A keyring that has no default collection yet.
        if (busCase == "new keyring") inside = "gnome-keyring-daemon --start --components=secrets >/dev/null || exit 90; ";
        inside += "exec " + shellWord(fs::read_symlink("/proc/self/exe").string()) + " --gtest_filter=" + filter;
        const std::string env = "env HOME=" + shellWord(home.string()) + " XDG_DATA_HOME=" + shellWord((home / "data").string()) +
                                " XDG_CONFIG_HOME=" + shellWord((home / "config").string()) +
                                " XDG_RUNTIME_DIR=" + shellWord((home / "runtime").string());
        return shell(env + " " + kBusCaseVariable + "=" + shellWord(busCase) + " timeout 120 dbus-run-session --config-file=" + shellWord(config.string()) + " -- sh -c " +
                     shellWord(inside));
    }
};

TEST_F(SecretServiceKeychainTest, WithoutASessionBusTheFileStaysTheStore) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> address = saved ? std::optional<std::string>(saved) : std::nullopt;
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> runtime = savedRuntime ? std::optional<std::string>(savedRuntime) : std::nullopt;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
    ASSERT_EQ(chain.add("account.password", "hunter2"), keychain::StatusSuccess);
    EXPECT_FALSE(chain.useSecretService());
    EXPECT_FALSE(chain.usesSecretService());
    EXPECT_EQ(chain.value("account.password"), "hunter2");
    EXPECT_NE(foundation::readFile(Keychain::file())->find("hunter2"), std::string::npos);
    EXPECT_FALSE(libsecretLoaded());
    if (address) setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    if (runtime) setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(SecretServiceKeychainTest, ARealSecretServiceTakesTheItems) {
    auto r = onPrivateBus("keyring", "SecretServiceKeychainTest.OnThePrivateBus");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("[  PASSED  ] 1 test"), std::string::npos) << r.text;
}

TEST_F(SecretServiceKeychainTest, ItemsBelongToTheFolderNotToHowItWasNamed) {
    auto r = onPrivateBus("spellings", "SecretServiceKeychainTest.OnThePrivateBus");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("[  PASSED  ] 1 test"), std::string::npos) << r.text;
}

TEST_F(SecretServiceKeychainTest, ANewKeyringIsNotAskedForItsFirstPasswordWithNothingToMove) {
    auto r = onPrivateBus("new keyring", "SecretServiceKeychainTest.OnThePrivateBus");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("[  PASSED  ] 1 test"), std::string::npos) << r.text;
}

TEST_F(SecretServiceKeychainTest, ABusWithoutASecretServiceKeepsTheFile) {
    auto r = onPrivateBus("none", "SecretServiceKeychainTest.OnThePrivateBus");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("[  PASSED  ] 1 test"), std::string::npos) << r.text;
}

// The case that runs on the private bus, in the copy of this program started above.
TEST_F(SecretServiceKeychainTest, OnThePrivateBus) {
    const char* busCase = std::getenv(kBusCaseVariable);
    if (!busCase) GTEST_SKIP() << "runs on the private bus the other cases start";
    if (std::string(busCase) == "spellings") {
        folderSpellings();
        return;
    }
    if (std::string(busCase) == "new keyring") {
        // With nothing to move, the keyring is not asked to make its first collection (it would
        // have the person choose its password at the first secret stored, with the application
        // waiting): the file stays the store for now.
        ASSERT_TRUE(keychain::SecretService::isOffered());
        EXPECT_FALSE(chain.useSecretService());
        EXPECT_EQ(chain.add("account.password", "hunter2"), keychain::StatusSuccess);
        EXPECT_EQ(chain.value("account.password"), "hunter2");
        EXPECT_NE(foundation::readFile(Keychain::file())->find("hunter2"), std::string::npos);
        return;
    }
    // Items written while the file was the store.
    ASSERT_EQ(chain.store({{"account.password", "hunter2"}, {"storage.key", "0123456789abcdef"}}), keychain::StatusSuccess);

    if (std::string(busCase) == "none") {
        EXPECT_FALSE(keychain::SecretService::isOffered());
        EXPECT_FALSE(chain.useSecretService());
        EXPECT_EQ(chain.value("account.password"), "hunter2");
        EXPECT_NE(foundation::readFile(Keychain::file())->find("hunter2"), std::string::npos);
        EXPECT_FALSE(libsecretLoaded());
        return;
    }

    ASSERT_TRUE(keychain::SecretService::isOffered());
    ASSERT_TRUE(chain.useSecretService());
    // Moved: nothing of them stays in the data folder.
    EXPECT_FALSE(fs::exists(Keychain::file()));
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(foundation::readFile(entry.path())->find("hunter2"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(chain.value("account.password"), "hunter2");
    EXPECT_EQ(chain.value("storage.key"), "0123456789abcdef");
    std::string value;
    EXPECT_EQ(keychain::SecretService(folder_.path()).lookup("account.password", value), keychain::SecretService::Answer::Done);
    EXPECT_EQ(value, "hunter2");

    // The statuses are those of the file.
    EXPECT_EQ(chain.add("account.password", "other"), keychain::StatusDuplicateItem);
    EXPECT_EQ(chain.value("account.password"), "hunter2");
    EXPECT_EQ(chain.add("token", "t1"), keychain::StatusSuccess);
    EXPECT_EQ(chain.store({{"token", "t2"}, {"device", "d"}}), keychain::StatusSuccess);
    EXPECT_EQ(chain.value("token"), "t2");
    EXPECT_EQ(chain.remove("device"), keychain::StatusSuccess);
    EXPECT_EQ(chain.remove("device"), keychain::StatusItemNotFound);
    EXPECT_EQ(chain.lookup("device", value), keychain::StatusItemNotFound);
    chain.failNextWrite();
    EXPECT_EQ(chain.store({{"token", "t3"}}), keychain::StatusFailure);
    EXPECT_EQ(chain.value("token"), "t2");
    EXPECT_FALSE(fs::exists(Keychain::file()));

    // Another data folder has items of its own.
    const fs::path other = folder_.path() / "other";
    fs::create_directories(other);
    foundation::Folders::setDataFolder(other);
    EXPECT_EQ(chain.value("account.password"), std::nullopt);
    EXPECT_EQ(chain.add("account.password", "elsewhere"), keychain::StatusSuccess);
    foundation::Folders::setDataFolder(folder_.path());
    EXPECT_EQ(chain.value("account.password"), "hunter2");
}

} // namespace
