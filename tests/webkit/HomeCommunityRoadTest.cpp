// The home screen's community hooks in the runner, against the stand-in community site signed out:
// the signed-out page's "Log in" brings the login screen over the community, and the background
// closes the page's realtime channel.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/app/RoadRun.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/TestEnvironment.h"

namespace {

class HomeCommunityRoadTest : public ::testing::Test {
protected:
    HomeCommunityRoadTest() {
        webHost_ = site_.baseURL();
        webHost_.pop_back();
        std::ofstream services(folder_.path() / "services.json");
        services << nlohmann::json{{"host", api_.baseURL()}, {"webHost", webHost_}}.dump();
    }
    roadtest::RoadRun road(const std::string& script) {
        return roadtest::runRoad(folder_.path(), "2019-03-03T09:00",
                                 "launch; wait 1; " + roadtest::kPastFirstRun + "; " + script);
    }

    testsupport::TempFolder folder_;
    testsupport::MakerApiStandIn api_;
    testsupport::CommunitySite site_;
    std::string webHost_;
};

TEST_F(HomeCommunityRoadTest, LogInOnTheSignedOutPageOpensTheLoginScreen) {
    auto run = road(R"(tap "social"; wait 2; tap-link "Log in"; wait 1; dump)");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("MNLoginViewController"), std::string::npos) << run.output;
}

TEST_F(HomeCommunityRoadTest, TheBackgroundClosesThePagesChannel) {
    auto run = road(R"(tap "social"; wait 2; background; wait 1; foreground; wait 1; dump)");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("WebSocialController"), std::string::npos) << run.output;
    EXPECT_TRUE(site_.lastRequest("/pusher_disconnected.php"));
}

} // namespace
