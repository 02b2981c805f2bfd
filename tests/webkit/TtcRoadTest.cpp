// The runner records a TTC day in the Notes tab (its chart preview is a page on screen, so
// these roads need a display) and, outside TTC mode, the fertility screen of the Lifestyle tab.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/web/WebKitWebView.h"
#include "tests/support/TestEnvironment.h"

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome shell(const std::string& command) {
    Outcome r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.output.append(buffer.data(), n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string program() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "menolia").string();
}

Outcome runRoad(const testsupport::TempFolder& data, const std::string& script) {
    return shell("LANG=en_US.UTF-8 TZ=America/New_York " + program() + " --headless --data " +
                 quoted(data.path().string()) + " --now 2018-04-02T09:00 -e " + quoted(script));
}

Outcome query(const testsupport::TempFolder& data, const std::string& sql) {
    return shell("sqlite3 " + quoted((data.path() / "documents" / "menolia_0.sqlite").string()) + " " + quoted(sql));
}

TEST(TtcRoadTest, TemperatureOvulationTestAndCervixInTheTtcLayout) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    testsupport::TempFolder data;
    // "cm" is on by default and would take the second row.
    std::ofstream(data.path() / "defaults.json")
        << R"road({"TTCModeKey": true, "BBTTTCMethodKey": true, "COTTCMethodKey": true, "OPKTTCMethodKey": true,)road"
           R"road( "CMTTCMethodKey": false})road";
    Outcome run = runRoad(data, R"road(launch; wait 1; tap "add note"; wait 1; tap-row 1 0; tap "9"; tap "7"; tap "."; )road"
                                R"road(tap "7"; tap "Done"; tap-row 1 1; pick 0 "Positive"; tap "Done"; tap-row 1 2; )road"
                                R"road(segment "Texture" 2; tap "Done"; tap "Save")road");
    ASSERT_EQ(run.status, 0) << run.output;
    Outcome row = query(data, "select round(temp, 2), co_texture, json_extract(other_data, '$.ttc_opk') from ptnotes2 "
                              "where yyyymmdd = 20180402");
    EXPECT_EQ(row.output, "36.5|3|2\n");
}

TEST(TtcRoadTest, TheLifestyleFertilityScreenOutsideTtcMode) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    testsupport::TempFolder data;
    Outcome run = runRoad(data, R"road(launch; wait 1; tap "add note"; wait 1; tap "Lifestyle"; tap "Fertility"; )road"
                                R"road(tap "Watery (Fertile)"; toggle "Ovulated Today"; back; tap "Save")road");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(query(data, "select cm from ptnotes2 where yyyymmdd = 20180402").output, "4\n");
    EXPECT_EQ(query(data, "select count(*) from periods where type = 4 and yyyymmdd = 20180402").output, "1\n");
}

} // namespace
