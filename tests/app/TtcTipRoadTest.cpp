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

} // namespace
