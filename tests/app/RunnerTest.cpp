#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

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
Run run(const std::filesystem::path& data, const std::string& script, const std::string& extra = "--now 2018-04-02T09:00") {
    std::string cmd = program().string() + " --headless --data '" + data.string() + "' " + extra + " -e '" + script + "' 2>&1";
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

class RunnerTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
};

TEST_F(RunnerTest, LaunchAndDumpPrintTheDemonstrationScreen) {
    auto r = run(folder.path(), "launch; dump");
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
    auto r = run(folder.path() / "data",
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
    auto r = run(folder.path(), "launch; alert \"OK\"; dump");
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
    std::string cmd = "printf 'launch\\ntap \"Details\"\\ndump\\nquit\\ntap \"Nothing\"\\n' | " + program().string() +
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

} // namespace
