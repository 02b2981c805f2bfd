// Sharing the TTC chart as a community post, signed in to the service stand-ins as a member new
// to the community: the group chooser, the guidelines, then the composer.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "model/MNDataStore.h"
#include "platform/web/WebKitWebView.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

class TtcShareRoadTest : public testsupport::AppTest {
protected:
    TtcShareRoadTest() { MNDataStore::resetForTesting(); }
    ~TtcShareRoadTest() override {
        if (standIn_ > 0) kill(standIn_, SIGTERM);
        MNDataStore::resetForTesting();
    }

    std::string shot(const std::string& name) {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return ((keep && *keep ? std::filesystem::path(keep) : folder_.path()) / name).string();
    }

    // The stand-ins serving the data folder, signed in as the seeded account.
    bool startStandIn() {
        const std::filesystem::path program = MENOLIA_STANDIN_PATH;
        // 6 February 2024, 09:00 in New York.
        auto started = roadtest::runCommand(roadtest::quoted(program.string()) + " --data " +
                                            roadtest::quoted(folder_.path().string()) +
                                            " --now 1707228000 --account ann@example.com >/dev/null 2>&1 & echo $!");
        standIn_ = std::atoi(started.output.c_str());
        for (int i = 0; i < 200 && standIn_ > 0; ++i) {
            if (std::filesystem::exists(folder_.path() / "services.json")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    pid_t standIn_ = 0;
};

TEST_F(TtcShareRoadTest, ChooserGuidelinesThenComposer) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    ASSERT_TRUE(startStandIn());
    const std::string tip = "tap \"You are on Cycle Day 9. In 1 day, take your BBT or OPK.\"; wait 1; ";
    auto road = roadtest::runRoad(folder_.path(), "2024-02-06T09:00",
                                  "launch; wait 2; " + tip + "tap \"Share Chart\"; alert \"Share Chart on Menolia\"; wait 1; "
                                  "dump; snapshot " + shot("choose-group.png") + "; tap \"TTC over 35\"; snapshot " +
                                  shot("choose-group-moved.png") + "; tap \"Trying to conceive\"; tap \"Next\"; wait 1; dump; "
                                  "snapshot " + shot("guidelines.png") + "; tap \"Next\"; wait 1; dump");
    ASSERT_EQ(road.status, 0) << road.output;
    const auto guidelines = road.output.find("\"Guidelines\"");
    ASSERT_NE(guidelines, std::string::npos) << road.output;
    const std::string chooser = road.output.substr(0, guidelines);
    EXPECT_NE(chooser.find("\"Choose Group\""), std::string::npos) << road.output;
    EXPECT_NE(chooser.find("Cell [0,0] \"Trying to conceive\" checkmark"), std::string::npos) << road.output;
    EXPECT_NE(road.output.find("Be kind and respectful.", guidelines), std::string::npos) << road.output;
    EXPECT_NE(road.output.find("\"New Post\"", guidelines), std::string::npos) << road.output;
}

} // namespace
