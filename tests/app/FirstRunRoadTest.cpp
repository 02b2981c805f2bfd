// The first run of an empty installation, from a script file as a person would write it: the
// get-started screen, the account set-up, its log-in form, and the home screen after the account
// was declined, with the no-account badge on the settings tab.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

class FirstRunRoadTest : public testsupport::AppTest {
protected:
    // Pictures go where MENOLIA_SHOTS names, else into the test's folder.
    std::filesystem::path shot(const std::string& name) const {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return (keep && *keep ? std::filesystem::path(keep) : folder_.path()) / name;
    }
    roadtest::RoadRun runScript(const std::string& lines) {
        const auto script = folder_.path() / "road.txt";
        std::ofstream(script) << lines;
        return roadtest::runCommand("TZ=America/New_York LANG=en_US.UTF-8 " + roadtest::runnerProgram().string() +
                                    " --headless --data " + roadtest::quoted((folder_.path() / "data").string()) +
                                    " --now 2019-03-03T09:00 --script " + roadtest::quoted(script.string()));
    }
};

TEST_F(FirstRunRoadTest, GetStartedThenSkipLeadsHomeAndTheGreetingComesOnce) {
    auto run = runScript("launch\nwait 1\nsnapshot " + shot("getstarted.png").string() +
                         "\ntap \"Let's Get Started!\"\nsnapshot " + shot("setup.png").string() +
                         "\ntap \"Skip this step >\"\ntap \"settings\"\ntap \"Home\"\nwait 1\nsnapshot " +
                         shot("home-account-badge.png").string() + "\ndump\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("MainViewController"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("MNGetStartedViewController"), std::string::npos) << run.output;
    for (const char* picture : {"getstarted.png", "setup.png", "home-account-badge.png"})
        EXPECT_GT(std::filesystem::file_size(shot(picture)), 10000u) << picture;

    // The next start does not greet again.
    run = runScript("launch\nwait 1\ndump\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("MainViewController"), std::string::npos) << run.output;
}

TEST_F(FirstRunRoadTest, TheAccountSetupLeadsToTheLogInForm) {
    auto run = runScript("launch\nwait 1\ntap \"Let's Get Started!\"\ntap \"Log In\"\nwait 1\ndump\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("MNLoginViewController"), std::string::npos) << run.output;
}

} // namespace
