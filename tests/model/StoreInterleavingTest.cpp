// Two threads writing the store at once: the main thread saving notes while a worker runs a unit
// of work. Each test orders the threads' statements with named moments that the other thread
// waits for, so that the interleaving is the same on every run.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "health/MNImportNoteBatch.h"
#include "model/DatabaseTesting.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "tests/model/StoreFixture.h"

namespace {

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

TEST_F(InterleavingTest, AWorkersFailingUnitKeepsTheNoteTheMainThreadSaved) {
    std::thread worker([this] {
        Database::Transaction unit(*db);
        EXPECT_TRUE(workerSave(kWorkerDay));
        moments.mark("unit open");
        moments.awaitAny({"main saved", "main waits"});
        unit.rollback();
    });
    moments.awaitAny({"unit open"});
    MNNote2 saved = note(kMainDay);
    EXPECT_TRUE(saved.save());
    moments.mark("main saved");
    worker.join();
    EXPECT_EQ(storedDays(), days({kMainDay}));
}

TEST_F(InterleavingTest, TheMainThreadsCommittedUnitOutlivesTheWorkersFailedOuterUnit) {
    std::thread worker([this] {
        Database::Transaction outer(*db);
        EXPECT_TRUE(workerSave(kWorkerDay));
        moments.mark("unit open");
        moments.awaitAny({"main committed", "main waits"});
        outer.rollback();
    });
    moments.awaitAny({"unit open"});
    {
        Database::Transaction unit(*db);
        MNNote2 first = note(kMainDay), second = note(kSecondMainDay);
        EXPECT_TRUE(first.save());
        EXPECT_TRUE(second.save());
        EXPECT_TRUE(unit.commit());
    }
    moments.mark("main committed");
    worker.join();
    EXPECT_EQ(storedDays(), days({kMainDay, kSecondMainDay}));
}

TEST_F(InterleavingTest, ARolledBackUnitKeepsNoneOfItsRowsWhenTheWorkersUnitCommitsMidway) {
    std::thread worker([this] {
        Database::Transaction unit(*db);
        EXPECT_TRUE(workerSave(kWorkerDay));
        moments.mark("unit open");
        moments.awaitAny({"main wrote one", "main waits"});
        EXPECT_TRUE(unit.commit());
        moments.mark("worker committed");
    });
    moments.awaitAny({"unit open"});
    {
        Database::Transaction unit(*db);
        MNNote2 first = note(kMainDay), refused = note(kRefusedDay);
        EXPECT_TRUE(first.save());
        moments.mark("main wrote one");
        moments.awaitAny({"worker committed"});
        EXPECT_FALSE(refused.save());
        unit.rollback();
    }
    worker.join();
    EXPECT_EQ(storedDays(), days({kWorkerDay}));
}

TEST_F(InterleavingTest, AFailedImportBatchKeepsTheNoteTheMainThreadSavedMeanwhile) {
    constexpr int kNotes = 3000;
    // The batch's last day is the refused one.
    const foundation::Date last = *DateFromDayKey(kRefusedDay);
    MNImportNoteBatch batch;
    for (int i = kNotes - 1; i >= 0; --i) {
        const foundation::Date date = DateByAddingDaysKeepingLocalTime(last, -i);
        batch.noteOn(date).setWeight(130);
        batch.changed(date);
    }
    int workerInserts = 0;
    extraObserver = [&](Step step, const std::string& sql) {
        if (onMain() || step != Step::Writing || !sql.starts_with("INSERT INTO ptnotes2")) return;
        if (++workerInserts != kNotes) return;
        moments.mark("batch at its last note");
        moments.awaitAny({"main saved", "main waits"});
    };
    bool committed = true;
    std::thread worker([&] { committed = batch.commit(); });
    moments.awaitAny({"batch at its last note"});
    MNNote2 saved = note(20180601);
    EXPECT_TRUE(saved.save());
    moments.mark("main saved");
    worker.join();
    EXPECT_EQ(workerInserts, kNotes);
    EXPECT_FALSE(committed);
    EXPECT_EQ(storedDays(), days({20180601}));
}

TEST_F(InterleavingTest, AWriteLearnsItsOwnRowAndCountWhateverTheOtherThreadWritesNext) {
    // Runs `write` on this thread while the worker saves a note right after its first statement.
    auto withWorkerSavingAfterFirstStatement = [&](DayKey workerDay, const std::function<void()>& write) {
        Moments turns;
        bool first = true;
        extraObserver = [&](Step step, const std::string&) {
            if (!onMain() || step != Step::Written || !first) return;
            first = false;
            turns.mark("main wrote");
            turns.awaitAny({"worker wrote"});
        };
        std::thread worker([&] {
            turns.awaitAny({"main wrote"});
            EXPECT_TRUE(workerSave(workerDay));
            turns.mark("worker wrote");
        });
        write();
        worker.join();
        extraObserver = nullptr;
    };

    MNNote2 saved = note(kMainDay);
    withWorkerSavingAfterFirstStatement(kWorkerDay, [&] { EXPECT_TRUE(saved.save()); });
    EXPECT_EQ(scalar(*db, "SELECT yyyymmdd FROM ptnotes2 WHERE pk=?", {saved.primaryKey()}), std::to_string(kMainDay))
        << "the new note's key is its own row's";

    withWorkerSavingAfterFirstStatement(kSecondMainDay, [&] {
        EXPECT_TRUE(db->executeUpdate("UPDATE ptnotes2 SET weight=1 WHERE pk=?", {-5}));
    });
    EXPECT_EQ(db->changes(), 0) << "the update changed no row";
}

} // namespace
