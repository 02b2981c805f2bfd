// The runner types a weight into the older day-note tab of the demonstration host and saves the
// note; the database then holds today's note with that weight.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/Database.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

class OtherTabRoadTest : public testsupport::AppTest {};

TEST_F(OtherTabRoadTest, AWeightTypedOnTheKeypadIsSavedWithTheNote) {
    const std::string road = "launch; tap \"Other tab\"; tap-row 0 0; tap \"7\"; tap \"0\"; tap \"Done\"; tap \"Save\"; dump";
    auto run = roadtest::runCommand("MENOLIA_DEMO=1 TZ=America/New_York LANG=en_US.UTF-8 " +
                                    roadtest::runnerProgram().string() + " --headless --data " +
                                    roadtest::quoted(folder_.path().string()) + " --now 2019-03-03T09:00 -e " +
                                    roadtest::quoted(road));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Cell [1,2] \"Other tab\" >"), std::string::npos) << run.output;

    DatabaseHandle db = Database::open(folder_.path() / "documents" / "menolia_0.sqlite", Database::OpenMode::ReadOnly);
    ASSERT_TRUE(db);
    ResultSet rs = db->executeQuery("SELECT yyyymmdd, weight, temp FROM ptnotes2");
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.longForColumnIndex(0), 20190303);
    EXPECT_DOUBLE_EQ(rs.doubleForColumnIndex(1), 70.0);
    EXPECT_DOUBLE_EQ(rs.doubleForColumnIndex(2), 0.0);
    EXPECT_FALSE(rs.next());
}

} // namespace
