#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/Database.h"

// The ovulation results of one cycle (table ovulations), computed by the TTC updater. Day
// fields are day keys, 0 when the method found nothing; coverlines are degrees Celsius.
// Saving and removing tell nobody: the TTC updater posts its own notification.
//
// The rows are read once and kept in memory for the cycle look-ups; saves and removals through
// this class update them in place, and a rollback on the handle or a new handle drops them.
// Main thread only.
class MNOvulation {
public:
    MNOvulation() = default;
    // Fills the fields named by the column keys; a null value and any other key are skipped.
    explicit MNOvulation(const nlohmann::json& dictionary);

    static void useDatabase(DatabaseHandle db);
    static const DatabaseHandle& database() { return db_; }
    static void resetClassState();
    // Drops the rows kept in memory; they are read again on their next use.
    static void clearCache() { rows_.reset(); }

    // The first row of that cycle, or none.
    static std::optional<MNOvulation> ovulationWithCycle(std::int64_t cycle);
    static std::set<std::int64_t> ovulationsCycleSet();
    // The cycles whose ovulation was asked for and is not stored yet, kept in the store beside
    // the rows: written in the unit of work of the change that asks (any thread), struck off in
    // the unit that stores the answer.
    [[nodiscard]] static bool keepAsked(Database& db, const std::vector<std::int64_t>& cycles);
    static std::set<std::int64_t> askedCycles();
    // Any thread: a mark of the asks kept so far, taken by a computation before it reads.
    static std::uint64_t askMark();
    // Any thread, inside the caller's unit of work on `db`, which holds the store's turn so that
    // no ask is kept meanwhile: strikes the cycles (every one when `all`) but those asked again
    // since `mark`, whose change the answer may not have read. False when the store refused.
    [[nodiscard]] static bool strikeAskedIn(Database& db, const std::set<std::int64_t>& cycles, bool all,
                                            std::uint64_t mark);
    static nlohmann::json allDataForTTCJS();
    // allDataForTTCJS in pieces, a cycle's rows at a time in cycle order: appends the rows of
    // the cycles after `after` (every cycle when none) to `rows` until `until` has passed, and
    // moves `after` to the last cycle appended. True once no cycle is left. Each piece reads the
    // rows as they are stored then.
    static bool appendDataForTTCJS(nlohmann::json& rows, std::optional<std::int64_t>& after,
                                   std::chrono::steady_clock::time_point until);
    [[nodiscard]] static bool removeAll();
    // The luteal length of the previous cycle: days from its master ovulation to the newest
    // start; 0 when it cannot be told.
    static std::int32_t ovulationDays();
    // The cycle day of the current cycle's master ovulation; 0 when there is none.
    static std::int32_t ovulationCDForCurrentCycle();

    // Sets the fields named in the dictionary, as the constructor does.
    void setValuesForKeys(const nlohmann::json& dictionary);
    nlohmann::json dataToTTCJS() const;
    [[nodiscard]] bool save();
    [[nodiscard]] bool remove();

    // Any thread, inside the caller's unit of work on `db` (a worker's): the rows are read and
    // written there without the rows kept in memory, which the main loop reads again after.
    static std::optional<MNOvulation> ovulationWithCycleIn(Database& db, std::int64_t cycle);
    static std::set<std::int64_t> ovulationsCycleSetIn(Database& db);
    [[nodiscard]] bool saveIn(Database& db);
    [[nodiscard]] bool removeIn(Database& db);
    void updateWithRS(const ResultSet& rs);
    std::string description() const;

    std::int64_t primaryKey() const { return primaryKey_; }
    bool isPersisted() const { return primaryKey_ != -1; }
    std::int64_t cycle() const { return cycle_; }
    void setCycle(std::int64_t v) { cycle_ = v; }
    std::int64_t ovMaster() const { return ovMaster_; }
    void setOvMaster(std::int64_t v) { ovMaster_ = v; }
    std::int64_t ovManual() const { return ovManual_; }
    void setOvManual(std::int64_t v) { ovManual_ = v; }
    std::int64_t ovTemp() const { return ovTemp_; }
    void setOvTemp(std::int64_t v) { ovTemp_ = v; }
    std::int64_t ovTempType() const { return ovTempType_; }
    void setOvTempType(std::int64_t v) { ovTempType_ = v; }
    std::int64_t ovTempManual() const { return ovTempManual_; }
    void setOvTempManual(std::int64_t v) { ovTempManual_ = v; }
    std::int64_t ovOpk() const { return ovOpk_; }
    void setOvOpk(std::int64_t v) { ovOpk_ = v; }
    std::int64_t ovFm() const { return ovFm_; }
    void setOvFm(std::int64_t v) { ovFm_ = v; }
    std::int64_t ovFern() const { return ovFern_; }
    void setOvFern(std::int64_t v) { ovFern_ = v; }
    std::int64_t ovWatch() const { return ovWatch_; }
    void setOvWatch(std::int64_t v) { ovWatch_ = v; }
    float ovTempCoverline() const { return ovTempCoverline_; }
    void setOvTempCoverline(float v) { ovTempCoverline_ = v; }
    float ovTempManualCoverline() const { return ovTempManualCoverline_; }
    void setOvTempManualCoverline(float v) { ovTempManualCoverline_ = v; }

private:
    // Every row, by cycle and then in the order stored; null when the table cannot be read.
    static const std::vector<MNOvulation>* rows();
    static void checkRows();
    static void forgetRow(std::int64_t primaryKey);
    void rememberRow() const;
    // Inserted when it has no key yet (which it then gets), updated otherwise.
    bool write(Database& db);

    static inline DatabaseHandle db_;
    // Defined out of line: the class is still incomplete here.
    static std::optional<std::vector<MNOvulation>> rows_;
    static inline std::uint64_t rowsRollbacks_ = 0;
    // Rows written off the main loop so far, and as many as the rows in memory have seen.
    static inline std::atomic<std::uint64_t> writesElsewhere_{0};
    static inline std::uint64_t rowsWritesElsewhere_ = 0;

    std::int64_t primaryKey_ = -1;
    std::int64_t cycle_ = 0;
    std::int64_t ovMaster_ = 0;
    std::int64_t ovManual_ = 0;
    std::int64_t ovTemp_ = 0;
    std::int64_t ovTempType_ = 0;
    std::int64_t ovTempManual_ = 0;
    std::int64_t ovOpk_ = 0;
    std::int64_t ovFm_ = 0;
    std::int64_t ovFern_ = 0;
    std::int64_t ovWatch_ = 0;
    float ovTempCoverline_ = 0;
    float ovTempManualCoverline_ = 0;
};
