// Many notes changed at once, with the store tied to the services as the program ties them: in
// every mode each listener is asked once for the lot, not once a note. Counted where the work
// leaves the program: the TTC module's runs, the settings file's writes, the partner copy's change
// count, the health store's requests.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/inotify.h>
#include <unistd.h>

#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "fertility/TtcModuleRunner.h"
#include "health/MNHealthKitIntegrationService.h"
#include "model/MNApplicationConfiguration.h"
#include "model/DBInfo.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "model/Symptom.h"
#include "model/TemperatureUnitRepair.h"
#include "online/MNAccountService.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/healthstore/HealthStore.h"
#include "tests/support/DayKeys.h"
#include "tests/support/PeriodEvents.h"
#include "tests/support/TestEnvironment.h"

namespace manynotes {
namespace {

using healthstore::HealthStore;
using nlohmann::json;

// The shipped module, its runs counted.
class CountingModule : public TtcModuleRunner {
public:
    CountingModule()
        : TtcModuleRunner(foundation::Folders::resources() / "ttc" / "ttc.html", foundation::Folders::resources() / "ttc") {}
    std::string run(const std::string& call) override {
        ++runs;
        return TtcModuleRunner::run(call);
    }
    std::atomic<int> runs{0};
};

// The settings file's writes: each is a temporary file of its own, written, flushed and closed,
// then renamed over it (renames over one name would be seen as one).
class SettingsWrites {
public:
    explicit SettingsWrites(const std::filesystem::path& file) : prefix_(file.filename().string() + ".tmp-") {
        watch_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        EXPECT_GE(watch_, 0);
        EXPECT_GE(inotify_add_watch(watch_, file.parent_path().c_str(), IN_CLOSE_WRITE), 0) << file;
    }
    ~SettingsWrites() {
        if (watch_ >= 0) close(watch_);
    }
    SettingsWrites(const SettingsWrites&) = delete;
    SettingsWrites& operator=(const SettingsWrites&) = delete;

    // Those seen so far.
    int count() {
        alignas(inotify_event) char buffer[8192];
        ssize_t got;
        while ((got = read(watch_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && std::string(event->name).starts_with(prefix_)) ++count_;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count_;
    }

private:
    std::string prefix_;
    int watch_ = -1;
    int count_ = 0;
};

struct Mode {
    const char* name;
    bool ttc, partner, health, signedIn;
};

constexpr Mode kModes[] = {
    {"TTC mode with every cycle's row stored", true, false, false, false},
    {"sharing with a partner", false, true, false, false},
    {"health integration on", false, false, true, false},
    {"signed in", false, false, false, true},
    {"all at once", true, true, true, true},
};

enum class RoadKind { DeleteOnWorker, DeleteAtOnce, ReplaceEntry, RepairTemperatures, OneNote };

struct Road {
    const char* name;
    RoadKind kind;
    // The changes the partner copy counts: the notes' once, and the entry's or setting's own.
    int partnerMarks;
    // The history's temperatures written as Fahrenheit values, for the repair to find.
    bool fahrenheit = false;
    // The settings file's writes the road makes of its own.
    int ownWrites = 0;
};

constexpr Road kRoads[] = {
    {"a catalogue entry deleted on a worker", RoadKind::DeleteOnWorker, 2},
    {"a catalogue entry deleted at once", RoadKind::DeleteAtOnce, 2},
    {"a catalogue entry replaced in every note", RoadKind::ReplaceEntry, 1},
    {"the temperatures' unit repaired", RoadKind::RepairTemperatures, 2, true, 1},
    {"one note saved alone", RoadKind::OneNote, 1},
};

// What the listeners were asked for during a road.
struct Asked {
    int ttcRuns = 0;
    int settingsWrites = 0;
    long partnerMarks = 0;
    int healthRequests = 0;
};

constexpr int kCycles = 4;
constexpr int kCycleDays = 28;
const DayKey kFirstStart = testsupport::Key(2023, 1, 2);

class ManyNotesNewsTest : public testsupport::AppTest {
protected:
    ManyNotesNewsTest() {
        MNDataStore::resetForTesting();
        MNTtcService::sharedService().resetForTesting();
        HealthStore::reset();
        RegisterDefaultSettings();
    }
    ~ManyNotesNewsTest() override {
        leaveModes();
        MNTtcService::sharedService().resetForTesting();
        HealthStore::reset();
        MNDataStore::resetForTesting();
    }

    void SetUp() override {
        ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
        ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
        MNDataStore::defaultStore().updateData();
        runLoop();
        ASSERT_FALSE(foundation::UserDefaults::standard().file().empty());
    }

    static MNHealthKitIntegrationService& health() { return MNHealthKitIntegrationService::sharedService(); }
    static MNDataShareService& share() { return MNDataShareService::sharedService(); }

    void enterMode(const Mode& mode) {
        if (mode.ttc) {
            module = std::make_shared<CountingModule>();
            MNTtcService::sharedService().setModuleRunner(module);
            MNTtcService::sharedService().setActiveUpdater(std::make_shared<MNTtcUpdater>(module));
            // Every cycle's row, as a start computes them.
            MNTtcService::sharedService().activeUpdater()->matchStartPeriodsWithOvulations();
            ASSERT_TRUE(settle(nullptr, kCycles));
        }
        if (mode.partner) MNApplicationConfiguration::setMode(MNApplicationModeSharing);
        if (mode.health) {
            HealthStore::shared().requestAuthorization(MNHealthKitIntegrationService::dataTypesToWrite(), {}, {});
            HealthStore::shared().waitUntilIdle();
            health().setEnabledIntegration(true);
        }
        if (mode.signedIn) MNAccountService::sharedService().setLastAccountStatus(MNAccountStatusActive);
        runLoop();
    }

    void leaveModes() {
        MNTtcService::sharedService().setActiveUpdater(nullptr);
        MNApplicationConfiguration::setMode(MNApplicationModeStandard);
        health().setEnabledIntegration(false);
        MNAccountService::sharedService().setLastAccountStatus(MNAccountStatusNotStarted);
        HealthStore::shared().setHoldsAnswers(false);
        runLoop();
    }

    // A fresh history: kCycles starts, a note every other day holding the entry and a rising
    // temperature, every fifth of them the entry alone.
    void writeHistory(const Road& road) {
        Database& db = *MNNote2::database();
        for (const char* table : {"ptnotes2", "periods", "ovulations"}) {
            ASSERT_TRUE(db.executeUpdate(std::string("DELETE FROM ") + table));
        }
        if (db.tableExists("ovulations_asked")) {
            ASSERT_TRUE(db.executeUpdate("DELETE FROM ovulations_asked"));
        }
        Period::clearCache();
        MNOvulation::clearCache();
        // Temperatures in Celsius, as the repair finds a store it has not repaired yet.
        ASSERT_TRUE(DBInfo::setBool(0, TempUnitKey).has_value());
        entry = customSymptom("Itch");
        other = customSymptom("Ache");
        const std::string held = std::to_string(entry.primaryKey()) + ":1";
        const auto first = DateFromDayKey(kFirstStart);
        ASSERT_TRUE(first);
        for (int c = 0; c < kCycles; ++c)
            testsupport::addPeriodEvent(Period::PeriodStart, DateByAddingDaysKeepingLocalTime(*first, c * kCycleDays));
        int n = 0;
        for (int d = 0; d < kCycles * kCycleDays; d += 2, ++n) {
            const DayKey day = DayKeyFromDate(DateByAddingDaysKeepingLocalTime(*first, d));
            const double celsius = d % kCycleDays < 15 ? 36.3 + (d % 3) * 0.05 : 36.75 + (d % 3) * 0.05;
            const double temp = n % 5 == 4 ? 0 : road.fahrenheit ? celsius * 1.8 + 32 : celsius;
            ASSERT_TRUE(db.executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, temp, symptoms, moods, pills, other_data) "
                                         "VALUES (?, ?, ?, '', '', '')",
                                         {day, temp, held}));
        }
        notes = n;
        runLoop();
    }

    static Symptom customSymptom(const char* name) {
        Symptom symptom;
        symptom.setName(name);
        symptom.setCustom(true);
        EXPECT_TRUE(symptom.save());
        Symptom::preload();
        return symptom;
    }

    void take(const Road& road) {
        switch (road.kind) {
        case RoadKind::DeleteOnWorker: {
            std::optional<bool> stored;
            MNNote2::removeFromCatalogueAndNotesInBackground(entry, [&](bool done) { stored = done; });
            ASSERT_TRUE(waitFor([&] { return stored.has_value(); }, 60));
            ASSERT_EQ(stored, true);
            break;
        }
        case RoadKind::DeleteAtOnce:
            ASSERT_TRUE(MNNote2::removeSymptomFromCatalogueAndNotes(entry));
            break;
        case RoadKind::ReplaceEntry:
            ASSERT_TRUE(MNNote2::replaceAllNotesWithSymptomID(entry.primaryKey(), other.primaryKey()));
            break;
        case RoadKind::RepairTemperatures:
            ASSERT_TRUE(repairTemperatureUnits());
            break;
        case RoadKind::OneNote: {
            std::optional<MNNote2> note = MNNote2::noteOnYYYYMMDD(testsupport::Key(2023, 1, 16));
            ASSERT_TRUE(note);
            note->setCm(4);
            ASSERT_TRUE(note->save());
            break;
        }
        }
    }

    // Runs the loop until every answer is in (and `rows` TTC rows are stored, when given), the
    // health store's requests released (and counted) one at a time.
    bool settle(int* healthRequests = nullptr, std::size_t rows = 0) {
        const bool done = waitFor(
            [&] {
                if (HealthStore::shared().heldAnswerCount() > 0) {
                    if (healthRequests) ++*healthRequests;
                    HealthStore::shared().releaseNextAnswer();
                    return false;
                }
                // The TTC computations asked are struck off once their answers are stored.
                return foundation::OutsideWork::count() == 0 && MNOvulation::askedCycles().empty() &&
                       MNOvulation::ovulationsCycleSet().size() >= rows;
            },
            110);
        runLoop();
        return done;
    }

    // The stored answers, without their keys.
    static json storedAnswers() {
        json rows = MNOvulation::allDataForTTCJS();
        for (json& row : rows)
            if (row.is_object()) row.erase("id");
        return rows;
    }

    Asked measure(const Road& road) {
        Asked asked;
        auto& defaults = foundation::UserDefaults::standard();
        EXPECT_TRUE(defaults.synchronize());
        const long marksBefore = share().uploadDataRequestCount();
        const int runsBefore = module ? module->runs.load() : 0;
        SettingsWrites writes(defaults.file());
        HealthStore::shared().setHoldsAnswers(true);
        take(road);
        EXPECT_TRUE(settle(&asked.healthRequests));
        HealthStore::shared().setHoldsAnswers(false);
        asked.ttcRuns = (module ? module->runs.load() : 0) - runsBefore;
        asked.settingsWrites = writes.count();
        asked.partnerMarks = share().uploadDataRequestCount() - marksBefore;
        return asked;
    }

    std::shared_ptr<CountingModule> module;
    Symptom entry, other;
    int notes = 0;
};

TEST_F(ManyNotesNewsTest, EachListenerIsAskedOnceForManyNotesInEveryMode) {
    for (const Mode& mode : kModes) {
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(mode.name) + ", " + road.name);
            leaveModes();
            module.reset();
            writeHistory(road);
            ASSERT_GE(notes, 50);
            enterMode(mode);
            const Asked asked = measure(road);

            EXPECT_EQ(asked.ttcRuns, mode.ttc ? 1 : 0);
            EXPECT_EQ(asked.partnerMarks, mode.partner ? road.partnerMarks : 0);
            // The road's own, the partner count's, and the TTC computation's asked list written
            // before it starts and struck off once its answer is stored.
            EXPECT_EQ(asked.settingsWrites, road.ownWrites + (mode.partner ? road.partnerMarks : 0) + (mode.ttc ? 2 : 0));
            if (!mode.health) {
                EXPECT_EQ(asked.healthRequests, 0);
            } else if (road.kind == RoadKind::OneNote) {
                EXPECT_GT(asked.healthRequests, 0);
            } else {
                // A look at the removed notes' samples, a deletion a kind of sign, one write.
                EXPECT_TRUE(asked.healthRequests > 0 && asked.healthRequests <= 9) << asked.healthRequests;
            }

            if (mode.ttc) {
                // What a start computing every cycle afresh stores.
                const json kept = storedAnswers();
                ASSERT_TRUE(MNOvulation::removeAll());
                MNTtcService::sharedService().activeUpdater()->matchStartPeriodsWithOvulations();
                ASSERT_TRUE(settle(nullptr, kCycles));
                EXPECT_EQ(kept, storedAnswers());
                EXPECT_EQ(kept.size(), static_cast<std::size_t>(kCycles));
            }
        }
    }
}

} // namespace
} // namespace manynotes
