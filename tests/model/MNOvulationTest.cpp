/*
 * Checks ovulation records as dictionaries, as rows of the ovulations table, and as the source of
 * the luteal length and cycle day. Rows get there through save() or the fixture's ttcResult and
 * are read back with static calls on MNOvulation, so each step of a test builds on the rows stored
 * before it. Reading in pieces keeps its position in a variable of the caller, which must be
 * passed on unchanged from one call to the next. Days are numbers of the form yyyymmdd, and 0
 * stands for no day.
 */
#include <chrono>
#include <optional>
#include <vector>

#include "tests/model/PeriodTestFixture.h"

namespace periodtest {
namespace {

class MNOvulationTest : public PeriodTest {};

TEST_F(MNOvulationTest, DictionaryFormsInAndOut) {
    // Mixes the kinds of value a field can arrive as: numbers, a null, a day as text, a day as a
    // floating-point number, a list, and a key the record does not know.
    MNOvulation record(nlohmann::json{{"cycle", 20180330}, {"ov_master", 20180415}, {"ov_temp_coverline", 36.4},
                                      {"id", 7}, {"ov_opk", nullptr}, {"ov_fm", "20180414"}, {"ov_watch", 20180413.0},
                                      {"ov_temp_manual_coverline", "36.55"}, {"unknown", 3}, {"ov_temp", {1, 2}}});
    // The id 7 in the dictionary is not taken over. The key stays at -1, the mark of a record not
    // yet stored, so save() inserts a row and does not update row 7.
    EXPECT_EQ(record.primaryKey(), -1);
    EXPECT_EQ(record.cycle(), 20180330);
    EXPECT_EQ(record.ovMaster(), 20180415);
    EXPECT_FLOAT_EQ(record.ovTempCoverline(), 36.4f);
    EXPECT_EQ(record.ovOpk(), 0); // null leaves the field alone
    EXPECT_EQ(record.ovFm(), 20180414);
    EXPECT_EQ(record.ovWatch(), 20180413);
    EXPECT_EQ(record.ovTemp(), 0); // a list is no number
    EXPECT_FLOAT_EQ(record.ovTempManualCoverline(), 36.55f);

    // Saving comes first because the row's "id" is the primary key, which the record gets only
    // here.
    ASSERT_TRUE(record.save());
    nlohmann::json row = record.dataToTTCJS();
    EXPECT_EQ(row["id"], record.primaryKey());
    EXPECT_EQ(row["ov_master"], 20180415);
    // A field that was never set is written as 0 and not left out.
    EXPECT_EQ(row["ov_ferning"], 0);
    EXPECT_EQ(row["ov_temp_coverline"].get<double>(), 36.4); // not 36.400001525...
    EXPECT_EQ(row.size(), 13u);
    EXPECT_EQ(record.description(),
              "MNOvulation {cycle: 20180330, ovMaster: 20180415, ovTemp: 0, ovOpk: 0, ovFm: 20180414, ovFern: 0, "
              "ovWatch: 20180413, ovManual: 0}");
}

// Follows one record through insert, update, load and removal, with the primary key telling
// whether it is stored.
TEST_F(MNOvulationTest, SaveInsertsThenUpdatesAndRemoveAllEmptiesTheTable) {
    EXPECT_FALSE(MNOvulation::ovulationWithCycle(20180330).has_value());
    MNOvulation record;
    record.setCycle(20180330);
    record.setOvMaster(20180414);
    record.setOvTempCoverline(36.45f);
    ASSERT_TRUE(record.save());
    const std::int64_t pk = record.primaryKey();
    EXPECT_NE(pk, -1);
    record.setOvMaster(20180415);
    ASSERT_TRUE(record.save());
    // An unchanged key shows that the second save updated the row; another insert would have
    // brought a new key.
    EXPECT_EQ(record.primaryKey(), pk);
    MNOvulation loaded = *MNOvulation::ovulationWithCycle(20180330);
    EXPECT_EQ(loaded.primaryKey(), pk);
    EXPECT_EQ(loaded.ovMaster(), 20180415);
    EXPECT_FLOAT_EQ(loaded.ovTempCoverline(), 36.45f);

    // This cycle is stored second but is the earlier one, so finding it at rows[0] below shows
    // that rows come in order of cycle and not of insertion.
    ttcResult(20180228, 20180314);
    EXPECT_EQ(MNOvulation::ovulationsCycleSet(), (std::set<std::int64_t>{20180228, 20180330}));
    nlohmann::json rows = MNOvulation::allDataForTTCJS();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["cycle"], 20180228);

    ASSERT_TRUE(loaded.remove());
    // Removal puts the key back to -1, so the object counts as unstored again.
    EXPECT_EQ(loaded.primaryKey(), -1);
    EXPECT_EQ(MNOvulation::ovulationsCycleSet(), (std::set<std::int64_t>{20180228}));
    EXPECT_TRUE(MNOvulation::removeAll());
    EXPECT_TRUE(MNOvulation::ovulationsCycleSet().empty());
}

// The rows of decades are read over several turns of the main loop: a piece ends after the
// cycle during which its time ran out, and the pieces together are what one read gives.
TEST_F(MNOvulationTest, RowsReadInPiecesComeWholeOnceEachAsStoredWhenRead) {
    using Clock = std::chrono::steady_clock;
    for (DayKey cycle : {20180101, 20180129, 20180226, 20180326}) ttcResult(cycle, cycle + 14);
    ttcResult(20180129, 20180213); // a second row of one cycle comes with its first
    const nlohmann::json whole = MNOvulation::allDataForTTCJS();
    ASSERT_EQ(whole.size(), 5u);

    struct Case {
        const char* name;
        Clock::duration time; // each piece's
        std::vector<std::size_t> pieces;
    };
    // With zero time the deadline has passed once the first cycle is read, so each piece is one
    // cycle: 1, 2, 1 and 1 rows, the 2 being both rows of 20180129. The last piece already reports
    // that it is done, or a fifth count of 0 would follow.
    for (const Case& c : std::vector<Case>{{"time up at once: a cycle a piece", Clock::duration::zero(), {1, 2, 1, 1}},
                                           {"time enough: one piece", std::chrono::hours(1), {5}}}) {
        nlohmann::json rows = nlohmann::json::array();
        std::optional<std::int64_t> after;
        std::vector<std::size_t> pieces;
        bool done = false;
        // The limit of 10 pieces ends the loop should the reading never report that it is done.
        while (!done && pieces.size() < 10) {
            const std::size_t before = rows.size();
            done = MNOvulation::appendDataForTTCJS(rows, after, Clock::now() + c.time);
            pieces.push_back(rows.size() - before);
        }
        EXPECT_EQ(pieces, c.pieces) << c.name;
        EXPECT_EQ(rows, whole) << c.name;
    }

    // Rows stored between pieces: a later cycle's is read, an earlier cycle's is not read twice.
    nlohmann::json rows = nlohmann::json::array();
    // Empty means from the start; each call then moves it to the last cycle it has read.
    std::optional<std::int64_t> after;
    ASSERT_FALSE(MNOvulation::appendDataForTTCJS(rows, after, Clock::now()));
    ASSERT_FALSE(MNOvulation::appendDataForTTCJS(rows, after, Clock::now()));
    EXPECT_EQ(after, 20180129);
    ttcResult(20180201, 20180215);
    ttcResult(20180423, 20180507);
    // This cycle was read in the first piece, so changing it now must neither add a row nor alter
    // the one already in `rows`.
    MNOvulation earlier = *MNOvulation::ovulationWithCycle(20180101);
    earlier.setOvMaster(20180116);
    ASSERT_TRUE(earlier.save());
    EXPECT_TRUE(MNOvulation::appendDataForTTCJS(rows, after, Clock::now() + std::chrono::hours(1)));
    std::vector<std::int64_t> cycles;
    for (const nlohmann::json& row : rows) cycles.push_back(row["cycle"]);
    EXPECT_EQ(cycles, (std::vector<std::int64_t>{20180101, 20180129, 20180129, 20180201, 20180226, 20180326, 20180423}));
    EXPECT_EQ(rows[0]["ov_master"], 20180115) << "read before it changed";
}

// Without its table the class reports failure through its results: save() gives false, and the
// readers give nothing.
TEST_F(MNOvulationTest, FailedWriteKeepsTheRecordUnstored) {
    ASSERT_TRUE(db().executeUpdate("DROP TABLE ovulations"));
    MNOvulation record;
    record.setCycle(20180330);
    EXPECT_FALSE(record.save());
    EXPECT_EQ(record.primaryKey(), -1);
    EXPECT_FALSE(MNOvulation::ovulationWithCycle(20180330).has_value());
    EXPECT_TRUE(MNOvulation::allDataForTTCJS().empty());
}

TEST_F(MNOvulationTest, LutealLengthAndCycleDayOfTheMasterOvulation) {
    EXPECT_EQ(MNOvulation::ovulationDays(), 0);
    EXPECT_EQ(MNOvulation::ovulationCDForCurrentCycle(), 0);
    start(2018, 3, 30);
    EXPECT_EQ(MNOvulation::ovulationDays(), 0); // one start
    ttcResult(20180330, 20180415);
    // Day 1 is the start itself: 30 March is day 1, 31 March day 2, and 15 April day 17.
    EXPECT_EQ(MNOvulation::ovulationCDForCurrentCycle(), 17);
    start(2018, 4, 29);
    // A second start closes the cycle, and from the ovulation on 15 April to the start on 29 April
    // is 14 days.
    EXPECT_EQ(MNOvulation::ovulationDays(), 14);
    EXPECT_EQ(MNOvulation::ovulationCDForCurrentCycle(), 0); // nothing yet for the new cycle
    // A master that names no day counts as none.
    ttcResult(20180429, 20180532);
    EXPECT_EQ(MNOvulation::ovulationCDForCurrentCycle(), 0);
    // A pregnancy between the two starts leaves only one current start.
    pregnancy(2018, 4, 20);
    EXPECT_EQ(MNOvulation::ovulationDays(), 0);
}

} // namespace
} // namespace periodtest
