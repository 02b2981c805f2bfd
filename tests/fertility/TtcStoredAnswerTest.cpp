// What the TTC service works out, on the program's own road (the shipped module, the hidden
// page, the real store and change delegates): a moved crosshair is stored before the move
// returns, and a computation asked for survives an abrupt end of the program.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "model/SettingKeys.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/HiddenWebView.h"
#include "tests/fertility/TtcFixture.h"

namespace ttctest {
namespace {

class TtcStoredAnswerTest : public TtcStoreTest {
protected:
    void SetUp() override {
        TtcStoreTest::SetUp();
        hidden = std::make_shared<web::HiddenWebView>();
        service.setTtcjsWebView(hidden);
        start(first);
        start(Key(2024, 1, 29));
        // Days 1 to 12 of the first cycle alternate 36.4 and 36.3: no shift yet.
        for (int day = 1; day <= 12; ++day) note(Key(2024, 1, day), day % 2 ? 36.4f : 36.3f);
        service.start();
        runLoop();
        ASSERT_TRUE(service.enableTTC());
        ASSERT_TRUE(waitForOutsideWork());
        auto row = MNOvulation::ovulationWithCycle(first);
        ASSERT_TRUE(row);
        ASSERT_EQ(row->ovTemp(), 0);
    }
    void TearDown() override { ASSERT_TRUE(MNOvulation::database()->executeUpdate("DROP TRIGGER IF EXISTS refuse")); }

    // The program ends without its orderly stop (killed, a power cut): the updater just goes.
    void endAbruptly() {
        service.setActiveUpdater(nullptr);
        service.stop();
    }
    void startAgain() {
        service.start();
        ASSERT_TRUE(waitForOutsideWork());
    }

    MNTtcService& service = MNTtcService::sharedService();
    std::shared_ptr<web::HiddenWebView> hidden;
    const DayKey first = Key(2024, 1, 1);
};

TEST_F(TtcStoredAnswerTest, AMovedCrosshairIsStoredBeforeTheMoveReturnsAndASecondSaveKeepsIt) {
    auto updater = service.activeUpdater();
    const int before = ovulationsChanged();
    updater->moveOvulationTo(Key(2024, 1, 14), 36.5f, first);
    auto row = MNOvulation::ovulationWithCycle(first);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ovTempManual(), Key(2024, 1, 14)) << "stored when the move returned";
    EXPECT_EQ(row->ovMaster(), Key(2024, 1, 14));
    EXPECT_EQ(ovulationsChanged(), before + 1) << "and told";

    // The editor opens again on the stored row; only the coverline changes.
    updater->moveOvulationTo(row->ovTempManual(), 36.6f, first);
    ASSERT_TRUE(waitForOutsideWork());
    row = MNOvulation::ovulationWithCycle(first);
    EXPECT_EQ(row->ovTempManual(), Key(2024, 1, 14)) << "the first move kept";
    EXPECT_NEAR(row->ovTempManualCoverline(), 36.6f, 1e-4);
}

// The higher readings of days 13 to 15 give the first cycle its shift on day 12, once computed.
TEST_F(TtcStoredAnswerTest, AComputationAskedForIsNotLostAtAnAbruptEnd) {
    const struct {
        const char* name;
        // Run between the ask and the abrupt end.
        std::function<void()> meanwhile;
    } cases[] = {
        {"ended before the computation's turn", [] {}},
        {"ended after a start whose computation the store refused",
         [this] {
             endAbruptly();
             ASSERT_TRUE(MNOvulation::database()->executeUpdate(
                 "CREATE TRIGGER refuse BEFORE UPDATE ON ovulations BEGIN SELECT RAISE(ABORT, 'full'); END"));
             startAgain();
             ASSERT_EQ(MNOvulation::ovulationWithCycle(first)->ovTemp(), 0);
             ASSERT_TRUE(MNOvulation::database()->executeUpdate("DROP TRIGGER refuse"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int day = 13; day <= 15; ++day) ASSERT_TRUE(MNNote2::noteOnYYYYMMDD(Key(2024, 1, day)).value_or(MNNote2()).remove());
        ASSERT_TRUE(waitForOutsideWork());
        ASSERT_EQ(MNOvulation::ovulationWithCycle(first)->ovTemp(), 0);

        note(Key(2024, 1, 13), 36.7f);
        note(Key(2024, 1, 14), 36.8f);
        note(Key(2024, 1, 15), 36.7f);
        c.meanwhile();
        endAbruptly();
        foundation::UserDefaults::standard().setBool(TTCModeKey, true);

        startAgain();
        auto row = MNOvulation::ovulationWithCycle(first);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->ovTemp(), Key(2024, 1, 12)) << "computed at the next start";
        EXPECT_EQ(row->ovMaster(), Key(2024, 1, 12));
        EXPECT_FALSE(foundation::UserDefaults::standard().hasStoredValue("TTCOvulationsToComputeKey"))
            << "struck off once stored";
    }
}

// The computation a change asks for is kept in the store in the change's own unit of work: the
// program ended before its settings could be written (killed while writing them, a full disk)
// loses none, and it is struck off once its answer is stored.
TEST_F(TtcStoredAnswerTest, TheComputationAskedForCommitsWithTheEntryThatAsksIt) {
    for (int day = 13; day <= 15; ++day) ASSERT_TRUE(MNNote2::noteOnYYYYMMDD(Key(2024, 1, day)).value_or(MNNote2()).remove());
    ASSERT_TRUE(waitForOutsideWork());
    ASSERT_EQ(MNOvulation::ovulationWithCycle(first)->ovTemp(), 0);
    auto& defaults = foundation::UserDefaults::standard();
    ASSERT_TRUE(defaults.synchronize());
    const std::filesystem::path file = defaults.file();
    const auto written = foundation::readFile(file);
    ASSERT_TRUE(written);
    // From here the settings cannot be written: a folder stands where their file was.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "kept");

    note(Key(2024, 1, 13), 36.7f);
    note(Key(2024, 1, 14), 36.8f);
    note(Key(2024, 1, 15), 36.7f);
    EXPECT_EQ(MNOvulation::askedCycles(), std::set<std::int64_t>{first}) << "kept with the notes";
    endAbruptly();
    // The next start reads the settings as the file held them.
    std::filesystem::remove_all(file);
    ASSERT_TRUE(foundation::writeFileAtomically(file, *written));
    defaults.setFile(file);
    defaults.setBool(TTCModeKey, true);

    startAgain();
    auto row = MNOvulation::ovulationWithCycle(first);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ovTemp(), Key(2024, 1, 12)) << "computed at the next start";
    EXPECT_TRUE(MNOvulation::askedCycles().empty()) << "struck off once stored";
}

// A start added, and one removed, keep the cycles they ask to compute with them as notes do.
TEST_F(TtcStoredAnswerTest, AStartAddedOrRemovedKeepsTheCyclesItAsksForWithIt) {
    ASSERT_TRUE(waitForOutsideWork());
    ASSERT_TRUE(MNOvulation::askedCycles().empty());
    Period added = start(Key(2024, 1, 20));
    EXPECT_EQ(MNOvulation::askedCycles(), (std::set<std::int64_t>{first, Key(2024, 1, 20)})) << "the shortened cycle and the new one";
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_TRUE(MNOvulation::askedCycles().empty()) << "struck off once stored";
    ASSERT_TRUE(added.remove());
    EXPECT_EQ(MNOvulation::askedCycles(), std::set<std::int64_t>{first}) << "the cycle that grew back";
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_TRUE(MNOvulation::askedCycles().empty());
}

} // namespace
} // namespace ttctest
