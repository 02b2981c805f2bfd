#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "tests/support/TestEnvironment.h"

namespace {

std::filesystem::path program() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "menolia";
}

struct Run {
    int status;
    std::string output;
};

// Runs the program with a script given by -e (single quotes inside are not used by the tests).
Run run(const std::filesystem::path& data, const std::string& script, const std::string& extra = "--now 2018-04-02T09:00",
        const std::string& environment = "") {
    std::string cmd = environment + " " + program().string() + " --headless --data '" + data.string() + "' " + extra +
                      " -e '" + script + "' 2>&1";
    Run r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The runner's own commands are exercised on the demonstration screen.
Run demo(const std::filesystem::path& data, const std::string& script, const std::string& extra = "--now 2018-04-02T09:00") {
    return run(data, script, extra, "MENOLIA_DEMO=1");
}

class RunnerTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
};

TEST_F(RunnerTest, LaunchAndDumpPrintTheDemonstrationScreen) {
    auto r = demo(folder.path(), "launch; dump");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("NavigationBar \"Menolia\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Table grouped"), std::string::npos);
    EXPECT_NE(r.output.find("Cell [0,0] \"Reminders\"\n        Switch on"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Cell [1,0] \"Details\" >"), std::string::npos);
    // The host set up the data folder and the defaults file there.
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "documents"));
}

TEST_F(RunnerTest, TapAlertBackAndSnapshotWork) {
    auto png = folder.path() / "alert.png";
    auto r = demo(folder.path() / "data",
                 "launch; tap \"Reminders\"; tap \"Show Alert\"; snapshot " + png.string() +
                     "; alert \"OK\"; tap \"Details\"; dump; back; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("NavigationBar \"Details\"\n      Button \"Menolia\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Cell [0,1] \"Show Alert\" detail=\"OK\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Switch off"), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(png));
    EXPECT_GT(std::filesystem::file_size(png), 10000u);
}

TEST_F(RunnerTest, AFailedCommandSaysWhyAndExitsNonZero) {
    auto r = demo(folder.path(), "launch; alert \"OK\"; dump");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("error: line 1: alert \"OK\": no alert is shown"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Screen"), std::string::npos); // stopped before dump
    EXPECT_EQ(run(folder.path(), "launch; launch").status, 1);
    EXPECT_EQ(run(folder.path(), "frobnicate").status, 1);
    auto bad = run(folder.path(), "launch", "--now yesterday");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("--now"), std::string::npos);
}

TEST_F(RunnerTest, CommandsCanComeLineByLineOnStandardInput) {
    std::string cmd = "printf 'launch\\ntap \"Details\"\\ndump\\nquit\\ntap \"Nothing\"\\n' | MENOLIA_DEMO=1 " + program().string() +
                      " --headless --data '" + folder.path().string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("NavigationBar \"Details\""), std::string::npos) << out;
}

TEST_F(RunnerTest, WaitBackgroundAndForegroundRunOnTheVirtualClock) {
    auto r = run(folder.path(), "launch; wait 3600; background; foreground; open-url tovanimenolia://x; quit; tap \"Nothing\"");
    EXPECT_EQ(r.status, 0) << r.output;
}

// ---- The application itself --------------------------------------------------------------------

std::string sql(const std::filesystem::path& db, const std::string& query) {
    std::string cmd = "sqlite3 '" + db.string() + "' \"" + query + "\" 2>&1";
    Run r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::array<char, 512> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    pclose(p);
    return r.output;
}

nlohmann::json savedDefaults(const std::filesystem::path& data) {
    std::ifstream in(data / "defaults.json");
    return nlohmann::json::parse(in, nullptr, false);
}

void writeDefaults(const std::filesystem::path& data, const nlohmann::json& values) {
    std::filesystem::create_directories(data);
    std::ofstream(data / "defaults.json") << values.dump();
}

TEST_F(RunnerTest, LaunchRunsTheRealStartAndShowsTheHomeScreen) {
    auto r = run(folder.path(), "launch; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("MainViewController\n      Label \"0 Days Left\""), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("MNStartupViewController"), std::string::npos) << r.output;
}

TEST_F(RunnerTest, AFreshDataFolderGetsTheDatabasesAtTheCurrentVersion) {
    const auto data = folder.path() / "fresh";
    auto r = run(data, "launch; wait 1; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("MainViewController"), std::string::npos) << r.output;
    EXPECT_EQ(sql(data / "documents" / "menolia_0.sqlite", "SELECT value FROM db_info WHERE key='version'"), "11\n");
    EXPECT_TRUE(std::filesystem::exists(data / "documents" / "standard_exercises.sqlite"));
}

// Under the usual umask of 022 a fresh data folder and the records database were readable by
// every local user.
TEST_F(RunnerTest, AFreshDataFolderIsTheUsersAlone) {
    const auto data = folder.path() / "share" / "menolia";
    auto r = run(data, "launch; background; quit", "--now 2018-04-02T09:00", "umask 022;");
    ASSERT_EQ(r.status, 0) << r.output;
    auto mode = [](const std::filesystem::path& path) {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
    };
    for (const auto& folder : {data.parent_path(), data, data / "documents", data / "tmp"}) {
        EXPECT_EQ(mode(folder), 0700u) << folder;
    }
    for (const auto& file : {data / "documents" / "menolia_0.sqlite", data / "documents" / "standard_exercises.sqlite",
                             data / "defaults.json"}) {
        EXPECT_EQ(mode(file), 0600u) << file;
    }
}

TEST_F(RunnerTest, UnitsFollowTheFirstLanguageAndThenTheDatabase) {
    struct Case {
        const char* language;
        int temp, weight;
    };
    for (const Case& c : {Case{"en-GB", 1, 0}, Case{"de-DE", 0, 1}}) {
        const auto data = folder.path() / c.language;
        writeDefaults(data, {{"AppleLanguages", {c.language}}});
        auto r = run(data, "launch; background; quit");
        ASSERT_EQ(r.status, 0) << r.output;
        auto saved = savedDefaults(data);
        EXPECT_EQ(saved.value("TempUnitKey", -1), c.temp) << c.language;
        EXPECT_EQ(saved.value("WeightUnitKey", -1), c.weight) << c.language;
    }
    // The units stored with the data win over a language chosen later.
    const auto data = folder.path() / "en-GB";
    auto saved = savedDefaults(data);
    saved["AppleLanguages"] = {"de-DE"};
    writeDefaults(data, saved);
    auto r = run(data, "launch; background; quit");
    ASSERT_EQ(r.status, 0) << r.output;
    saved = savedDefaults(data);
    EXPECT_EQ(saved.value("TempUnitKey", -1), 1);
    EXPECT_EQ(saved.value("WeightUnitKey", -1), 0);
}

TEST_F(RunnerTest, ADocumentsFolderThatCannotBeWrittenShowsTheDatabaseError) {
    std::filesystem::create_directories(folder.path());
    std::ofstream(folder.path() / "documents") << "in the way";
    auto r = run(folder.path(), "launch; wait 1; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("There was a problem creating the database."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("You may need to free up disk space on your device and delete/redownload the app."),
              std::string::npos);
    EXPECT_EQ(r.output.find("MainViewController"), std::string::npos) << r.output;
}

TEST_F(RunnerTest, OpenURLBringsTheApplicationBackWithTheFileAsked) {
    const auto junk = folder.path() / "junk.backup";
    std::ofstream(junk) << "not a database";
    auto r = run(folder.path() / "data",
                 "launch; background; open-url file://" + junk.string() + "; dump; alert \"Restore\"; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Alert \"Restore From Email\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Alert \"Invalid Backup File\""), std::string::npos) << r.output;
}

} // namespace
