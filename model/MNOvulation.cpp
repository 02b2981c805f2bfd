/*
 * Stores ovulation results per cycle in table ovulations and answers main-thread reads from a
 * sorted copy in memory. rows() loads that copy on first need, save and remove patch it, and
 * checkRows drops it once a rollback or a write through saveIn or removeIn may have made it stale.
 * The methods ending in In work on the database they are given and never touch the copy. A second
 * table lists cycles that were asked for; numbered marks in memory keep an answer from striking a
 * cycle asked again since. The JSON output and the day counts are built from the same copy.
 */
#include "model/MNOvulation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>

#include "model/PeriodLists.h"
#include "model/Schema.h"
#include "model/TextValues.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Mutex.h"

namespace {

// The integer value of a dictionary entry, as a number, a switch or a numeric text; none for
// a value that is no number or does not fit.
std::optional<std::int64_t> integerValue(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        // Above the signed maximum the conversion would wrap to a negative number, so such a value
        // is refused.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The limits lie just inside the 64-bit range of about 9.22e18; casting a double beyond
        // that range, or a NaN, is undefined.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
        // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(d);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) return TextLongValue(value.get<std::string>());
    return std::nullopt;
}

std::optional<float> floatValue(const nlohmann::json& value) {
    double d = 0;
    if (value.is_number()) d = value.get<double>();
    else if (value.is_boolean()) d = value.get<bool>() ? 1 : 0;
    else if (value.is_string()) d = TextDoubleValue(value.get<std::string>());
    else return std::nullopt;
    // Checked before narrowing, because a double outside float's range has no defined float value:
    // 1e39 is refused, as the largest float is about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(d);
}

// The float as its shortest text reads back, so 36.4f is sent as 36.4 and not 36.40000153.
double jsonFloat(float value) {
    // to_chars writes no terminating zero, so the text is read back only up to end.
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) return value;
    double d = value;
    std::from_chars(text, end, d);
    return d;
}

// Entry i names the field at position i of integerFields in setValuesForKeys; the two lists must
// keep the same length and order.
constexpr const char* kIntegerKeys[] = {"cycle",   "ov_master", "ov_manual",  "ov_temp",  "ov_temp_type",
                                        "ov_temp_manual", "ov_opk", "ov_fm", "ov_ferning", "ov_watch"};

// The same order as ORDER BY cycle, pk in rows(). The binary searches rely on it, and among rows
// of one cycle the lowest primary key comes first.
bool cycleLess(const MNOvulation& a, const MNOvulation& b) {
    return a.cycle() != b.cycle() ? a.cycle() < b.cycle() : a.primaryKey() < b.primaryKey();
}

// The master ovulation's key of a cycle, when it names a day.
std::optional<DayKey> masterOfCycle(DayKey cycle) {
    auto record = MNOvulation::ovulationWithCycle(cycle);
    // A missing record, a value below 1 and a number that is no valid day all give none, which the
    // day counts turn into 0.
    if (!record || record->ovMaster() < 1 || !IsValidDayKey(record->ovMaster())) return std::nullopt;
    return record->ovMaster();
}

} // namespace

MNOvulation::MNOvulation(const nlohmann::json& dictionary) { setValuesForKeys(dictionary); }

// Lays the dictionary over the present values: a key that is absent, null or not convertible
// leaves its field as it was. The primary key is not read, so an "id" has no effect.
void MNOvulation::setValuesForKeys(const nlohmann::json& dictionary) {
    if (!dictionary.is_object()) return;
    std::int64_t* integerFields[] = {&cycle_,        &ovMaster_, &ovManual_, &ovTemp_,  &ovTempType_,
                                     &ovTempManual_, &ovOpk_,    &ovFm_,     &ovFern_,  &ovWatch_};
    for (std::size_t i = 0; i < std::size(kIntegerKeys); ++i) {
        auto it = dictionary.find(kIntegerKeys[i]);
        if (it == dictionary.end() || it->is_null()) continue;
        if (auto v = integerValue(*it)) *integerFields[i] = *v;
    }
    const std::pair<const char*, float*> floatFields[] = {{"ov_temp_coverline", &ovTempCoverline_},
                                                          {"ov_temp_manual_coverline", &ovTempManualCoverline_}};
    for (const auto& [key, field] : floatFields) {
        auto it = dictionary.find(key);
        if (it == dictionary.end() || it->is_null()) continue;
        if (auto v = floatValue(*it)) *field = *v;
    }
}

// Expects a row with all the columns, as SELECT * gives. Except for the primary key, integers are
// read at int width, which rememberRow has to imitate.
void MNOvulation::updateWithRS(const ResultSet& rs) {
    primaryKey_ = rs.longForColumn("pk");
    cycle_ = rs.intForColumn("cycle");
    ovMaster_ = rs.intForColumn("ov_master");
    ovManual_ = rs.intForColumn("ov_manual");
    ovTemp_ = rs.intForColumn("ov_temp");
    ovTempType_ = rs.intForColumn("ov_temp_type");
    ovTempManual_ = rs.intForColumn("ov_temp_manual");
    ovOpk_ = rs.intForColumn("ov_opk");
    ovFm_ = rs.intForColumn("ov_fm");
    ovFern_ = rs.intForColumn("ov_ferning");
    ovWatch_ = rs.intForColumn("ov_watch");
    ovTempCoverline_ = static_cast<float>(rs.doubleForColumn("ov_temp_coverline"));
    ovTempManualCoverline_ = static_cast<float>(rs.doubleForColumn("ov_temp_manual_coverline"));
}

// ---- Rows in memory ------------------------------------------------------------------------

std::optional<std::vector<MNOvulation>> MNOvulation::rows_;

void MNOvulation::useDatabase(DatabaseHandle db) {
    MENOLIA_ASSERT_MAIN_THREAD();
    db_ = std::move(db);
    rows_.reset();
    // The count belongs to the new handle; keeping the old one would have checkRows compare the
    // counters of two databases.
    rowsRollbacks_ = db_ ? db_->rollbackCount() : 0;
}

void MNOvulation::resetClassState() {
    MENOLIA_ASSERT_MAIN_THREAD();
    db_.reset();
    rows_.reset();
}

// Has to run before the copy is read or patched. Otherwise a patch would go into stale rows, which
// would then pass as current.
void MNOvulation::checkRows() {
    // Rows written or read inside a unit of work that was undone may be gone.
    if (!db_) return;
    if (const std::uint64_t rollbacks = db_->rollbackCount(); rollbacks != rowsRollbacks_) {
        rows_.reset();
        rowsRollbacks_ = rollbacks;
    }
    // Rows written by a worker: its unit has ended by the time a read here gets the handle.
    if (const std::uint64_t written = writesElsewhere_.load(); written != rowsWritesElsewhere_) {
        rows_.reset();
        // Keeps the number loaded before the drop, so a write counted after that still shows as a
        // difference at the next check.
        rowsWritesElsewhere_ = written;
    }
}

// The pointer leads into the shared copy, so it must not be held across a save, a removal or
// another read, which may change or drop the rows. Null means there is no database or the read
// failed.
const std::vector<MNOvulation>* MNOvulation::rows() {
    if (!db_) return nullptr;
    checkRows();
    if (!rows_) {
        std::vector<MNOvulation> list;
        ResultSet rs = db_->executeQuery("SELECT * FROM ovulations ORDER BY cycle, pk");
        while (rs.next()) {
            MNOvulation ovulation;
            ovulation.updateWithRS(rs);
            list.push_back(ovulation);
        }
        // A read that broke off is not kept, so the next call tries again instead of serving a
        // partial list.
        if (rs.failed()) return nullptr;
        rows_ = std::move(list);
    }
    return &*rows_;
}

void MNOvulation::forgetRow(std::int64_t primaryKey) {
    if (rows_) std::erase_if(*rows_, [primaryKey](const MNOvulation& o) { return o.primaryKey() == primaryKey; });
}

void MNOvulation::rememberRow() const {
    if (!rows_) return;
    // The record as a fresh read of its row gives it: integers as the reader narrows them, a
    // coverline that is no number stored as NULL.
    MNOvulation row = *this;
    std::int64_t* integers[] = {&row.cycle_,        &row.ovMaster_, &row.ovManual_, &row.ovTemp_,
                                &row.ovTempType_,   &row.ovTempManual_, &row.ovOpk_, &row.ovFm_,
                                &row.ovFern_,       &row.ovWatch_};
    // For example, 4294967297 becomes 1. The primary key is left out because it is read at full
    // width.
    for (std::int64_t* field : integers) *field = static_cast<int>(*field);
    for (float* field : {&row.ovTempCoverline_, &row.ovTempManualCoverline_})
        if (std::isnan(*field)) *field = 0;
    // Inserting at the sorted place spares a reload and keeps the list fit for binary search.
    rows_->insert(std::lower_bound(rows_->begin(), rows_->end(), row, cycleLess), row);
}

// Returns a copy, so changes to it reach later reads only through save. If a cycle has several
// rows, the one with the lowest primary key is returned.
std::optional<MNOvulation> MNOvulation::ovulationWithCycle(std::int64_t cycle) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<MNOvulation>* list = rows();
    if (!list) return std::nullopt;
    auto it = std::lower_bound(list->begin(), list->end(), cycle,
                               [](const MNOvulation& o, std::int64_t c) { return o.cycle() < c; });
    if (it == list->end() || it->cycle() != cycle) return std::nullopt;
    return *it;
}

std::set<std::int64_t> MNOvulation::ovulationsCycleSet() {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::set<std::int64_t> cycles;
    if (const std::vector<MNOvulation>* list = rows())
        for (const MNOvulation& o : *list) cycles.insert(o.cycle());
    return cycles;
}

namespace {
// Its own table, made by the first ask: older stores read on without it.
constexpr const char* kAskedTable = "ovulations_asked";

// When each cycle was last asked, by the asks' count: a cycle asked again after a computation
// began reading is not struck by its answer.
struct AskMarks {
    foundation::Mutex mutex;
    // Goes up once for each call of keepAsked with cycles, so all cycles of one call share a
    // number.
    std::uint64_t count GUARDED_BY(mutex) = 0;
    std::map<std::int64_t, std::uint64_t> last GUARDED_BY(mutex);
};

AskMarks& askMarks() {
    // Never deleted, so a thread still running while the process exits finds the mutex alive.
    static AskMarks* marks = new AskMarks;
    return *marks;
}

} // namespace

bool MNOvulation::keepAsked(Database& db, const std::vector<std::int64_t>& cycles) {
    if (cycles.empty()) return true;
    {
        // Marked before the rows are written, so a strike running in between already sees the
        // newer ask. The marks stay even if the writes below fail.
        AskMarks& marks = askMarks();
        foundation::MutexLock lock(marks.mutex);
        const std::uint64_t now = ++marks.count;
        for (std::int64_t cycle : cycles) marks.last[cycle] = now;
    }
    if (!Schema::makeTableWhenNeeded(db, kAskedTable)) return false;
    for (std::int64_t cycle : cycles)
        if (!db.executeUpdate(std::string("INSERT OR IGNORE INTO ") + kAskedTable + " (cycle) VALUES (?)", {cycle}))
            return false;
    return true;
}

std::set<std::int64_t> MNOvulation::askedCycles() {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::set<std::int64_t> cycles;
    // The table may not have been made yet; that reads as nothing asked.
    if (!db_ || !db_->tableExists(kAskedTable)) return cycles;
    ResultSet rs = db_->executeQuery(std::string("SELECT cycle FROM ") + kAskedTable);
    while (rs.next()) cycles.insert(rs.longForColumnIndex(0));
    return cycles;
}

// To be taken before a computation starts reading and handed to strikeAskedIn with its answer;
// asks made in between then carry a higher number.
std::uint64_t MNOvulation::askMark() {
    AskMarks& marks = askMarks();
    foundation::MutexLock lock(marks.mutex);
    return marks.count;
}

bool MNOvulation::strikeAskedIn(Database& db, const std::set<std::int64_t>& cycles, bool all, std::uint64_t mark) {
    if ((!all && cycles.empty()) || !db.tableExists(kAskedTable)) return true;
    std::set<std::int64_t> struck = cycles;
    // The stored cycles are added to the given ones, and the marks below can still spare any of
    // them.
    if (all) {
        ResultSet rs = db.executeQuery(std::string("SELECT cycle FROM ") + kAskedTable);
        while (rs.next()) struck.insert(rs.longForColumnIndex(0));
    }
    {
        AskMarks& marks = askMarks();
        foundation::MutexLock lock(marks.mutex);
        for (auto it = struck.begin(); it != struck.end();) {
            auto last = marks.last.find(*it);
            // With mark 4, a cycle last asked as number 3 or 4 is struck, while one asked as
            // number 5 stays. A cycle without a mark, such as one asked before the process
            // started, is struck too.
            it = last != marks.last.end() && last->second > mark ? struck.erase(it) : std::next(it);
        }
    }
    // Runs after the lock is released, so no database work holds up other askers. The first
    // failure ends the loop with earlier deletions already made.
    for (std::int64_t cycle : struck)
        if (!db.executeUpdate(std::string("DELETE FROM ") + kAskedTable + " WHERE cycle=?", {cycle})) return false;
    return true;
}

nlohmann::json MNOvulation::allDataForTTCJS() {
    MENOLIA_ASSERT_MAIN_THREAD();
    nlohmann::json rows = nlohmann::json::array();
    if (const std::vector<MNOvulation>* list = MNOvulation::rows())
        for (const MNOvulation& o : *list) rows.push_back(o.dataToTTCJS());
    return rows;
}

// Adds rows in slices and returns true once the end is reached. With rows of cycles A, A, B and
// the time already up, the first call adds both A rows, sets after to A and returns false; the
// second adds B and returns true.
bool MNOvulation::appendDataForTTCJS(nlohmann::json& rows, std::optional<std::int64_t>& after,
                                     std::chrono::steady_clock::time_point until) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<MNOvulation>* list = MNOvulation::rows();
    // Rows that cannot be read count as finished, so a caller repeating until true does not loop
    // forever.
    if (!list) return true;
    // Resumes by cycle value, not by position, so the copy may be reloaded or patched between two
    // calls.
    auto it = after ? std::upper_bound(list->begin(), list->end(), *after,
                                       [](std::int64_t cycle, const MNOvulation& o) { return cycle < o.cycle(); })
                    : list->begin();
    while (it != list->end()) {
        const std::int64_t cycle = it->cycle();
        // Rows of one cycle go out together: after names only a cycle, so stopping among them
        // would skip the rest on the next call.
        for (; it != list->end() && it->cycle() == cycle; ++it) rows.push_back(it->dataToTTCJS());
        after = cycle;
        // Tested after a cycle is added, so each call gets ahead even when the time is already up.
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return it == list->end();
}

// Uses the same keys that setValuesForKeys reads, plus "id".
nlohmann::json MNOvulation::dataToTTCJS() const {
    return {{"id", primaryKey_},
            {"cycle", cycle_},
            {"ov_master", ovMaster_},
            {"ov_manual", ovManual_},
            {"ov_temp", ovTemp_},
            {"ov_temp_type", ovTempType_},
            {"ov_temp_manual", ovTempManual_},
            {"ov_opk", ovOpk_},
            {"ov_fm", ovFm_},
            {"ov_ferning", ovFern_},
            {"ov_watch", ovWatch_},
            {"ov_temp_coverline", jsonFloat(ovTempCoverline_)},
            {"ov_temp_manual_coverline", jsonFloat(ovTempManualCoverline_)}};
}

bool MNOvulation::write(Database& db) {
    // The order must match the column lists of both statements below; the update adds the primary
    // key last for its WHERE.
    SqlArgs values{cycle_, ovMaster_, ovManual_, ovTemp_, ovTempType_, ovTempManual_,
                   ovOpk_, ovFm_,     ovFern_,   ovWatch_, ovTempCoverline_, ovTempManualCoverline_};
    if (primaryKey_ == -1) {
        if (!db.executeUpdate("INSERT INTO ovulations (cycle, ov_master, ov_manual, ov_temp, ov_temp_type, "
                              "ov_temp_manual, ov_opk, ov_fm, ov_ferning, ov_watch, ov_temp_coverline, "
                              "ov_temp_manual_coverline) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              values))
            return false;
        primaryKey_ = db.lastInsertRowId();
        return true;
    }
    values.emplace_back(primaryKey_);
    // True when the statement ran, even if no row had this key; save looks at changes() to tell
    // the two apart.
    return db.executeUpdate("UPDATE ovulations SET cycle=?, ov_master=?, ov_manual=?, ov_temp=?, ov_temp_type=?, "
                            "ov_temp_manual=?, ov_opk=?, ov_fm=?, ov_ferning=?, ov_watch=?, ov_temp_coverline=?, "
                            "ov_temp_manual_coverline=? WHERE pk=?",
                            values);
}

bool MNOvulation::save() {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!db_) return false;
    // Noted before the write, because a successful insert sets the primary key.
    const bool inserting = primaryKey_ == -1;
    if (!write(*db_)) {
        // After a failed write the copy is dropped, so the next read shows what is really stored.
        rows_.reset();
        return false;
    }
    checkRows();
    if (inserting) {
        rememberRow();
        return true;
    }
    // The old entry goes first, since a changed cycle moves the record to another place in the
    // order.
    forgetRow(primaryKey_);
    // A row removed meanwhile through another copy stays removed.
    if (db_->changes() == 1) rememberRow();
    return true;
}

bool MNOvulation::remove() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Nothing is stored, so there is nothing to delete.
    if (primaryKey_ == -1) return true;
    if (!db_ || !db_->executeUpdate("DELETE from ovulations WHERE pk=?", {primaryKey_})) {
        // The primary key is kept on failure, so the removal can be tried again.
        rows_.reset();
        return false;
    }
    checkRows();
    forgetRow(primaryKey_);
    // Saving the record after this inserts it as a new row.
    primaryKey_ = -1;
    return true;
}

std::optional<MNOvulation> MNOvulation::ovulationWithCycleIn(Database& db, std::int64_t cycle) {
    // Ordered by pk so that a cycle with several rows gives the same one as ovulationWithCycle.
    ResultSet rs = db.executeQuery("SELECT * FROM ovulations WHERE cycle=? ORDER BY pk LIMIT 1", {cycle});
    if (!rs.next()) return std::nullopt;
    MNOvulation row;
    row.updateWithRS(rs);
    return row;
}

std::set<std::int64_t> MNOvulation::ovulationsCycleSetIn(Database& db) {
    std::set<std::int64_t> cycles;
    ResultSet rs = db.executeQuery("SELECT DISTINCT cycle FROM ovulations");
    while (rs.next()) cycles.insert(rs.longForColumnIndex(0));
    return cycles;
}

bool MNOvulation::saveIn(Database& db) {
    // Counted even if the write then fails, which costs the main thread no more than a reload. The
    // copy itself is left alone here, as only the main thread may touch it.
    ++writesElsewhere_;
    return write(db);
}

bool MNOvulation::removeIn(Database& db) {
    if (primaryKey_ == -1) return true;
    ++writesElsewhere_;
    if (!db.executeUpdate("DELETE from ovulations WHERE pk=?", {primaryKey_})) return false;
    primaryKey_ = -1;
    return true;
}

bool MNOvulation::removeAll() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Dropped whether or not the delete succeeds; the next read loads what is left.
    rows_.reset();
    return db_ && db_->executeUpdate("DELETE from ovulations");
}

// Days from the previous cycle's master day to the newest start, such as 14 from the 15th to the
// 29th. It needs two starts, with the newest last in the list; 0 also stands for no known master
// day.
std::int32_t MNOvulation::ovulationDays() {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::span<const Period> current = PeriodLists::currentStarts();
    if (current.size() < 2) return 0;
    const DayKey newest = current[current.size() - 1].yyyymmdd();
    const DayKey previous = current[current.size() - 2].yyyymmdd();
    auto master = masterOfCycle(previous);
    if (!master) return 0;
    return static_cast<std::int32_t>(DaysFromKeyToKey(*master, newest));
}

std::int32_t MNOvulation::ovulationCDForCurrentCycle() {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::span<const Period> current = PeriodLists::currentStarts();
    if (current.empty()) return 0;
    const DayKey start = current.back().yyyymmdd();
    auto master = masterOfCycle(start);
    if (!master) return 0;
    // The start itself counts as day 1: a start on the 1st and a master day on the 14th are 13
    // days apart and give 14. That leaves 0 free to mean unknown.
    return static_cast<std::int32_t>(DaysFromKeyToKey(start, *master) + 1);
}

// Leaves out the primary key, the temperature type, the manual temperature day and both
// coverlines, so records that differ only there print alike.
std::string MNOvulation::description() const {
    return "MNOvulation {cycle: " + std::to_string(cycle_) + ", ovMaster: " + std::to_string(ovMaster_) +
           ", ovTemp: " + std::to_string(ovTemp_) + ", ovOpk: " + std::to_string(ovOpk_) +
           ", ovFm: " + std::to_string(ovFm_) + ", ovFern: " + std::to_string(ovFern_) +
           ", ovWatch: " + std::to_string(ovWatch_) + ", ovManual: " + std::to_string(ovManual_) + "}";
}
