// The home screen in pregnancy mode on a real page engine: the summary, this week's article and
// the day articles from a stand-in content server, then the questions list and one answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "model/DBInfo.h"
#include "model/MNDataStore.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Folders.h"
#include "platform/web/WebKitWebView.h"
#include "tests/app/PregnancyArticles.h"
#include "tests/app/RoadRun.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/PeriodEvents.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The records are written in this process through the store; the runner then opens the same folder
// in a process of its own.
class PregnancyContentRoadTest : public testsupport::AppTest {
protected:
    PregnancyContentRoadTest() { MNDataStore::resetForTesting(); }
    ~PregnancyContentRoadTest() override { MNDataStore::resetForTesting(); }

    // A pregnancy due 16 October 2024 with pregnancy mode on.
    static bool writeDataFolder() {
        auto& store = MNDataStore::defaultStore();
        // The account is chosen first, as it settles which database migrateDB() works on.
        if (!store.useAccount(0, false) || !store.migrateDB()) return false;
        // Type 0 starts a period, 1 ends it and 3 is the due date. 16 October is 280 days after 10
        // January, the start of the period.
        for (auto [type, key] : {std::pair{0, 20240110}, {1, 20240114}, {3, 20241016}})
            if (!testsupport::savePeriodEvent(type, key)) return false;
        EXPECT_TRUE(DBInfo::setBool(1, PregnancyModeEnabledKey));
        // Drops this process's store before the runner works on the same folder.
        MNDataStore::resetForTesting();
        return true;
    }
    std::filesystem::path shot(const std::string& name) const {
        // Set MENOLIA_SHOTS to collect the pictures in a folder of your choice; unset or empty,
        // they go into folder_.
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return (keep && *keep ? std::filesystem::path(keep) : folder_.path()) / name;
    }
};

TEST_F(PregnancyContentRoadTest, HomeShowsTheArticlesAndTheQuestionsOpen) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(writeDataFolder());
    testsupport::LocalHttpServer server;
    std::string png;
    // The first PNG over 2000 bytes will do. Directory order is unspecified, so it may be a
    // different picture elsewhere; the test counts only the request for it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(foundation::Folders::resources())) {
        if (entry.path().extension() == ".png" && entry.file_size() > 2000) {
            png = foundation::readFile(entry.path()).value_or("");
            break;
        }
    }
    server.serve("/photo.png", png, 200, "image/png");
    // baseURL() ends in a slash, so none is added here; the photo is asked for as "/photo.png".
    roadtest::servePregnancyArticles(server, server.baseURL() + "photo.png");
    {
        // Both addresses have to point to the local server before the start. The block closes the
        // file so that the runner finds it complete.
        std::ofstream services(folder_.path() / "services.json");
        services << nlohmann::json{{"host", server.baseURL()}, {"webHost", server.baseURL()}}.dump();
    }
    // The second scroll undoes the first, so the questions are tapped from where the home screen
    // began. Row 0 of section 0 is the first question served.
    auto run = roadtest::runRoad(folder_.path(), "2024-03-01T09:00",
                                 "launch; wait 2; snapshot " + shot("home-pregnant.png").string() +
                                     "; dump; scroll 700; snapshot " + shot("home-pregnant-days.png").string() + "; scroll -700; tap \"Q&A, Ebooks, & Pregnancy Resources\"; wait 1; snapshot " +
                                     shot("faq.png").string() + "; dump; tap-row 0 0; wait 1; snapshot " +
                                     shot("faq-article.png").string() + "; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    // On 1 March, 51 days have passed since 10 January, which is 7 weeks and 2 days, and 280 - 51
    // leaves 229.
    EXPECT_NE(run.output.find("229 Days to Baby (EDD Oct 16)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("7 Weeks, Day 2"), std::string::npos);
    EXPECT_NE(run.output.find("FIRST TRIMESTER"), std::string::npos);
    EXPECT_NE(run.output.find("Resource Center"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Is it safe to exercise?"), std::string::npos);
    const auto paths = server.requestedPaths();
    // Exactly one request: fetching again on scrolling or on opening the questions would make it
    // two.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/api/v2/pregnancy_week_article.json"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/api/v2/recent_pregnancy_day_articles.json"), 1);
    // The real engine fetched the week article's photo.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/photo.png"), 1);
    EXPECT_TRUE(std::filesystem::exists(shot("faq-article.png")));
}

// A tap on the summary opens the pregnancy mode screen.
TEST_F(PregnancyContentRoadTest, SummaryOpensPregnancyMode) {
    ASSERT_TRUE(writeDataFolder());
    // The tap finds the summary by its whole text, so a wrong day count fails here as well. No
    // services.json is written for this road.
    auto run = roadtest::runRoad(folder_.path(), "2024-03-01T09:00",
                                 "launch; wait 1; tap \"229 Days to Baby (EDD Oct 16)\"; wait 1; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("PregnancyModeViewController"), std::string::npos) << run.output;
}

} // namespace
