// The runner records a TTC day in the Notes tab (its chart preview is a page on screen, so
// these roads need a display) and, outside TTC mode, the fertility screen of the Lifestyle tab.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/web/WebKitWebView.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Outcome = roadtest::RoadRun;

// Every run starts at the same clock time on 2 April 2018, which is why the queries below look for
// yyyymmdd 20180402; change one and the other must follow.
Outcome runRoad(const testsupport::TempFolder& data, const std::string& script) {
    return roadtest::runRoad(data.path(), "2018-04-02T09:00", script);
}

// Reads the database file the run left behind through the sqlite3 command, so the output has
// columns joined by "|" and ends in a newline.
Outcome query(const testsupport::TempFolder& data, const std::string& sql) {
    return roadtest::runCommand("sqlite3 " + roadtest::quoted((data.path() / "documents" / "menolia_0.sqlite").string()) +
                                " " + roadtest::quoted(sql));
}

TEST(TtcRoadTest, TemperatureOvulationTestAndCervixInTheTtcLayout) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    testsupport::TempFolder data;
    // "cm" is on by default and would take the second row.
    std::ofstream(data.path() / "defaults.json")
        << R"road({"TTCModeKey": true, "BBTTTCMethodKey": true, "COTTCMethodKey": true, "OPKTTCMethodKey": true,)road"
           R"road( "CMTTCMethodKey": false})road";
    // The rows are tapped by index, so they depend on the defaults written above: 0 takes the
    // temperature, 1 the ovulation test, 2 the cervix.
    Outcome run = runRoad(data, R"road(launch; wait 1; )road" + roadtest::kPastFirstRun + R"road(; tap "add note"; wait 1; tap-row 1 0; tap "9"; tap "7"; tap "."; )road"
                                R"road(tap "7"; tap "Done"; tap-row 1 1; pick 0 "Positive"; tap "Done"; tap-row 1 2; )road"
                                R"road(segment "Texture" 2; tap "Done"; tap "Save")road");
    ASSERT_EQ(run.status, 0) << run.output;
    Outcome row = query(data, "select round(temp, 2), co_texture, json_extract(other_data, '$.ttc_opk') from ptnotes2 "
                              "where yyyymmdd = 20180402");
    // The keys typed 97.7 in Fahrenheit, kept in Celsius: (97.7 - 32) * 5 / 9 = 36.5. Texture
    // segment 2 is stored as 3, and "Positive" as 2 inside the other_data JSON.
    EXPECT_EQ(row.output, "36.5|3|2\n");
}

TEST(TtcRoadTest, TheLifestyleFertilityScreenOutsideTtcMode) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    testsupport::TempFolder data;
    // No defaults.json is written here, so the run has the app's own default settings.
    Outcome run = runRoad(data, R"road(launch; wait 1; )road" + roadtest::kPastFirstRun + R"road(; tap "add note"; wait 1; tap "Lifestyle"; tap "Fertility"; )road"
                                R"road(tap "Watery (Fertile)"; toggle "Ovulated Today"; back; tap "Save")road");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(query(data, "select cm from ptnotes2 where yyyymmdd = 20180402").output, "4\n");
    // The ovulation toggle is kept as a row of periods, not in the note's cm column; a count of 1
    // also rules out a duplicate.
    EXPECT_EQ(query(data, "select count(*) from periods where type = 4 and yyyymmdd = 20180402").output, "1\n");
}

} // namespace
