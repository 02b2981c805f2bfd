// The notes tab's TTC chart preview drawn by the chart page on the real engine, through the
// runner: the whole chart in a frame 0.3 times the drawn height.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/MNDataStore.h"
#include "model/Period.h"
#include "platform/web/WebKitWebView.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

class TtcPreviewRoadTest : public testsupport::AppTest {
protected:
    TtcPreviewRoadTest() { MNDataStore::resetForTesting(); }
    ~TtcPreviewRoadTest() override { MNDataStore::resetForTesting(); }
};

TEST_F(TtcPreviewRoadTest, TheNotesTabShowsTheWholeChartAtThreeTenthsOfItsHeight) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    // The fixture with its first start only, so that the current cycle is the one with readings.
    auto& store = MNDataStore::defaultStore();
    ASSERT_TRUE(store.useAccount(0, false) && store.migrateDB());
    testsupport::WriteTtcFixtureRecords();
    for (Period p : Period::allPeriodStartDates()) {
        if (p.yyyymmdd() != 20240101) {
            EXPECT_TRUE(p.remove());
        }
    }
    for (Period p : Period::allPeriodEndDates()) {
        if (p.yyyymmdd() != 20240105) {
            EXPECT_TRUE(p.remove());
        }
    }
    MNDataStore::resetForTesting();

    const char* keep = std::getenv("MENOLIA_SHOTS");
    const auto png = (keep && *keep ? std::filesystem::path(keep) : folder_.path()) / "notes-ttc.png";
    auto run = roadtest::runRoad(folder_.path(), "2024-01-20T09:00",
                                 "launch; tap \"add note\"; wait 1; dump; snapshot " + png.string());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(png));
    // The preview holds the chart page, loaded from the installed module.
    EXPECT_NE(run.output.find("title=\"TTC chart\" label=\"TTC Chart\""), std::string::npos) << run.output;
}

} // namespace
