/*
 * Walks the trying-to-conceive settings in one scripted run of the app, kept in the test's own
 * folder. The script dumps and takes snapshots along the way, and dismisses the sign-in alert
 * before it goes on to the next screens. Afterwards the printed text is searched for the alert,
 * the cells and the last screen, and the snapshot files are looked for on disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

class TtcSettingsRoadTest : public testsupport::AppTest {};

// Signed out: the mode asks for a sign-in, the method list and the Learn More page open.
TEST_F(TtcSettingsRoadTest, SignedOutThroughTheTTCSettings) {
    const char* keep = std::getenv("MENOLIA_SHOTS");
    // An unset or empty variable falls back to the test's folder. The script's snapshots and the
    // check at the end both use this path.
    const auto shots = keep && *keep ? std::filesystem::path(keep) : folder_.path();
    const auto shot = [&](const char* name) { return (shots / name).string(); };
    auto run = roadtest::runRoad(folder_.path(), "2024-02-06T09:00",
                                 "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"settings\"; tap \"Trying to Conceive\"; snapshot " +
                                     shot("ttc-settings.png") +
                                     "; toggle \"Trying to Conceive Mode\"; dump; alert \"Cancel\"; tap \"TTC Method\"; "
                                     "snapshot " + shot("methods.png") + "; dump; back; tap \"About TTC Mode\"; snapshot " +
                                     shot("learn-more.png") + "; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string& out = run.output;
    const auto alert = out.find("Alert message=\"To turn on TTC Mode, you must be signed in with a Menolia account.\"");
    ASSERT_NE(alert, std::string::npos) << out;
    // Searching from the alert onwards keeps a sign-in button printed earlier from passing the
    // test.
    EXPECT_NE(out.find("Button \"Sign in\"", alert), std::string::npos) << out;
    EXPECT_NE(out.find("Cell [1,0] \"TTC Method\" detail=\"BBT, Cervix, OPK\" >"), std::string::npos) << out;
    EXPECT_NE(out.find("Cell [0,3] \"Fertility Monitor\" detail=\"Off\" >"), std::string::npos) << out;
    EXPECT_NE(out.find("NavigationBar \"Learn More\""), std::string::npos) << out;
    EXPECT_NE(out.find("MoviePlayer"), std::string::npos) << out;
    for (const char* name : {"ttc-settings.png", "methods.png", "learn-more.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / name)) << name;
}

} // namespace
