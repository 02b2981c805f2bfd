// The runner adds a night, moves its start back to 23:30 through the picker and deletes it: the
// list reads 7:30 Hours between the two and 0:00 Hours after the deletion.

#include <gtest/gtest.h>

#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

TEST(SleepRoadTest, AddChangeAndDeleteANight) {
    testsupport::TempFolder data;
    auto run = roadtest::runRoad(
        data.path(), "2018-04-02T09:00",
        R"road(launch; wait 1; )road" + roadtest::kPastFirstRun + R"road(; tap "add note"; wait 1; tap "Lifestyle"; tap "Sleep"; tap "Input Sleep"; tap "Done"; )road"
        R"road(tap-row 1 0; tap-row 0 0; tap-row 0 1; pick-date 2018-04-01T23:30; tap "Done"; dump; )road"
        R"road(tap-row 1 0; tap "Delete Sleep"; alert "OK"; dump)road");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto first = run.output.find("Cell [1,0] \"11:30 PM - 7:00 AM\" detail=\"7:30 Hours\"");
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"Sleep Amount\" detail=\"0:00 Hours\"", first), std::string::npos) << run.output;
}

} // namespace
