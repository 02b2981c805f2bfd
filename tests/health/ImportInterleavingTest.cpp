// A health import's batch of notes, failing on a worker while the main thread saves a note.

#include <thread>

#include "health/MNImportNoteBatch.h"
#include "tests/model/InterleavingFixture.h"

namespace interleavingtest {
namespace {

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

} // namespace
} // namespace interleavingtest
