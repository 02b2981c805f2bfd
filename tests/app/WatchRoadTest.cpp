// The runner plays the paired watch: the phone answers its requests and leaves the countdown.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Outcome = roadtest::RoadRun;
using roadtest::quoted;

TEST(WatchRoadTest, TheWatchStartsAPeriodRecordsAWeightAndFindsTheCountdown) {
    testsupport::TempFolder data;
    // Each of the four sends and "watch context" accounts for one line of the expected output, in
    // this order.
    const std::string script =
        R"(launch; wait 1; watch pair; watch send "{\"function\": 2, \"type\": 0}"; )"
        R"(watch send "{\"function\": 16, \"data\": {\"weight\": 50, \"weight_unit\": 1}}"; )"
        R"(watch send "{\"function\": 9}"; watch send '{"function": 1}'; watch context; quit)";
    Outcome run = roadtest::runRoad(data.path(), "2018-04-02T09:00", script);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string countdown =
        R"({"companion_mode":false,"countdown_display_mode":0,"show_fertile":false,"type":"periodDay","value":1})";
    // The whole output is compared, so any extra line fails the test. The weight goes in as 50
    // with unit 1 and comes back with unit 0 as 50 x 2.2046226 = 110.23113, the factor from
    // kilograms to pounds.
    EXPECT_EQ(run.output, countdown + "\n" + R"({"status":"ok"})" + "\n" +
                              R"({"latest_weight":110.23113,"weight":110.23113,"weight_unit":0})" + "\n" +
                              "no reply\n" + R"({"data":)" + countdown + R"(,"function":1})" + "\n");

    Outcome rows = roadtest::runCommand("sqlite3 " + quoted((data.path() / "documents" / "menolia_0.sqlite").string()) +
                         " 'select yyyymmdd, type from periods'");
    // The stored day is the run's --now date written as one number, 2018-04-02 as 20180402, and
    // the 0 is the type the watch sent.
    EXPECT_EQ(rows.output, "20180402|0\n");

    // The paired watch and the context outlive the run; a watch send before pairing is refused.
    Outcome again = roadtest::runCommand("TZ=America/New_York " + roadtest::runnerProgram().string() + " --headless --data " + quoted(data.path().string()) +
                          " --now 2018-04-02T10:00 -e " + quoted("watch context; watch unpair; watch send '{}'"));
    // The last send comes after the unpairing, and its refusal makes the run end with status 1.
    EXPECT_EQ(again.status, 1);
    // This script has no launch and pairs nothing, so the context it prints comes from the data
    // folder the first run left.
    EXPECT_NE(again.output.find(R"({"data":)" + countdown), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("no watch is paired"), std::string::npos) << again.output;
}

} // namespace
