// Partner roads through the headless runner and the stand-in program: an invited partner signed in
// at start, and a companion's own data across two runs of the program.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "tests/app/RoadRun.h"
#include "tests/support/MotoServer.h"
#include "tests/support/PeriodEvents.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Two own periods and a note in each, none of them in the partner's copy.
const std::vector<std::pair<int, DayKey>> kOwnEvents = {{0, 20171101}, {1, 20171105}, {0, 20171201}, {1, 20171205}};
const std::vector<std::pair<DayKey, std::string>> kOwnNotes = {{20171103, "own note 1"}, {20171203, "own note 2"}};

class CompanionRoadTest : public testsupport::AppTest {
protected:
    CompanionRoadTest() { MNDataStore::resetForTesting(); }
    ~CompanionRoadTest() override { MNDataStore::resetForTesting(); }

    static bool writeOwnData() {
        auto& store = MNDataStore::defaultStore();
        if (!store.useAccount(0, false) || !store.migrateDB()) return false;
        for (const auto& [type, key] : kOwnEvents)
            if (!testsupport::savePeriodEvent(type, key)) return false;
        for (const auto& [key, remark] : kOwnNotes) {
            MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(*DateFromDayKey(key));
            note.setRemark(remark);
            if (!note.save()) return false;
        }
        MNDataStore::resetForTesting();
        return true;
    }
    // The store as the runner left it: its period events and note remarks.
    static std::pair<std::vector<std::pair<int, DayKey>>, std::vector<std::pair<DayKey, std::string>>> storeRows() {
        std::pair<std::vector<std::pair<int, DayKey>>, std::vector<std::pair<DayKey, std::string>>> rows;
        auto& store = MNDataStore::defaultStore();
        if (!store.useAccount(0, false)) return rows;
        auto db = store.currentDB();
        for (auto rs = db->executeQuery("SELECT type, yyyymmdd FROM periods ORDER BY yyyymmdd"); rs.next();)
            rows.first.emplace_back(static_cast<int>(rs.longForColumn("type")),
                                    static_cast<DayKey>(rs.longForColumn("yyyymmdd")));
        for (auto rs = db->executeQuery("SELECT yyyymmdd, ifnull(remark, '') AS remark FROM ptnotes2 "
                                        "WHERE ifnull(remark, '') != '' ORDER BY yyyymmdd");
             rs.next();)
            rows.second.emplace_back(static_cast<DayKey>(rs.longForColumn("yyyymmdd")), rs.stringForColumn("remark"));
        MNDataStore::resetForTesting();
        return rows;
    }
    std::vector<std::string> storageObjects() {
        std::ifstream in(folder_.path() / "services.json");
        const auto services = nlohmann::json::parse(in, nullptr, false);
        if (!services.is_object()) return {};
        const auto reply = testsupport::sendHttp("GET", services["host"].get<std::string>() + "control/storage_objects", {}, "");
        const auto paths = nlohmann::json::parse(reply.body, nullptr, false);
        return paths.is_array() ? paths.get<std::vector<std::string>>() : std::vector<std::string>{};
    }

    roadtest::StandIn standIn_;
};

// The sign-in at start ends before the home screen shows: the home screen asks the invited
// partner for a new password, then to accept.
TEST_F(CompanionRoadTest, AnInvitedPartnerSignedInAtStartIsAskedAtOnce) {
    ASSERT_TRUE(standIn_.start(folder_.path(), "--now 1522674000 --account invitee@example.com"));
    const auto run = roadtest::runRoad(folder_.path(), "2018-04-02T09:00", "launch; wait 2; dump; quit");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("MNNewPasswordTableViewController"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Create a new password"), std::string::npos) << run.output;
}

// The first run backs the own data up and shows the partner's copy; a later run signs out of the
// companion account and finds every own row back.
TEST_F(CompanionRoadTest, ALaterRunLeavingCompanionModeBringsTheOwnRowsBack) {
    ASSERT_TRUE(writeOwnData());
    ASSERT_TRUE(standIn_.start(folder_.path(), "--now 1522674000 --account viewer@example.com"));

    // The first run: the own data is backed up, then the partner's copy replaces it.
    auto run = roadtest::runRoad(folder_.path(), "2018-04-02T09:00", "launch; wait 2; dump; alert \"OK\"; wait 1; quit");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Your data has been backed up."), std::string::npos) << run.output;
    bool backedUp = false;
    for (const auto& path : storageObjects()) backedUp = backedUp || path.find("/backups/") != std::string::npos;
    EXPECT_TRUE(backedUp);
    const auto partner = storeRows();
    EXPECT_FALSE(partner.first.empty());
    EXPECT_TRUE(partner.second.empty()) << "the partner shares no text notes";
    EXPECT_NE(partner.first, kOwnEvents);

    // A later run signs out of the companion account from its settings.
    run = roadtest::runRoad(folder_.path(), "2018-04-02T10:00",
                            "launch; wait 2; tap \"settings\"; tap \"Log Out\"; alert \"Log Out\"; wait 2; dump; quit");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto own = storeRows();
    EXPECT_EQ(own.first, kOwnEvents);
    EXPECT_EQ(own.second, kOwnNotes);
}

} // namespace
