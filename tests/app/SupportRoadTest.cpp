/*
 * Drives one scripted run of the app in a temporary folder. The run is judged by its exit status
 * and by the text its two dumps print. That text comes out in script order, so the position of a
 * match tells what was printed before it.
 */
#include <gtest/gtest.h>

#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

// From the settings to the about screen and the questions list, which cannot reach the
// placeholder service and says so.
TEST(SupportRoadTest, AboutScreenThenTheQuestionsWithTheFailedFetch) {
    testsupport::TempFolder folder;
    auto run = roadtest::runRoad(folder.path(), "2019-03-03T09:00",
                                 "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"settings\"; tap \"Support\"; tap \"About\"; dump; back; "
                                 "tap-row 0 0; wait 1; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto about = run.output.find("AboutViewController");
    ASSERT_NE(about, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("NavigationBar \"Menolia\""), std::string::npos) << run.output;
    // Starting at the about screen's position means only a list printed after that screen can
    // match.
    const auto list = run.output.find("FaqViewController", about);
    ASSERT_NE(list, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Header \"Frequently Asked Questions\"", list), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Alert \"Error\" message=\"There was a problem communicating with the server.", list),
              std::string::npos)
        << run.output;
}

} // namespace
