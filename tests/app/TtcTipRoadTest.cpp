#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fertility/MNTtcService.h"
#include "model/MNDataStore.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

// The shared TTC data written into this test's data folder, which the program then opens.
class TtcTipRoadTest : public testsupport::AppTest {
protected:
    TtcTipRoadTest() { MNDataStore::resetForTesting(); }
    ~TtcTipRoadTest() override { MNDataStore::resetForTesting(); }
};

TEST_F(TtcTipRoadTest, HomeBubbleShowsTodaysTipAboveTheStrip) {
    ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    const char* keep = std::getenv("MENOLIA_SHOTS");
    const auto png = (keep && *keep ? std::filesystem::path(keep) : folder_.path()) / "tip.png";
    auto run = roadtest::runRoad(folder_.path(), "2024-02-06T09:00", "launch; dump; wait 1; snapshot " + png.string());
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string tip = "You are on Cycle Day 9. In 1 day, take your BBT or OPK.";
    const auto bubble = run.output.find(tip);
    ASSERT_NE(bubble, std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(png));

    // Switched off, the bubble goes.
    foundation::UserDefaults::standard().setBool(TTCHomePageTipsKey, false);
    foundation::UserDefaults::standard().synchronize();
    run = roadtest::runRoad(folder_.path(), "2024-02-06T09:00", "launch; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find(tip), std::string::npos) << run.output;
}

// The ovulation rows missing when home opens (a backup restored from without them, a first
// start after they were lost): home's tip follows them once they are worked out and stored,
// without the person leaving home.
TEST_F(TtcTipRoadTest, HomeFollowsTheOvulationsStoredAfterItOpened) {
    ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    const std::string db = roadtest::quoted((folder_.path() / "documents" / "menolia_0.sqlite").string());
    auto sql = [&](const std::string& statement) { return roadtest::runCommand("sqlite3 " + db + " " + roadtest::quoted(statement)); };
    // On 20 January, in the first cycle, whose shift came on the 12th.
    ASSERT_EQ(sql("DELETE FROM periods WHERE yyyymmdd >= 20240129").status, 0);
    const std::string day = "2024-01-20T09:00";
    // The first start works the row out; the next one opens with it.
    ASSERT_EQ(roadtest::runRoad(folder_.path(), day, "launch; wait 2").status, 0);
    ASSERT_EQ(sql("SELECT count(*) FROM ovulations").output, "1\n");
    auto withRows = roadtest::runRoad(folder_.path(), day, "launch; wait 2; dump");
    ASSERT_EQ(withRows.status, 0) << withRows.output;
    const std::string tip = "You are 8 days past ovulation.";
    ASSERT_NE(withRows.output.find(tip), std::string::npos) << withRows.output;

    ASSERT_EQ(sql("DELETE FROM ovulations").status, 0);
    auto withoutRows = roadtest::runRoad(folder_.path(), day, "launch; wait 2; dump");
    ASSERT_EQ(withoutRows.status, 0) << withoutRows.output;
    EXPECT_NE(withoutRows.output.find(tip), std::string::npos) << withoutRows.output;
    EXPECT_EQ(sql("SELECT count(*) FROM ovulations").output, "1\n") << "the row stored meanwhile";
}

} // namespace
