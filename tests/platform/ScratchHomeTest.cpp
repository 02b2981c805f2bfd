// Each test program runs in a home of its own: the developer's keyring, recent files, caches and
// session bus are never read or written by the suite.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ScratchHome.h"
#include "tests/support/Shell.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScratchHome;

// Reads the folder variables and the bus address from this process's environment. An unset
// variable gets no entry at all rather than an empty one, so comparing two of these maps also
// notices a variable that was set or removed in between.
std::map<std::string, std::string> ownEnvironment() {
    std::map<std::string, std::string> own;
    std::vector<const char*> names(std::begin(ScratchHome::kFolders), std::end(ScratchHome::kFolders));
    names.push_back(ScratchHome::kBus);
    for (const char* name : names)
        if (const char* value = std::getenv(name)) own[name] = value;
    return own;
}

// Variables as `env` prints them.
std::map<std::string, std::string> parsed(const std::string& lines) {
    std::map<std::string, std::string> variables;
    // Takes one line per pass. The last line may lack its newline, in which case it ends at the
    // end of the text. For "A=b=c\nHOME=/x" the first line ends at 5, the second starts at 6 and
    // ends at 13, and 14 stops the loop.
    for (size_t from = 0; from < lines.size();) {
        size_t end = lines.find('\n', from);
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(from, end - from);
        // Splits at the first equals sign only, because a value may hold more of them: a bus
        // address such as "unix:path=/x" stays whole. A line without one is skipped.
        if (const auto equals = line.find('='); equals != std::string::npos) variables[line.substr(0, equals)] = line.substr(equals + 1);
        from = end + 1;
    }
    return variables;
}

TEST(ScratchHomeTest, TheTestProgramAndWhatItStartsHaveAHomeOfTheirOwnAndNoBus) {
    EXPECT_EQ(testsupport::reachesTheDeveloper(ownEnvironment()), "");
    // A tool started as the tests start them.
    const auto started = testsupport::shell("env");
    ASSERT_EQ(started.status, 0) << started.text;
    EXPECT_EQ(testsupport::reachesTheDeveloper(parsed(started.text)), "");
    for (const char* name : ScratchHome::kFolders) {
        const char* folder = std::getenv(name);
        // The null test comes first, since a path cannot be built from a null pointer.
        EXPECT_TRUE(folder && fs::is_directory(folder)) << name;
    }
    // The libraries refuse a runtime folder others may enter.
    struct stat runtime {};
    ASSERT_EQ(stat(std::getenv("XDG_RUNTIME_DIR"), &runtime), 0);
    // The mask drops the file type bits that st_mode also carries: a directory's 040700 becomes
    // 0700, open to its owner alone.
    EXPECT_EQ(runtime.st_mode & 0777, 0700u);
    EXPECT_EQ(runtime.st_uid, getuid());
    // No bus answers: not the developer's, and none started for the test.
    const auto asked = testsupport::shell("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                                          "--method org.freedesktop.DBus.GetId");
    EXPECT_NE(asked.status, 0) << asked.text;
}

TEST(ScratchHomeTest, AHomeATestMakesForItselfIsPutBackAfter) {
    const auto before = ownEnvironment();
    // Declared outside the block so that the path can still be checked once the home is destroyed
    // at the closing brace.
    fs::path made;
    {
        ScratchHome home;
        ASSERT_TRUE(home.ok());
        made = home.path();
        EXPECT_EQ(std::getenv("HOME"), made.string());
        EXPECT_EQ(testsupport::reachesTheDeveloper(ownEnvironment()), "");
    }
    // Equal maps mean that values are back and also that variables unset before are unset again.
    EXPECT_EQ(ownEnvironment(), before);
    EXPECT_FALSE(fs::exists(made));
}

// The check itself finds each way a process could reach the developer.
TEST(ScratchHomeTest, TheCheckNamesWhatReachesTheDeveloper) {
    const std::string ours = std::getenv("HOME");
    const std::map<std::string, std::string> scratch = ownEnvironment();
    const auto& started = testsupport::startingEnvironment();
    // Taken from the account database, because HOME names the scratch home while the tests run.
    const std::string account = getpwuid(getuid())->pw_dir;
    struct Case {
        const char* name;
        std::map<std::string, std::string> changes; // "" removes the variable
        const char* said;                           // in the check's answer; nullptr: nothing found
    };
    std::vector<Case> cases = {
        {"the test's own home", {}, nullptr},
        {"the account's home", {{"HOME", account}}, "HOME="},
        {"a folder in the account's home", {{"XDG_DATA_HOME", account + "/.local/share"}}, "XDG_DATA_HOME="},
        {"the cache folder left to the default", {{"XDG_CACHE_HOME", ""}}, "XDG_CACHE_HOME is not set"},
        {"the account's runtime folder", {{"XDG_RUNTIME_DIR", "/run/user/" + std::to_string(getuid())}}, "XDG_RUNTIME_DIR="},
        {"the bus in the account's runtime folder",
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/" + std::to_string(getuid()) + "/bus"}},
         "is a bus in"},
        {"no bus named: looked for, or started", {{"DBUS_SESSION_BUS_ADDRESS", ""}}, "DBUS_SESSION_BUS_ADDRESS is not set"},
    };
    // These two cases depend on how the suite was started: each is added only if the variable was
    // set then and differs from the present one. Otherwise the case would offer the check the
    // scratch value, or a folder inside the scratch home, as something to object to.
    if (auto home = started.find("HOME"); home != started.end() && home->second != ours)
        cases.push_back({"the home the suite was started with", {{"HOME", home->second + "/x"}}, "HOME="});
    if (auto bus = started.find("DBUS_SESSION_BUS_ADDRESS"); bus != started.end() && bus->second != scratch.at("DBUS_SESSION_BUS_ADDRESS"))
        cases.push_back({"the bus the suite was started with", {{"DBUS_SESSION_BUS_ADDRESS", bus->second}}, "DBUS_SESSION_BUS_ADDRESS="});
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one case's changes do not carry over into the next.
        auto environment = scratch;
        for (const auto& [name, value] : c.changes) {
            // Erasing differs from setting an empty value: with XDG_CACHE_HOME erased, the answer
            // has to contain "XDG_CACHE_HOME is not set".
            if (value.empty()) environment.erase(name);
            else environment[name] = value;
        }
        const std::string found = testsupport::reachesTheDeveloper(environment);
        // An expected finding may stand anywhere in the answer, but a case without one needs an
        // entirely empty answer.
        if (c.said) EXPECT_NE(found.find(c.said), std::string::npos) << c.name << ": " << found;
        else EXPECT_EQ(found, "") << c.name;
    }
}

} // namespace
