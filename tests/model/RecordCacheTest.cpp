// The period lists and ovulation results kept in memory answer exactly what a fresh read of the
// table answers, after every kind of write and after the store hands over another handle.
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "model/MNDataCodec.h"
#include "model/UIFunctions.h"
#include "platform/foundation/MainThread.h"
#include "tests/model/PeriodTestFixture.h"
#include "tests/support/TestEnvironment.h"

namespace periodtest {
namespace {

using Row = std::tuple<std::int64_t, int, DayKey>;

// A snapshot of what Period and MNOvulation answer, in values of its own, so that a later write
// cannot alter one already taken. A further kept list needs a field here and a line in answers(),
// or these comparisons would not notice it going stale.
struct Answers {
    std::vector<Row> starts, ends, startsAndPregnancies, ovulations, pregnancies;
    bool ovulatedOn0415 = false;
    std::optional<DayKey> endOn0408;
    nlohmann::json results;
    std::optional<std::int64_t> masterOf0330;

    // Compares member by member and the lists in order, so the right rows in another order count
    // as a difference.
    bool operator==(const Answers&) const = default;
};

// gtest finds this function through the namespace of its argument and prints both sides of a
// failed comparison with it. A missing day or master prints as 0, though the comparison itself
// tells an empty optional from a stored 0.
void PrintTo(const Answers& a, std::ostream* os) {
    auto list = [os](const char* name, const std::vector<Row>& rows) {
        *os << name << ":";
        for (const auto& [pk, type, key] : rows) *os << " " << pk << "/" << type << "/" << key;
        *os << "\n";
    };
    list("starts", a.starts);
    list("ends", a.ends);
    list("startsAndPregnancies", a.startsAndPregnancies);
    list("ovulations", a.ovulations);
    list("pregnancies", a.pregnancies);
    *os << "ovulated on 04-15: " << a.ovulatedOn0415 << ", end on 04-08: " << a.endOn0408.value_or(0)
        << ", master of 03-30: " << a.masterOf0330.value_or(0) << "\nresults: " << a.results.dump();
}

// The primary key keeps two records of one type on one day apart, as after the second start on 30
// March.
std::vector<Row> rowsOf(const std::vector<Period>& list) {
    std::vector<Row> rows;
    for (const Period& p : list) rows.emplace_back(p.primaryKey(), p.type(), p.yyyymmdd());
    return rows;
}

// Asking also brings the answers into memory, which SetUp relies on. 15 April is a day the tests
// put ovulations on, and 30 March the cycle whose TTC result they change.
Answers answers() {
    Answers a;
    a.starts = rowsOf(Period::allPeriodStartDates());
    a.ends = rowsOf(Period::allPeriodEndDates());
    a.startsAndPregnancies = rowsOf(Period::allPeriodStartAndPregnancyEndDates());
    a.ovulations = rowsOf(Period::allOvulationDates());
    a.pregnancies = rowsOf(Period::allPregnancyEndDates());
    a.ovulatedOn0415 = Period::containsOvulationDate(Day(2018, 4, 15));
    if (auto end = Period::periodEndOnDate(Day(2018, 4, 8))) a.endOn0408 = end->yyyymmdd();
    a.results = MNOvulation::allDataForTTCJS();
    if (auto result = MNOvulation::ovulationWithCycle(Key(2018, 3, 30))) a.masterOf0330 = result->ovMaster();
    return a;
}

// What the same questions answer when everything is read from the table again.
Answers freshAnswers() {
    // Both caches are dropped before the first question, and asking fills them again. Whoever
    // wants to check the kept answers must take them before calling this.
    Period::clearCache();
    MNOvulation::clearCache();
    return answers();
}

class RecordCacheTest : public PeriodTest {
protected:
    // The tests look these records up by day and dereference the result unchecked, so a day
    // changed here has to change there too.
    void SetUp() override {
        PeriodTest::SetUp();
        start(2018, 3, 2);
        end(2018, 3, 6);
        start(2018, 3, 30);
        ovulation(2018, 3, 16);
        ttcResult(Key(2018, 3, 2), Key(2018, 3, 16));
        ttcResult(Key(2018, 3, 30), Key(2018, 4, 13));
        answers(); // everything in memory before the writes under test
    }
};

// The writes run in order on the same data and depend on each other: the start made on 27 April is
// moved to the 28th and later removed, and the end of 3 April becomes an ovulation. Insert or
// reorder steps with that in mind.
TEST_F(RecordCacheTest, WritesKeepTheListsInStepWithTheTable) {
    // The TTC value 0x100000000 + 5 would come back as 5 if either path cut it to 32 bits.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"new start", [] { start(2018, 4, 27); }},
        {"new end", [] { end(2018, 4, 3); }},
        {"new ovulation", [] { ovulation(2018, 4, 15); }},
        {"new pregnancy", [] { pregnancy(2018, 5, 1); }},
        {"second start on one day", [] { start(2018, 3, 30); }},
        {"start moved to another day",
         [] {
             Period p = *Period::periodStartOnDate(Day(2018, 4, 27));
             p.setYyyymmdd(Key(2018, 4, 28));
             ASSERT_TRUE(p.save());
         }},
        {"end turned into an ovulation",
         [] {
             // Type and day change in one save, so the row has to leave one list and enter
             // another.
             Period p = *Period::periodEndOnDate(Day(2018, 4, 3));
             p.setType(Period::Ovulation);
             p.setYyyymmdd(Key(2018, 4, 15));
             ASSERT_TRUE(p.save());
         }},
        {"ovulation removed", [] { ASSERT_TRUE(Period::ovulationOnDate(Day(2018, 3, 16))->remove()); }},
        {"pregnancy removed", [] { ASSERT_TRUE(Period::allPregnancyEndDates().front().remove()); }},
        {"save of a copy whose row is gone",
         [] {
             // Both copies stand for the same row. Once the first has removed it, the second still
             // saves with success, and the lists must agree with whatever the table then holds.
             Period first = *Period::periodStartOnDate(Day(2018, 4, 28));
             Period second = first;
             ASSERT_TRUE(first.remove());
             second.setYyyymmdd(Key(2018, 4, 29));
             EXPECT_TRUE(second.save());
         }},
        {"TTC result moved to another cycle",
         [] {
             // SetUp already stored a result for 30 March, so this one moves onto a taken cycle,
             // and the kept answer must pick the same result as a fresh read.
             MNOvulation r = *MNOvulation::ovulationWithCycle(Key(2018, 3, 2));
             r.setCycle(Key(2018, 3, 30));
             r.setOvMaster(Key(2018, 4, 12));
             ASSERT_TRUE(r.save());
         }},
        {"TTC result with fields past 32 bits", [] { ttcResult(Key(2018, 4, 27), 0x100000000LL + 5); }},
        {"TTC result removed", [] { ASSERT_TRUE(MNOvulation::ovulationWithCycle(Key(2018, 4, 27))->remove()); }},
        {"all TTC results removed", [] { ASSERT_TRUE(MNOvulation::removeAll()); }},
        {"all events removed", [] { ASSERT_TRUE(Period::removeAll()); }},
    };
    for (const auto& [what, write] : writes) {
        write();
        // Taken before freshAnswers() clears the caches. That call then leaves them filled for the
        // next write.
        const Answers kept = answers();
        EXPECT_EQ(kept, freshAnswers()) << what;
    }
}

TEST_F(RecordCacheTest, RolledBackWritesLeaveNoTrace) {
    const Answers before = answers();
    {
        Database::Transaction unit(db());
        start(2018, 4, 27);
        ASSERT_TRUE(Period::ovulationOnDate(Day(2018, 3, 16))->remove());
        ttcResult(Key(2018, 4, 27), Key(2018, 5, 11));
        MNOvulation r = *MNOvulation::ovulationWithCycle(Key(2018, 3, 30));
        r.setOvMaster(Key(2018, 4, 14));
        ASSERT_TRUE(r.save());
        // Inside the transaction the kept results already show the unsaved change, so the rollback
        // has something to undo in memory as well as in the table.
        EXPECT_EQ(MNOvulation::ovulationWithCycle(Key(2018, 3, 30))->ovMaster(), Key(2018, 4, 14));
        unit.rollback();
    }
    // Must come before the fresh read, which clears the caches and would hide a leftover of the
    // undone writes.
    EXPECT_EQ(answers(), before);
    EXPECT_EQ(answers(), freshAnswers());
}

TEST_F(RecordCacheTest, AnotherHandleIsReadAfresh) {
    // Rows written behind the store's back, then the store opens the file again.
    const auto path = MNDataStore::defaultStore().currentDBPath();
    {
        // A connection of its own, so Period and MNOvulation do not see these writes happen. The
        // block closes it before the store opens the file again.
        DatabaseHandle other = Database::open(path, Database::OpenMode::ReadWrite);
        ASSERT_TRUE(other);
        ASSERT_TRUE(other->executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (0, 20180427, 0)"));
        ASSERT_TRUE(other->executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (4, 20180415, 0)"));
        ASSERT_TRUE(other->executeUpdate("UPDATE ovulations SET ov_master=20180412 WHERE cycle=20180330"));
    }
    ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
    // Memory still held 30 March as the last start and 13 April as that cycle's master, so the new
    // values can only come from the reopened file.
    EXPECT_EQ(Period::lastPeriod()->yyyymmdd(), Key(2018, 4, 27));
    EXPECT_TRUE(Period::containsOvulationDate(Day(2018, 4, 15)));
    EXPECT_EQ(MNOvulation::ovulationWithCycle(Key(2018, 3, 30))->ovMaster(), Key(2018, 4, 12));
    EXPECT_EQ(answers(), freshAnswers());

    // And a closed store answers nothing rather than what it held.
    MNDataStore::resetForTesting();
    EXPECT_FALSE(Period::lastPeriod().has_value());
    EXPECT_FALSE(MNOvulation::ovulationWithCycle(Key(2018, 3, 30)).has_value());
}

// The kept lists are the main loop's: a call from another thread aborts, naming the call.
using RecordCacheDeathTest = RecordCacheTest;

TEST_F(RecordCacheDeathTest, ACallOffTheMainThreadAbortsNamingTheCall) {
    if (!foundation::kMainThreadChecks) GTEST_SKIP() << "built without the main-thread checks";
    const testsupport::ThreadsafeDeathTests threadsafe;
    // Each name must match the start of the abort message. It is the call that does the check,
    // which may lie deeper than the one made: save() is reported as saveAndLogForSync.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Period::allPeriodStartDates", [] { (void)Period::allPeriodStartDates(); }},
        {"Period::nextPeriodDate", [] { (void)Period::nextPeriodDate(); }},
        {"Period::saveAndLogForSync",
         [] {
             Period start;
             start.setType(Period::PeriodStart);
             start.setYyyymmdd(Key(2018, 4, 27));
             EXPECT_TRUE(start.save());
         }},
        {"MNOvulation::ovulationWithCycle", [] { (void)MNOvulation::ovulationWithCycle(Key(2018, 3, 30)); }},
        {"ApplicationFrameSize", [] { (void)ApplicationFrameSize(); }},
        {"MNDataStore::updateData", [] { MNDataStore::defaultStore().updateData(); }},
        // Checked before it reads the catalogues, not by the first kept list it reaches.
        {"MNDataCodec::liveValues", [] { (void)MNDataCodec::liveValues(); }},
    };
    // EXPECT_DEATH runs its statement in a child process, so the abort leaves this process and its
    // data as they were.
    for (const auto& [name, call] : cases)
        EXPECT_DEATH(std::thread(call).join(), std::string(name) + ": called off the main thread") << name;
    // On the main thread the same calls go through.
    for (const auto& [name, call] : cases) call();
    // The start that the save case has just written from the main thread; before that the last one
    // was 30 March.
    EXPECT_EQ(Period::lastPeriod()->yyyymmdd(), Key(2018, 4, 27));
}

} // namespace
} // namespace periodtest
