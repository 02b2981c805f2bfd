#pragma once
// An opened store with the real change delegates, and the TTC service reset around each test.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "fertility/TtcModuleRunner.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Mutex.h"
#include "tests/support/PeriodEvents.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/DayKeys.h"

namespace ttctest {

using nlohmann::json;

using testsupport::Key;

// The module stood in for where the updater runs it: each call is recorded and answered from
// rules, on the worker (and, for a move, on the main thread) as the module runs.
class FakeTtcModule : public TtcModuleRunner {
public:
    FakeTtcModule() : TtcModuleRunner({}, {}) {}

    // The calls run, in order; read and cleared once the work is waited for.
    std::vector<std::string> evaluations;
    // The first rule whose prefix begins the call answers it; no rule answers "".
    void answer(const std::string& callPrefix, std::string reply);
    // Answers every call instead of the rules when set.
    std::function<std::string(const std::string& call)> evaluator;
    // Turns taken to get ready, and how many of them were at once.
    int readies = 0, readiesNow = 0;

    void whenReady(std::function<void()> ready) override;
    void readyNow() override;
    std::string run(const std::string& call) override;

private:
    foundation::Mutex mutex_;
    std::vector<std::pair<std::string, std::string>> rules_;
};

class TtcStoreTest : public testsupport::AppTest {
protected:
    TtcStoreTest() {
        MNDataStore::resetForTesting();
        MNTtcService::sharedService().resetForTesting();
        RegisterDefaultSettings();
    }
    ~TtcStoreTest() override {
        MNTtcService::sharedService().resetForTesting();
        MNDataStore::resetForTesting();
    }

    void SetUp() override { openStore(); }

    void openStore() {
        ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
        ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
        MNDataStore::defaultStore().updateData();
        runLoop();
    }

    static Period addPeriod(int type, DayKey key) { return testsupport::addPeriodEvent(type, key); }
    static Period start(DayKey key) { return addPeriod(Period::PeriodStart, key); }

    // A note with a temperature (degrees Celsius); 0 leaves the note without one.
    static MNNote2 note(DayKey key, float celsius = 36.5f) {
        MNNote2 n = MNNote2::noteOnYYYYMMDD(key).value_or(MNNote2());
        n.setYyyymmdd(key);
        n.setTemperature(celsius);
        if (celsius == 0) n.setCm(1);
        EXPECT_TRUE(n.save()) << key;
        return n;
    }

    static MNOvulation storedRow(DayKey cycle, DayKey master) {
        MNOvulation row;
        row.setCycle(cycle);
        row.setOvMaster(master);
        EXPECT_TRUE(row.save());
        return row;
    }

    static std::set<std::int64_t> storedCycles() { return MNOvulation::ovulationsCycleSet(); }

    // An updater on a module stand-in, made the active one.
    std::shared_ptr<FakeTtcModule> useFakeModule() {
        auto module = std::make_shared<FakeTtcModule>();
        MNTtcService::sharedService().setModuleRunner(module);
        MNTtcService::sharedService().setActiveUpdater(std::make_shared<MNTtcUpdater>(module));
        return module;
    }

    // Counts MNOvulationsChangedNotification while the test runs.
    int ovulationsChanged() const { return *changes_; }

    std::shared_ptr<int> changes_ = std::make_shared<int>(0);
    foundation::ObserverToken changesToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNOvulationsChangedNotification, [counter = changes_](const foundation::Notification&) { ++*counter; });
};

// The three arguments of a module call "TTCModule.name(a, b, c)" read back by a script engine
// that stands in for the module, so that the text is checked as the page will read it.
json callArguments(const std::string& call);

} // namespace ttctest
