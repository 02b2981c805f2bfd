// The partner's installation in the pull mode of the contacts sync, launched by the runner
// against the stand-ins: the calendar pulls the sharing user's two starts at once.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "model/MNDataStore.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

class CompanionCalendarRoadTest : public testsupport::AppTest {
protected:
    CompanionCalendarRoadTest() { MNDataStore::resetForTesting(); }
    ~CompanionCalendarRoadTest() override {
        if (standIn_ > 0) kill(standIn_, SIGTERM);
        MNDataStore::resetForTesting();
    }

    std::string shot(const std::string& name) {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return ((keep && *keep ? std::filesystem::path(keep) : folder_.path()) / name).string();
    }
    std::string read(const std::string& name) {
        std::ifstream in(folder_.path() / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The stand-ins serving the data folder, the contacts account holding the sync contact.
    bool startStandIn() {
        const std::filesystem::path program = MENOLIA_STANDIN_PATH;
        // 26 March 2018, 09:00 in New York.
        auto started = roadtest::runCommand(roadtest::quoted(program.string()) + " --data " +
                                            roadtest::quoted(folder_.path().string()) +
                                            " --now 1522069200 --sync-contact >/dev/null 2>&1 & echo $!");
        standIn_ = std::atoi(started.output.c_str());
        for (int i = 0; i < 200 && standIn_ > 0; ++i) {
            if (std::filesystem::exists(folder_.path() / "services.json")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    pid_t standIn_ = 0;
};

TEST_F(CompanionCalendarRoadTest, ThePartnersCalendarPullsAtLaunch) {
    ASSERT_TRUE(startStandIn());
    auto road = roadtest::runRoad(folder_.path(), "2018-03-26T09:00",
                                  "default SyncOptionKey true; default CompanionPushPullKey 1; "
                                  "default usernameKey '\"sync@example.com\"'; default passwordKey '\"gpass\"'; "
                                  "launch; wait 2; dump; snapshot " + shot("partner.png"));
    ASSERT_EQ(road.status, 0) << road.output;
    EXPECT_NE(road.output.find("Button \"Settings\""), std::string::npos) << road.output;
    EXPECT_NE(road.output.find("Button \"Sync\""), std::string::npos) << road.output;
    EXPECT_EQ(road.output.find("Button \"Home\""), std::string::npos) << road.output;
    // Starts on 13 February and 13 March: the next period is due on 10 April.
    EXPECT_NE(road.output.find("Label \"15 Days Until Next Period\""), std::string::npos) << road.output;
    EXPECT_NE(road.output.find("Label \"Fertile Day\""), std::string::npos) << road.output;
    EXPECT_NE(road.output.find("View \"period\""), std::string::npos) << road.output;
    EXPECT_EQ(read("contacts-feed.log"), "GET groups\nGET contacts\n");
    // The legacy password left the defaults for the keychain at its first read.
    const std::string defaults = read("defaults.json");
    EXPECT_EQ(defaults.find("passwordKey"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("sync@example.com"), std::string::npos) << defaults;
}

} // namespace
