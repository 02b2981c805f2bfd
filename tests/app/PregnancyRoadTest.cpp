// The runner switches pregnancy mode on from the settings, then opens the home screen and the
// calendar on the same data folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/DBInfo.h"
#include "model/MNDataStore.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "tests/app/RoadRun.h"
#include "tests/support/PeriodEvents.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The test seeds the folder through the store, lets two runner processes work on it in turn, and
// then opens the store again to read what they left.
class PregnancyRoadTest : public testsupport::AppTest {
protected:
    PregnancyRoadTest() { MNDataStore::resetForTesting(); }
    ~PregnancyRoadTest() override { MNDataStore::resetForTesting(); }

    // Two recorded periods: 1-5 January and 29 January - 2 February 2024.
    static bool writeDataFolder() {
        auto& store = MNDataStore::defaultStore();
        if (!store.useAccount(0, false) || !store.migrateDB()) return false;
        // Type 0 starts a period and 1 ends it; the two starts lie 28 days apart.
        for (auto [type, key] : {std::pair{0, 20240101}, {1, 20240105}, {0, 20240129}, {1, 20240202}})
            if (!testsupport::savePeriodEvent(type, key)) return false;
        // Lets go of the store before the runner writes to the folder, so the reading at the end
        // begins afresh.
        MNDataStore::resetForTesting();
        return true;
    }
    std::filesystem::path shot(const std::string& name) const {
        // MENOLIA_SHOTS names a folder for the pictures; folder_ serves when it is unset or empty.
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return (keep && *keep ? std::filesystem::path(keep) : folder_.path()) / name;
    }
};

TEST_F(PregnancyRoadTest, SwitchingOnFromTheSettingsThenHomeAndCalendar) {
    ASSERT_TRUE(writeDataFolder());
    // The "Pregnancy" row lies below the first screenful of settings.
    auto run = roadtest::runRoad(folder_.path(), "2024-03-01T09:00",
                                 "launch; tap \"settings\"; scroll 400; tap \"Pregnancy\"; snapshot " +
                                     shot("pregnancy-off.png").string() + "; toggle \"Pregnancy Mode\"; snapshot " +
                                     shot("pregnancy-on.png").string() + "; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Switch on"), std::string::npos) << run.output;
    // The date is counted from the later period: 29 January plus 280 days is 4 November 2024.
    EXPECT_NE(run.output.find("\"Delivery Date\" detail=\"Nov 04, 2024\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("If you've delivered, miscarried, or turned on pregnancy mode by mistake"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(shot("pregnancy-on.png")));

    // A new process, so the mode it starts in can come only from what the first one stored in the
    // folder.
    run = roadtest::runRoad(folder_.path(), "2024-03-01T09:00",
                            "launch; wait 1; snapshot " + shot("home-pregnant.png").string() +
                                "; tap \"calendar\"; snapshot " + shot("calendar-pregnant.png").string());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(shot("calendar-pregnant.png")));

    // What the runner stored, read back.
    auto& store = MNDataStore::defaultStore();
    // The store was reset in writeDataFolder(), so the account has to be chosen again before
    // anything is read.
    ASSERT_TRUE(store.useAccount(0, false));
    std::vector<DayKey> pregnancies;
    for (const Period& p : Period::allPregnancyEndDates()) pregnancies.push_back(p.yyyymmdd());
    // Comparing the whole list also catches a second pregnancy row. 20241104 is the delivery date
    // shown above as a day key.
    EXPECT_EQ(pregnancies, std::vector<DayKey>{20241104});
    auto row = DBInfo::infoForKey(PregnancyModeEnabledKey);
    // Has to hold before the next line reads through `row`.
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(), "1");
}

} // namespace
