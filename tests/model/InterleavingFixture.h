#pragma once
// Two threads writing the store at once: the main thread saving notes while a worker runs a unit
// of work. Each test orders the threads' statements with named moments that the other thread
// waits for, so that the interleaving is the same on every run.

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/DatabaseTesting.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "tests/model/StoreFixture.h"

namespace interleavingtest {

using database_testing::Step;
using storetest::StoreTest;

// Named moments of two threads. A thread that waits for one it never sees fails the test after
// a minute rather than hanging it.
class Moments {
public:
    void mark(const std::string& name) {
        {
            std::lock_guard lock(mutex_);
            marked_.insert(name);
        }
        changed_.notify_all();
    }
    // Waits until one of the names is marked.
    void awaitAny(const std::vector<std::string>& names) {
        std::unique_lock lock(mutex_);
        const bool seen = changed_.wait_for(lock, std::chrono::minutes(1), [&] {
            for (const auto& name : names)
                if (marked_.count(name)) return true;
            return false;
        });
        if (!seen) ADD_FAILURE() << "never reached: " << names.front();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> marked_;
};

constexpr DayKey kWorkerDay = 20180401;
constexpr DayKey kMainDay = 20180402;
constexpr DayKey kSecondMainDay = 20180403;
constexpr DayKey kRefusedDay = 20180409;

class InterleavingTest : public StoreTest {
protected:
    void SetUp() override {
        // No change delegates: the worker saves record objects, and nothing here is about them.
        MNDataStore::setChangeDelegateFactories({});
        openStore();
        // What the opening leaves for the loop is done before the threads here are watched.
        ASSERT_TRUE(waitForOutsideWork());
        db = store().currentDB();
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->executeUpdate("CREATE TRIGGER refuse_day BEFORE INSERT ON ptnotes2 WHEN NEW.yyyymmdd = " +
                                      std::to_string(kRefusedDay) + " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        mainThread = std::this_thread::get_id();
        // A thread that has to wait for the other's unit says so, and the other may go on.
        database_testing::setStepObserver(*db, [this](Step step, const std::string& sql) {
            if (step == Step::Waiting) moments.mark(onMain() ? "main waits" : "worker waits");
            if (extraObserver) extraObserver(step, sql);
        });
    }
    void TearDown() override {
        if (db) database_testing::setStepObserver(*db, nullptr);
    }

    bool onMain() const { return std::this_thread::get_id() == mainThread; }

    // A note of the day with a weight, so that it is not empty.
    static MNNote2 note(DayKey day) {
        MNNote2 note;
        note.setYyyymmdd(day);
        note.setWeight(120);
        return note;
    }
    // A save made on the worker: logged, without the delegate.
    static bool workerSave(DayKey day) { return note(day).saveAndLogForSync(true, false); }

    std::vector<std::string> storedDays() {
        return column(*db, "SELECT yyyymmdd FROM ptnotes2 ORDER BY yyyymmdd");
    }
    static std::vector<std::string> days(std::initializer_list<DayKey> keys) {
        std::vector<std::string> texts;
        for (DayKey key : keys) texts.push_back(std::to_string(key));
        return texts;
    }

    DatabaseHandle db;
    Moments moments;
    std::thread::id mainThread;
    database_testing::StepObserver extraObserver;
};

} // namespace interleavingtest
