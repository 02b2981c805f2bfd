// The goal and import-source screens driven through the headless runner, as a person would.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Each test sends one script of taps and waits to roadtest::runRoad, with its own temporary folder
// and a fixed start time, and then searches the returned text for what the dump steps printed. The
// exit status is asserted before any search, with the whole output as the message, so a failed run
// is reported as such and not as missing text.
TEST(GoalAndSourceRoadsTest, TheSleepGoalPickedInTheGeneralList) {
    testsupport::TempFolder folder;
    const auto run = roadtest::runRoad(folder.path(), "2018-04-02T09:00",
                                       "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"settings\"; tap \"General\"; tap \"Sleep Goal\"; "
                                       "tap-row 0 0; pick 0 \"7 Hours\"; tap \"Done\"; back; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\"Sleep Goal\" detail=\"7 Hours\""), std::string::npos) << run.output;
}

TEST(GoalAndSourceRoadsTest, TheHealthAppSwitchedOnForStepsAndTheExplanation) {
    testsupport::TempFolder folder;
    const auto run = roadtest::runRoad(folder.path(), "2018-04-02T09:00",
                                       "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"add note\"; wait 1; tap \"Lifestyle\"; tap \"Steps\"; "
                                       "tap \"Other Sources:\"; healthstore authorize grant; toggle \"Health App\"; "
                                       "wait 1; dump; tap \"Other Apps\"; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    // The text spans two lines of the dump, which ties the switch state to the Health App cell at
    // [0,0].
    const auto first = run.output.find("Cell [0,0] \"Health App\"\n        Switch on");
    EXPECT_NE(first, std::string::npos) << run.output;
    // The search covers the whole output, so a spinner in either dump fails the test.
    EXPECT_EQ(run.output.find("ActivityIndicator"), std::string::npos) << "no overlay left";
    EXPECT_NE(run.output.find("MNOtherAppsImportTableViewController"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("enable Health App in the apps you would like to import from."), std::string::npos);
}

} // namespace
