#pragma once
// An opened store with the real change delegates installed and recording stand-ins in place of
// the services they call: every call and every delivered model notification lands, in order,
// in one log.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "health/MNHealthKitIntegrationService.h"
#include "health/MNWatchAppConnection.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/DayKeys.h"

namespace delegatetest {

using Log = std::vector<std::string>;

using testsupport::Key;

// Does not own the log, which must outlive it. The entry names no record, so only the number and
// place of the marks can be checked.
struct RecordingDataShare : MNDataShareService {
    explicit RecordingDataShare(Log* log) : log(log) {}
    void dataHasChanged() override { log->push_back("share"); }
    Log* log;
};

struct RecordingUpdater : MNTtcUpdater {
    explicit RecordingUpdater(Log* log) : log(log) {}
    // The type is logged as a number: the tests expect 0 for a start, 1 for an end, 3 for a
    // pregnancy and 4 for an ovulation. A start on 30 March 2018 gives "ttc period 0 20180330".
    void updateOvulationsForPeriod(const Period& p) override {
        log->push_back("ttc period " + std::to_string(p.type()) + " " + std::to_string(p.yyyymmdd()));
    }
    void updateOvulationsForNote(const MNNote2& note) override {
        log->push_back("ttc note " + std::to_string(note.yyyymmdd()));
    }
    // One entry per call, however many cycles it carries, so a test can tell one call for two
    // cycles from two calls.
    void updateOvulationsForNotes(const std::vector<std::int64_t>& cycles) override {
        std::string entry = "ttc notes";
        for (std::int64_t cycle : cycles) entry += " " + std::to_string(cycle);
        log->push_back(entry);
    }
    void updateOvulationsForAllPeriods() override { log->push_back("ttc all"); }
    Log* log;
};

struct RecordingHealth : MNHealthKitIntegrationService {
    explicit RecordingHealth(Log* log) : log(log) {}
    void shareMenstruation(const Period& p) override {
        log->push_back("health period " + std::to_string(p.type()) + " " + std::to_string(p.yyyymmdd()));
    }
    void shareNote(const MNNote2& note) override { log->push_back("health note " + std::to_string(note.yyyymmdd())); }
    // Only collects the day and logs nothing; the entry is made when the whole batch reaches
    // shareNotes.
    void addNoteToExport(NotesExport& batch, const MNNote2& note) const override { batch.days.push_back(note.yyyymmdd()); }
    void shareNotes(NotesExport batch) override {
        std::string entry = "health notes";
        for (std::int64_t day : batch.days) entry += " " + std::to_string(day);
        log->push_back(entry);
    }
    Log* log;
};

struct RecordingWatch : MNWatchAppConnection {
    explicit RecordingWatch(Log* log) : log(log) {}
    void sendCountdownUpdate() override { log->push_back("watch"); }
    Log* log;
};

class ChangeDelegateTest : public testsupport::AppTest {
protected:
    // Clears what an earlier test may have left in the shared store before SetUp opens it.
    ChangeDelegateTest() {
        MNDataStore::resetForTesting();
        RegisterDefaultSettings();
    }

    // The services outlive the fixture, so anything left installed would write through a pointer
    // to a dead log.
    ~ChangeDelegateTest() override {
        MNDataShareService::setSharedServiceForTesting(nullptr);
        MNHealthKitIntegrationService::setSharedServiceForTesting(nullptr);
        MNWatchAppConnection::setSharedConnectionForTesting(nullptr);
        MNTtcService::sharedService().setActiveUpdater(nullptr);
        MNDataStore::resetForTesting();
    }

    void SetUp() override {
        ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
        // A migration leaves the record classes without delegates, so a test that migrates again
        // hears nothing from the changes that follow.
        ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
        MNDataStore::defaultStore().updateData();
        runLoop();
        // Predictions from the default cycle only (the working copy alone, so no delegate hears
        // of it), so that a test decides exactly which changes move the next period.
        defaults().setBool(AlwaysDefaultCycleKey, true);
        MNDataShareService::setSharedServiceForTesting(std::make_shared<RecordingDataShare>(&log));
        MNHealthKitIntegrationService::setSharedServiceForTesting(std::make_shared<RecordingHealth>(&log));
        MNWatchAppConnection::setSharedConnectionForTesting(std::make_shared<RecordingWatch>(&log));
        setTTCMode(true);
        // These are the notifications that can show up in the log; to test another one, add its
        // name here.
        for (const char* name :
             {MNCycleChangedNotification, MNCurrentCycleChangedNotification, MNNextCycleChangedNotification,
              MNManualOvulationChangedNotification, MNDefaultCycleSettingChangedNotification,
              MNDefaultOvulationSettingChangedNotification, MNTTCMethodStateChangedNotification}) {
            tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                name, [this](const foundation::Notification& n) {
                    EXPECT_TRUE(foundation::RunLoop::main().isMainThread());
                    // The observers see who posted: the delegate installed on the record class.
                    EXPECT_TRUE(n.object.has_value()) << n.name;
                    std::string entry = "post " + n.name;
                    // A notification without data is logged as its name alone. One with data has
                    // the JSON after a space, as in the ending {"id":"opk","on":true}.
                    if (!n.userInfo.json().is_null()) entry += " " + n.userInfo.json().dump();
                    log.push_back(entry);
                }));
        }
    }

    // An updater exists exactly while TTC mode is on.
    void setTTCMode(bool on) {
        MNTtcService::sharedService().setActiveUpdater(on ? std::make_shared<RecordingUpdater>(&log) : nullptr);
    }

    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

    // Stores an event without validation, and forgets what its save logged.
    Period stored(int type, DayKey key) {
        Period p;
        p.setType(type);
        p.setYyyymmdd(key);
        EXPECT_TRUE(p.save()) << key;
        // The loop runs before the log is cleared, or the notifications of this save would land in
        // the next expectation. The saved record is returned, so a test can go on to edit or
        // remove it.
        runLoop();
        log.clear();
        return p;
    }

    // The log after the main loop has run.
    Log afterLoop() {
        // Returns a copy and does not clear the log, so a second call also holds the earlier
        // entries.
        runLoop();
        return log;
    }

    // Declared before the tokens and so destroyed after them, since their observers write to it.
    Log log;
    std::vector<foundation::ObserverToken> tokens;
};

} // namespace delegatetest
