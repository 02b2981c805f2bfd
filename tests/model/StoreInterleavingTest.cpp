// The store's units of work while the main thread saves notes on its own.

#include <functional>
#include <string>
#include <thread>

#include "tests/model/InterleavingFixture.h"

namespace interleavingtest {
namespace {

TEST_F(InterleavingTest, AWorkersFailingUnitKeepsTheNoteTheMainThreadSaved) {
    // The test passes whether the main thread's save goes through while this unit is open or has
    // to wait for its end. The worker therefore continues at either moment, since a waiting save
    // would never reach "main saved" before the rollback.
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
        // This unit is the main thread's own, not one nested in the worker's open unit, so its
        // commit must hold although the worker then rolls back.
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
        // A single moment is enough here: the worker is let go by "main wrote one" or by "main
        // waits", so it commits in both cases.
        moments.awaitAny({"worker committed"});
        EXPECT_FALSE(refused.save());
        unit.rollback();
    }
    worker.join();
    EXPECT_EQ(storedDays(), days({kWorkerDay}));
}

TEST_F(InterleavingTest, AWriteLearnsItsOwnRowAndCountWhateverTheOtherThreadWritesNext) {
    // Runs `write` on this thread while the worker saves a note right after its first statement,
    // or waits to, when the write is a unit of work of its own.
    auto withWorkerSavingAfterFirstStatement = [&](DayKey workerDay, const std::function<void()>& write) {
        // Fresh moments for each call; with shared ones the marks of the first call would already
        // satisfy the waits of the second.
        Moments turns;
        bool first = true;
        extraObserver = [&](Step step, const std::string&) {
            if (!onMain() && step == Step::Waiting) turns.mark("worker waits");
            // The thread is checked before the flag, so only the main thread touches `first`, and
            // it needs no lock.
            if (!onMain() || step != Step::Written || !first) return;
            first = false;
            turns.mark("main wrote");
            turns.awaitAny({"worker wrote", "worker waits"});
        };
        std::thread worker([&] {
            turns.awaitAny({"main wrote"});
            EXPECT_TRUE(workerSave(workerDay));
            turns.mark("worker wrote");
        });
        write();
        worker.join();
        // The observer refers to locals of this call, so it is taken off before they go, and after
        // the join, when the worker can no longer reach it.
        extraObserver = nullptr;
    };

    MNNote2 saved = note(kMainDay);
    withWorkerSavingAfterFirstStatement(kWorkerDay, [&] { EXPECT_TRUE(saved.save()); });
    // The worker's insert may come between this insert and the reading of its key. A key taken
    // from the wrong insert would find kWorkerDay here.
    EXPECT_EQ(scalar(*db, "SELECT yyyymmdd FROM ptnotes2 WHERE pk=?", {saved.primaryKey()}), std::to_string(kMainDay))
        << "the new note's key is its own row's";

    withWorkerSavingAfterFirstStatement(kSecondMainDay, [&] {
        // No note has the key -5, so the count must be 0; the worker's insert in between would
        // show up as 1.
        EXPECT_TRUE(db->executeUpdate("UPDATE ptnotes2 SET weight=1 WHERE pk=?", {-5}));
    });
    EXPECT_EQ(db->changes(), 0) << "the update changed no row";
}

} // namespace
} // namespace interleavingtest
