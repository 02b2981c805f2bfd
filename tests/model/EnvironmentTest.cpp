/*
 * Checks the model's environment queries by setting process-wide platform state, such as the data
 * folder, locale, language defaults or network status, and comparing what the model functions then
 * answer. Several tests change that state and ask again, so an answer remembered from the first
 * call would fail them. The workout name table is the exception: once loaded it stays for the
 * process, so the tests that use it depend on what ran before them.
 */
#include "model/Environment.h"

#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "model/SettingKeys.h"
#include "model/UUIDString.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

using foundation::Folders;

namespace {
// Upper-case hex only, 32 digits and 4 hyphens. Used with regex_match, which must consume the
// whole string, so a stray newline fails too.
const std::regex kUUIDForm("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
}

class Environment : public testsupport::AppTest {};

TEST_F(Environment, FoldersAndSystemVersions) {
    EXPECT_EQ(Folders::documents().string(), DocumentsDirectoryPath());
    EXPECT_EQ(Folders::resources().string(), ResourceDirectoryPath());
    EXPECT_TRUE(IsSystemVersion5OrLater());
    EXPECT_TRUE(IsSystemVersion7OrLater());
    EXPECT_TRUE(IsSystemVersion8OrLater());
    EXPECT_TRUE(IsSystemVersion9OrLater());
}

TEST_F(Environment, EnglishLocaleFollowsTheCurrentLocale) {
    struct Case {
        const char* identifier;
        bool english;
    };
    // A bare "en" must count as English as well, so the region part cannot be required.
    const Case cases[] = {{"en_US", true}, {"en_GB", true}, {"en", true},
                          {"de_DE", false}, {"fr_FR", false}, {"ja_JP", false}};
    for (const Case& c : cases) {
        foundation::Locale::setCurrentIdentifier(c.identifier);
        EXPECT_EQ(c.english, IsEnglishLocale()) << c.identifier;
    }
}

TEST_F(Environment, PreferredLanguageIsTheFirstOfTheList) {
    auto& defaults = foundation::UserDefaults::standard();
    EXPECT_EQ("en", PreferredLanguage());
    defaults.setObject(AppleLanguagesKey, nlohmann::json::array({"de-DE", "en-US"}));
    EXPECT_EQ("de-DE", PreferredLanguage());
    // An empty list, and below it a plain string where a list belongs, both fall back to "en"; the
    // string "fr" is not taken as a language.
    defaults.setObject(AppleLanguagesKey, nlohmann::json::array());
    EXPECT_EQ("en", PreferredLanguage());
    defaults.setObject(AppleLanguagesKey, "fr");
    EXPECT_EQ("en", PreferredLanguage());
    // The stored value goes first, so that the registered default is what gets read.
    defaults.removeObjectForKey(AppleLanguagesKey);
    defaults.registerDefaults({{AppleLanguagesKey, nlohmann::json::array({"pt-BR"})}});
    EXPECT_EQ("pt-BR", PreferredLanguage());
}

TEST_F(Environment, InternetReachabilityFollowsTheStandIn) {
    using Status = foundation::Reachability::Status;
    const std::pair<Status, bool> cases[] = {
        {Status::NotReachable, false}, {Status::ViaWiFi, true}, {Status::ViaWWAN, true}};
    for (const auto& [status, reachable] : cases) {
        foundation::Reachability::setInternetStatus(status);
        EXPECT_EQ(reachable, IsInternetReachable());
    }
}

TEST_F(Environment, VendorIdentifierIsMadeOnceAndKeptInTheDataFolder) {
    const std::string identifier = DeviceVendorIdentifier();
    EXPECT_TRUE(std::regex_match(identifier, kUUIDForm)) << identifier;
    EXPECT_EQ(identifier, DeviceVendorIdentifier());

    // Another data folder that already holds one: that one is used.
    testsupport::TempFolder other;
    const std::string kept = "0F1E2D3C-4B5A-4697-8877-665544332211";
    // The file ends in a newline but the bare identifier is expected back, so reading has to trim
    // it.
    ASSERT_TRUE(foundation::writeFileAtomically(other.path() / "vendor-identifier", kept + "\n"));
    Folders::setDataFolder(other.path());
    EXPECT_EQ(kept, DeviceVendorIdentifier());

    // A damaged file is replaced by a fresh identifier, which is then kept.
    testsupport::TempFolder damaged;
    ASSERT_TRUE(foundation::writeFileAtomically(damaged.path() / "vendor-identifier", "not an id"));
    Folders::setDataFolder(damaged.path());
    const std::string fresh = DeviceVendorIdentifier();
    EXPECT_TRUE(std::regex_match(fresh, kUUIDForm)) << fresh;
    EXPECT_NE(kept, fresh);
    const auto stored = foundation::readFile(damaged.path() / "vendor-identifier");
    ASSERT_TRUE(stored);
    // Searches rather than compares, which leaves the file free to hold a line ending after the
    // identifier.
    EXPECT_NE(std::string::npos, stored->find(fresh));

    // Back in the first folder, the first identifier again.
    Folders::setDataFolder(folder_.path());
    EXPECT_EQ(identifier, DeviceVendorIdentifier());
}

TEST(UUIDString, NewUUIDsHaveTheFormAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string uuid = stringWithNewUUID();
        ASSERT_EQ(36u, uuid.size());
        ASSERT_TRUE(std::regex_match(uuid, kUUIDForm)) << uuid;
        seen.insert(uuid);
    }
    // The set drops duplicates, so a single repeated UUID would leave 999.
    EXPECT_EQ(1000u, seen.size());
}

TEST_F(Environment, WorkoutNamesComeFromTheShippedTable) {
    struct Case {
        long type;
        const char* name;
    };
    const Case cases[] = {{1, "American Football"}, {37, "Running"}, {46, "Swimming"}, {52, "Walking"},
                          {57, "Yoga"},             {3000, "Other"}, {0, "Unknown"},   {9999, "Unknown"},
                          {-1, "Unknown"}};
    // Many threads at once on first use.
    std::vector<std::thread> threads;
    // Sized before the threads start: each writes only its own element, so no lock is needed and
    // nothing reallocates.
    std::vector<std::string> first(8);
    for (size_t i = 0; i < first.size(); ++i) {
        threads.emplace_back([&first, i] { first[i] = HealthKitWorkoutTypeName(37); });
    }
    // The threads hold a reference to the vector, so all must finish before it is read.
    for (auto& thread : threads) thread.join();
    for (const std::string& name : first) EXPECT_EQ("Running", name);

    for (const Case& c : cases) EXPECT_EQ(c.name, HealthKitWorkoutTypeName(c.type)) << c.type;
}

// The table is read once per process, so this needs a process of its own (as ctest runs it).
TEST_F(Environment, WorkoutNamesAreRetriedWhileTheResourceIsMissing) {
    const auto shipped = Folders::resources();
    testsupport::TempFolder empty;
    Folders::setResources(empty.path());
    // The resource folder is empty here, so "Running" can only come from a table loaded earlier.
    if (HealthKitWorkoutTypeName(37) == "Running") {
        GTEST_SKIP() << "the table was already read by an earlier test in this process";
    }
    // Asks again after a miss: a failed load must not be remembered as an empty table.
    EXPECT_EQ("Unknown", HealthKitWorkoutTypeName(37));

    // A resource that appears later is read; lines without a number or comma are passed over.
    std::ofstream(empty.path() / "hk_workout_types_to_names.csv")
        << "37,Running\r\nno comma here\nabc,Nothing\n\n52,Walking";
    // The line ended in "\r\n", so the carriage return must not stay in the name.
    EXPECT_EQ("Running", HealthKitWorkoutTypeName(37));
    // The last line has no newline and still counts.
    EXPECT_EQ("Walking", HealthKitWorkoutTypeName(52));
    // Guards against "abc,Nothing" being stored under 0, which a lenient number parse would give.
    EXPECT_EQ("Unknown", HealthKitWorkoutTypeName(0));

    // Once read, the table stays for the life of the process.
    Folders::setResources(shipped);
    // The shipped table names 46 "Swimming", but the small table above is the one in memory.
    EXPECT_EQ("Unknown", HealthKitWorkoutTypeName(46));
}

TEST(WorkoutNameResource, EveryLineIsANumberAndAName) {
    const auto contents = foundation::readFile(Folders::defaultResources() / "hk_workout_types_to_names.csv");
    ASSERT_TRUE(contents);
    std::istringstream lines(*contents);
    std::set<long> numbers;
    std::string line;
    while (std::getline(lines, line)) {
        // The name must end in a lower-case letter, so a trailing space, a carriage return or a
        // blank line fails.
        ASSERT_TRUE(std::regex_match(line, std::regex("[0-9]+,[A-Za-z][A-Za-z ]*[a-z]"))) << line;
        // stol stops at the comma, so "37,Running" gives 37; insert reports false when that number
        // was already there.
        EXPECT_TRUE(numbers.insert(std::stol(line)).second) << "repeated: " << line;
    }
    // A lower bound, so the table may grow while a truncated one is caught.
    EXPECT_GE(numbers.size(), 70u);
}
