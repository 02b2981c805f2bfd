// The web engine starts on roads that need its scripts only (the TTC module), a page, or both:
// however the start and the screens meet, the toolkit's types are registered on the main thread
// alone. Two threads registering its base widget type at once left every window type waiting
// forever, and the run with it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "model/MNDataStore.h"
#include "platform/web/WebKitWebView.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

struct EngineRoad {
    const char* name;
    bool ttc;
    std::string script;
    std::string shows;
};

void PrintTo(const EngineRoad& road, std::ostream* out) { *out << road.name; }

const std::string kEngineRoadTip = "You are on Cycle Day 9. In 1 day, take your BBT or OPK.";

class ToolkitThreadRoadTest : public testsupport::AppTest, public ::testing::WithParamInterface<EngineRoad> {
protected:
    ToolkitThreadRoadTest() { MNDataStore::resetForTesting(); }
    ~ToolkitThreadRoadTest() override { MNDataStore::resetForTesting(); }

    // The road in the runner, with the watch on the toolkit's registrations preloaded.
    roadtest::RoadRun watched(const std::string& now, const std::string& script) {
        return roadtest::runCommand(std::string("LD_PRELOAD=") + MENOLIA_TOOLKIT_THREAD_WATCH +
                                    " TZ=America/New_York LANG=en_US.UTF-8 " + roadtest::runnerProgram().string() +
                                    " --headless --data " + roadtest::quoted(folder_.path().string()) + " --now " + now +
                                    " -e " + roadtest::quoted(script));
    }
};

TEST_P(ToolkitThreadRoadTest, TheToolkitsTypesAreRegisteredOnTheMainThreadOnly) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    const EngineRoad& road = GetParam();
    if (road.ttc) {
        ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    }
    const auto run = watched("2024-02-06T09:00", road.script);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(road.shows), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("registered off the main thread"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    EnginesStart, ToolkitThreadRoadTest,
    ::testing::Values(EngineRoad{"TheTtcModulesScriptsAlone", true, "launch; wait 2; dump", kEngineRoadTip},
                      EngineRoad{"TheTtcModuleThenTheTtcChartsPage", true, "launch; wait 1; tap \"" + kEngineRoadTip + "\"; wait 1; dump",
                           "Add/Move Crosshairs"},
                      EngineRoad{"AChartsPageWithoutTtc", false,
                           "launch; " + roadtest::kPastFirstRun + "; tap \"log/charts\"; tap \"Weight\"; wait 1; dump",
                           "MNJSLineChartViewController"}),
    [](const ::testing::TestParamInfo<EngineRoad>& info) { return std::string(info.param.name); });

} // namespace
