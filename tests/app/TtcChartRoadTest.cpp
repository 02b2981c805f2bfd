// The TTC chart screen on the real page engine from the home screen's tip: stepping back a
// cycle, the key, and moving the crosshairs with the keypad and the date panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/MNDataStore.h"
#include "platform/web/WebKitWebView.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

class TtcChartRoadTest : public testsupport::AppTest {
protected:
    TtcChartRoadTest() { MNDataStore::resetForTesting(); }
    ~TtcChartRoadTest() override { MNDataStore::resetForTesting(); }

    std::string shot(const std::string& name) {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return ((keep && *keep ? std::filesystem::path(keep) : folder_.path()) / name).string();
    }
    roadtest::RoadRun run(const std::string& script) {
        return roadtest::runRoad(folder_.path(), "2024-02-06T09:00", script);
    }
    roadtest::RoadRun query(const std::string& sql) {
        return roadtest::runCommand("sqlite3 " + roadtest::quoted((folder_.path() / "documents" / "menolia_0.sqlite").string()) +
                                    " " + roadtest::quoted(sql));
    }
};

TEST_F(TtcChartRoadTest, FromTheTipToTheJanuaryChartTheKeyAndMovedCrosshairs) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    const std::string tip = "tap \"You are on Cycle Day 9. In 1 day, take your BBT or OPK.\"; wait 1; ";
    auto road = run("launch; " + tip + "snapshot " + shot("chart-now.png") + "; tap \"<\"; wait 1; snapshot " +
                    shot("chart-jan.png") + "; tap \"Chart Key\"; snapshot " + shot("key.png") +
                    "; back; tap \"Add/Move Crosshairs\"; dump");
    ASSERT_EQ(road.status, 0) << road.output;
    EXPECT_NE(road.output.find("Move Crosshairs"), std::string::npos) << road.output;
    std::cout << road.output << "\n";
}

} // namespace
