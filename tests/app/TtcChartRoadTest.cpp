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
    EXPECT_NE(road.output.find("Cell [0,0] \"Coverline (F)\" detail=\"97.52\""), std::string::npos) << road.output;
    EXPECT_NE(road.output.find("Cell [0,1] \"Ovulation\" detail=\"January 12, 2024 (CD12)\""), std::string::npos) << road.output;

    // The crosshairs moved with the keypad and the date panel, saved, and the chart opened again.
    road = run("launch; " + tip + "tap \"<\"; wait 1; tap \"Add/Move Crosshairs\"; tap-row 0 0; tap \"Delete\"; tap \"Delete\"; tap \"Delete\"; tap \"Delete\"; tap \"Delete\"; "
               "tap \"9\"; tap \"7\"; tap \"Decimal Point\"; tap \"7\"; tap \"0\"; tap \"Done\"; "
               "tap-row 0 1; pick-date 2024-01-13; tap \"Done\"; tap \"Save\"; wait 1; snapshot " + shot("chart-moved.png") +
               "; tap \"Done\"; " + tip + "tap \"<\"; wait 1; snapshot " + shot("chart-reopened.png"));
    ASSERT_EQ(road.status, 0) << road.output;
    // The cycle picker turned to the first cycle: the chart waits for its "Done".
    road = run("launch; " + tip + "tap \"JANUARY 29, 2024\"; pick 0 \"Jan 1, 2024\"; dump");
    ASSERT_EQ(road.status, 0) << road.output;
    EXPECT_NE(road.output.find("\"JANUARY 29, 2024\""), std::string::npos) << road.output;
    EXPECT_NE(road.output.find("Jan 1, 2024"), std::string::npos) << road.output;

    EXPECT_EQ(query("select ov_temp_manual, round(ov_temp_manual_coverline, 2) from ovulations where cycle = 20240101").output,
              "20240113|36.5\n");
}

// A crosshair moved, the editor opened again at once, and only the coverline changed: the editor
// opens on the moved day, and the second save keeps it.
TEST_F(TtcChartRoadTest, ASecondSaveKeepsTheFirstMove) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    const std::string tip = "tap \"You are on Cycle Day 9. In 1 day, take your BBT or OPK.\"; wait 1; ";
    auto road = run("launch; " + tip + "tap \"<\"; wait 1; tap \"Add/Move Crosshairs\"; tap-row 0 1; pick-date 2024-01-14; "
                    "tap \"Done\"; tap \"Save\"; wait 1; tap \"Add/Move Crosshairs\"; dump; tap-row 0 0; tap \"Delete\"; "
                    "tap \"Delete\"; tap \"Delete\"; tap \"Delete\"; tap \"Delete\"; tap \"9\"; tap \"7\"; "
                    "tap \"Decimal Point\"; tap \"8\"; tap \"0\"; tap \"Done\"; tap \"Save\"; wait 1; snapshot " +
                    shot("chart-second-save.png"));
    ASSERT_EQ(road.status, 0) << road.output;
    EXPECT_NE(road.output.find("Cell [0,1] \"Ovulation\" detail=\"January 14, 2024 (CD14)\""), std::string::npos)
        << road.output;
    EXPECT_EQ(query("select ov_temp_manual, round(ov_temp_manual_coverline, 2) from ovulations where cycle = 20240101").output,
              "20240114|36.56\n");
}

} // namespace
