// The older contacts sync pushes when the home screen loads, against the contacts feed stand-in:
// the right login writes the contact and records the last sync; a wrong one says "Sync Error".

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/app/RoadRun.h"
#include "tests/support/ContactsFeedStandIn.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Each test seeds a data folder with the feed's address and a login, runs one launch on it, then
// checks the run's output, the feed's contacts and the defaults file. Only the password differs
// between the tests. savedDefaults reads what the run left, so launchWithPassword has to come
// first.
class HomeContactsPushRoadTest : public testsupport::AppTest {
protected:
    HomeContactsPushRoadTest() { feed_.addAccount("ann", "s3cret"); }
    roadtest::RoadRun launchWithPassword(const std::string& password) {
        const auto data = folder_.path() / "data";
        std::filesystem::create_directories(data);
        // Both streams are temporaries, closed at the end of their statements, so the files are
        // complete before the run starts.
        std::ofstream(data / "services.json") << nlohmann::json{{"contactsHost", feed_.baseURL()}}.dump();
        std::ofstream(data / "defaults.json")
            << nlohmann::json{{"SyncOptionKey", true}, {"CompanionPushPullKey", 0}, {"usernameKey", "ann"},
                              {"passwordKey", password}, {"hasShownAccountSignupKey", true}}
                   .dump();
        return roadtest::runRoad(data, "2019-03-03T09:00", "launch; wait 2; dump; quit");
    }
    nlohmann::json savedDefaults() {
        std::ifstream in(folder_.path() / "data" / "defaults.json");
        // With exceptions off, a missing or malformed file gives a discarded value instead of
        // throwing here.
        return nlohmann::json::parse(in, nullptr, false);
    }

    testsupport::ContactsFeedStandIn feed_;
};

TEST_F(HomeContactsPushRoadTest, TheRightLoginWritesTheContactAndRecordsTheSync) {
    auto run = launchWithPassword("s3cret");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Sync Error"), std::string::npos) << run.output;
    EXPECT_EQ(feed_.contacts("ann").size(), 1u);
    // The run's clock, 2019-03-03, has to show up as "3/3/19"; a missing key yields "", which
    // fails the search.
    EXPECT_NE(savedDefaults().value("LastSyncDateKey", "").find("3/3/19"), std::string::npos) << savedDefaults().dump();
}

TEST_F(HomeContactsPushRoadTest, AWrongLoginSaysSyncErrorAndRecordsNothing) {
    auto run = launchWithPassword("wrong");
    // A refused login still ends the run with status 0.
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Alert \"Sync Error\""), std::string::npos) << run.output;
    EXPECT_TRUE(feed_.contacts("ann").empty());
    EXPECT_FALSE(savedDefaults().contains("LastSyncDateKey"));
}

} // namespace
