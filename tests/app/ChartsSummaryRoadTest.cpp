// The runner opens the charts summary from the home screen's tab and every chart from it, on a
// data folder with three period starts and forty days of notes. The script-drawn charts need the
// real page engine, so that part of the road runs where there is a display.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/MNDataStore.h"
#include "platform/web/WebKitWebView.h"
#include "tests/app/RoadRun.h"
#include "tests/charts/ChartsRoadData.h"
#include "tests/support/TestEnvironment.h"

namespace {

class ChartsSummaryRoadTest : public testsupport::AppTest {
protected:
    ChartsSummaryRoadTest() { MNDataStore::resetForTesting(); }
    ~ChartsSummaryRoadTest() override { MNDataStore::resetForTesting(); }

    static bool writeDataFolder() {
        auto& store = MNDataStore::defaultStore();
        if (!store.useAccount(0, false) || !store.migrateDB()) return false;
        store.updateData(); // the catalogues the notes name
        const bool written = chartsroad::recordFortyDays();
        MNDataStore::resetForTesting();
        return written;
    }
    std::filesystem::path shot(const std::string& name) const {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return (keep && *keep ? std::filesystem::path(keep) : folder_.path()) / name;
    }
    std::string snapshot(const std::string& name) const { return "snapshot " + roadtest::quoted(shot(name).string()); }
};

TEST_F(ChartsSummaryRoadTest, FromTheTabToEveryChart) {
    ASSERT_TRUE(writeDataFolder());
    const bool display = web::WebKitWebView::displayAvailable();
    std::string road = "launch; tap \"log/charts\"; dump; " + snapshot("charts.png") + "; ";
    if (display) {
        road += "tap \"Weight\"; wait 1; " + snapshot("weight.png") + "; back; tap \"Temperature\"; wait 1; " +
                snapshot("temp.png") + "; back; tap \"Symptoms\"; wait 1; " + snapshot("symptoms.png") +
                "; back; tap \"Steps\"; wait 1; " + snapshot("steps.png") + "; back; ";
    }
    // The last line of rows lies below the first screenful: a finger drags the rows up.
    road += "drag \"Weight\" 0 -300; " + snapshot("charts-lower.png") + "; dump; tap \"Moods\"; " + snapshot("moods.png") +
            "; back; tap \"Menstrual Cycle\"; " + snapshot("cycle.png") + "; back; tap \"View Full Period Log\"; " +
            snapshot("log.png") + "; dump";
    auto run = roadtest::runRoad(folder_.path(), "2015-04-10T09:00", road);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* text : {"28 Days", "9187 steps today", "4.4 miles", "Frequent symptoms this cycle: Cramps, Bloating, Fatigue",
                             "Frequent moods this cycle: Calm, Happy", "Last cycle: 28 days", "Last period length: 5 days",
                             "View Full Period Log"})
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    EXPECT_NE(run.output.find("EnglishLogViewController"), std::string::npos) << run.output;
    for (const char* name : {"charts.png", "moods.png", "cycle.png", "log.png"})
        EXPECT_TRUE(std::filesystem::exists(shot(name))) << name;
    if (display) {
        for (const char* name : {"weight.png", "temp.png", "symptoms.png", "steps.png"})
            EXPECT_TRUE(std::filesystem::exists(shot(name))) << name;
    }
}

} // namespace
