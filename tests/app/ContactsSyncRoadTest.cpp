// Turning the older contacts sync on from General settings against the service stand-ins, then
// pushing from Settings: the contact appears in the stand-in's account.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

class ContactsSyncRoadTest : public testsupport::AppTest {
protected:
    ~ContactsSyncRoadTest() override {
        if (standIn_ > 0) kill(standIn_, SIGTERM);
    }

    bool startStandIn() {
        const std::filesystem::path program = MENOLIA_STANDIN_PATH;
        auto started = roadtest::runCommand(roadtest::quoted(program.string()) + " --data " +
                                            roadtest::quoted(folder_.path().string()) + " >/dev/null 2>&1 & echo $!");
        standIn_ = std::atoi(started.output.c_str());
        // The appearance of services.json is the sign of readiness. The wait is at most 200 rounds
        // of 50 ms, about ten seconds, and a pid of zero skips it and fails at once.
        for (int i = 0; i < 200 && standIn_ > 0; ++i) {
            if (std::filesystem::exists(folder_.path() / "services.json")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    pid_t standIn_ = 0;
};

TEST_F(ContactsSyncRoadTest, TheLoginTurnsTheSyncOnAndTheNextPushWritesTheContact) {
    ASSERT_TRUE(startStandIn());
    // The first dump has to come before alert "OK", while the alert is still up; the second
    // follows the push and shows the sync date.
    auto road = roadtest::runRoad(folder_.path(), "2018-04-02T09:00",
                                  "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"settings\"; tap \"General\"; "
                                  "tap \"Companion\"; "
                                  "tap \"What do I do with my old companion app?\"; tap \"Companion sync\"; "
                                  "tap \"Proceed to Login page >\"; type \"sync@example.com\"; tap \"Password\"; "
                                  "type \"gpass\"; tap \"Save\"; wait 1; dump; alert \"OK\"; tap \"Sync\"; wait 2; dump");
    ASSERT_EQ(road.status, 0) << road.output;
    EXPECT_NE(road.output.find("Alert \"Sync Enabled\""), std::string::npos) << road.output;
    EXPECT_NE(road.output.find("Label \"Last Sync: 4/2/18"), std::string::npos) << road.output;
    const auto state = foundation::readFile(folder_.path() / "contacts-feed.json");
    ASSERT_TRUE(state);
    const auto accounts = nlohmann::json::parse(*state);
    const auto& contacts = accounts["sync@example.com"]["contacts"];
    // Exactly one contact is required before contacts[0] is read, because indexing an empty array
    // is undefined.
    ASSERT_EQ(contacts.size(), 1u) << *state;
    EXPECT_EQ(contacts[0]["title"], "Menolia Sync");
    EXPECT_EQ(contacts[0]["properties"].size(), 3u);
}

} // namespace
