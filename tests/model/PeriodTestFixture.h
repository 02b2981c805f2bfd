/*
 * Provides the common ground for the period tests: an opened store, a fixed today, helpers that
 * store events in one line, and converters that turn dates and records into day keys for
 * comparison. GoogleTest builds a new fixture object for each test, and the constructor, SetUp and
 * destructor together give each one a store of its own. Two helpers stand beside the fixture: a
 * delegate that logs the calls it gets, and a watchdog thread that ends the process when guarded
 * code runs too long.
 */
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNModelChangeDelegate.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/DayKeys.h"

namespace periodtest {

using foundation::Date;
using foundation::OptionalDate;

using testsupport::Key;
// The date that stands for that local day.
inline Date Day(int year, int month, int day) { return *DateFromDayKey(Key(year, month, day)); }
// A missing date becomes 0, which is no valid day key, so a comparison with an expected day fails
// with a readable value instead of dereferencing nothing.
inline DayKey KeyOfDate(const OptionalDate& date) { return date ? DayKeyFromDate(date) : 0; }

// An opened store on the fixture's own documents folder, with the registered defaults and the
// virtual clock at 2018-04-02 09:00 local.
class PeriodTest : public testsupport::AppTest {
protected:
    // The store is a shared instance, so it is dropped before SetUp opens it. The defaults are
    // registered first, so they are in place while the store opens.
    PeriodTest() {
        MNDataStore::resetForTesting();
        RegisterDefaultSettings();
    }
    // Runs before the destructor of AppTest, so the store is gone before the base class takes its
    // environment down.
    ~PeriodTest() override { MNDataStore::resetForTesting(); }

    void SetUp() override { openStore(); }

    void openStore() {
        // A failed ASSERT leaves this function alone, but GoogleTest then skips the test body, so
        // no test runs on a half-opened store. The account has to be chosen before its database
        // can be migrated.
        ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
        ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
        MNDataStore::defaultStore().updateData();
        runLoop();
    }

    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
    static Database& db() { return *Period::database(); }

    // Stores an event without validation.
    static Period add(int type, DayKey key) {
        Period p;
        p.setType(type);
        p.setYyyymmdd(key);
        // ASSERT can't be used in a function that returns a value, so a failed save is reported
        // with its key and the test goes on. The returned record carries its primary key and can
        // be changed and saved again.
        EXPECT_TRUE(p.save()) << key;
        return p;
    }
    static Period start(int y, int m, int d) { return add(Period::PeriodStart, Key(y, m, d)); }
    static Period end(int y, int m, int d) { return add(Period::PeriodEnd, Key(y, m, d)); }
    static Period pregnancy(int y, int m, int d) { return add(Period::Pregnancy, Key(y, m, d)); }
    static Period ovulation(int y, int m, int d) { return add(Period::Ovulation, Key(y, m, d)); }

    static MNOvulation ttcResult(DayKey cycle, DayKey master) {
        MNOvulation record;
        // The cycle is named by the day key of its start; the master value is the ovulation day
        // the predictions then use.
        record.setCycle(cycle);
        record.setOvMaster(master);
        EXPECT_TRUE(record.save());
        return record;
    }

    // Today becomes that local day (09:00).
    static void setToday(int y, int m, int d) { foundation::Clock::setWall(testsupport::LocalDate(y, m, d, 9, 0, 0)); }

    static void useTTC(bool mode, bool luteal) {
        defaults().setBool(TTCModeKey, mode);
        defaults().setBool(TTCPredictUsingLutealKey, luteal);
    }

    // Empties both tables and the settings the tests change, and puts today back.
    static void resetData() {
        ASSERT_TRUE(Period::removeAll());
        ASSERT_TRUE(MNOvulation::removeAll());
        // Loops over cases share one store and one set of settings. A test that changes a further
        // setting in such a loop must add its key here, or the value leaks into the next case.
        for (const char* key : {PeriodDaysKey, DefaultCycleKey, DefaultOvulationKey, DefaultMinCycleKey,
                                DefaultMaxCycleKey, HasNoneDefaultMaxCycleKey, AlwaysDefaultCycleKey,
                                PregnancyModeEnabledKey, TTCModeKey, TTCPredictUsingLutealKey})
            defaults().removeObjectForKey(key);
        setToday(2018, 4, 2);
    }

    // Keeps the order of the list, so a comparison of keys checks the sorting too.
    static std::vector<DayKey> keysOf(const std::vector<Period>& list) {
        std::vector<DayKey> keys;
        for (const Period& p : list) keys.push_back(p.yyyymmdd());
        return keys;
    }
    static std::vector<DayKey> keysOf(const std::vector<Date>& list) {
        std::vector<DayKey> keys;
        for (const Date& d : list) keys.push_back(DayKeyFromDate(d));
        return keys;
    }
};

// Logs the period calls a record class makes on its delegate.
class PeriodRecordingDelegate : public MNModelChangeDelegate {
public:
    // One list for all kinds of call, so a test also sees their order. The day is copied into the
    // text at the time of the call, and later changes to the record do not alter it.
    std::vector<std::string> calls;
    void willSave(const Period& p) override { calls.push_back("willSave:" + std::to_string(p.yyyymmdd())); }
    void didSave(const Period& p) override { calls.push_back("didSave:" + std::to_string(p.yyyymmdd())); }
    void willRemove(const Period& p) override { calls.push_back("willRemove:" + std::to_string(p.yyyymmdd())); }
    void didRemove(const Period& p) override { calls.push_back("didRemove:" + std::to_string(p.yyyymmdd())); }
    void willRemoveAll() override { calls.push_back("willRemoveAll"); }
    void didRemoveAll() override { calls.push_back("didRemoveAll"); }
};

// Ends the test process when the guarded code has not finished in time: a prediction that
// loops forever must fail the test, not hang it.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit, std::string what) : what_(std::move(what)) {
        // Started in the constructor body, when all members the thread uses have been initialised.
        thread_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            // The predicate covers a wake-up without cause as well as guarded code that finishes
            // before this thread begins to wait.
            if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                std::fprintf(stderr, "Watchdog: %s did not return in time\n", what_.c_str());
                // Exits without running destructors or exit handlers, because the stuck thread
                // can't be unwound; the non-zero status fails the run.
                std::_Exit(3);
            }
        });
    }
    ~Watchdog() {
        {
            // Setting the flag under the lock keeps it from slipping in between the thread's check
            // and its wait, where the notification would be lost.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        // The join must come before the members are destroyed, since the thread uses them;
        // destroying a thread that is still joinable would also end the process.
        thread_.join();
    }

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace periodtest
