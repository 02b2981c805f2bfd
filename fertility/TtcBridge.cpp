/*
 * Turns the text of an ovulations reply into checked rows and writes them to the store, either on
 * the main thread or on a worker through StoreOffMain. Status 1 merges the rows into what is
 * stored; status 2 replaces the stored set. Both routes share storeRow, which reaches the store
 * through RowsOnMain or RowsIn, and both run in one transaction, so a reply is stored whole or not
 * at all. Crosshairs the user has moved survive a replacement unless the reply brings its own.
 */
#include "fertility/TtcBridge.h"

#include <limits>
#include <utility>
#include <nlohmann/json.hpp>

#include "model/Database.h"
#include "model/MNOvulation.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"

using nlohmann::json;

namespace {

// Gives a value only for a JSON integer that fits: 7 is accepted, while 7.0, "7" and
// 9223372036854775808 are not. Unsigned numbers are tested first because is_number_integer is also
// true for them and would skip the range check.
std::optional<std::int64_t> integerMember(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        if (it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(it->get<std::uint64_t>());
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

// An explicit null counts as left out, so it cannot wipe the user's crosshairs when a row is
// replaced.
bool lacks(const json& row, const char* name) {
    auto it = row.find(name);
    return it == row.end() || it->is_null();
}

using Crosshairs = TtcBridge::Crosshairs;

// Every stored row's crosshairs by cycle: the first row of a cycle is the one every reader sees.
std::map<std::int64_t, Crosshairs> storedCrosshairs() {
    std::map<std::int64_t, Crosshairs> moved;
    for (const json& stored : MNOvulation::allDataForTTCJS()) {
        MNOvulation old(stored);
        moved.try_emplace(old.cycle(), Crosshairs{old.ovTempManual(), old.ovTempManualCoverline()});
    }
    return moved;
}

// The rows as the main loop keeps them.
struct RowsOnMain {
    std::optional<MNOvulation> first(std::int64_t cycle) { return MNOvulation::ovulationWithCycle(cycle); }
    bool remove(MNOvulation& row) { return row.remove(); }
    bool save(MNOvulation& row) { return row.save(); }
};

// The rows inside a worker's unit of work on the store.
struct RowsIn {
    Database& db;
    std::optional<MNOvulation> first(std::int64_t cycle) { return MNOvulation::ovulationWithCycleIn(db, cycle); }
    bool remove(MNOvulation& row) { return row.removeIn(db); }
    bool save(MNOvulation& row) { return row.saveIn(db); }
};

// One row of a reply: written over the cycle's stored row, or (replacing) in place of it, with
// the user's crosshairs kept where the row leaves them out.
template <class Rows>
bool storeRow(Rows& rows, const json& row, bool replacing, const std::map<std::int64_t, Crosshairs>& moved) {
    // Dereferenced unchecked: parseOvulationsReply has already rejected any reply with a row that
    // has no integer cycle.
    const std::int64_t cycle = *integerMember(row, "cycle");
    std::optional<MNOvulation> existing = rows.first(cycle);
    std::optional<Crosshairs> kept;
    // The cycle's row is normally still there to ask. When a replacing reply is stored on the main
    // thread the table has been emptied first, so the values come from `moved` instead.
    if (existing) kept = Crosshairs{existing->ovTempManual(), existing->ovTempManualCoverline()};
    else if (auto old = moved.find(cycle); old != moved.end()) kept = old->second;
    if (replacing) {
        // Repeats until the lookup finds nothing, as a cycle may have more than one stored row.
        while (existing) {
            if (!rows.remove(*existing)) return false;
            existing = rows.first(cycle);
        }
    }
    // When merging, the copy carries over members the reply does not name. When replacing,
    // `existing` is empty by now and the record starts fresh.
    MNOvulation record = existing ? *existing : MNOvulation();
    record.setValuesForKeys(row);
    // Each member is decided alone: if the reply gives a coverline of 36.7 but no day, the stored
    // day is kept and 36.7 wins.
    if (!existing && kept) {
        if (lacks(row, "ov_temp_manual")) record.setOvTempManual(kept->day);
        if (lacks(row, "ov_temp_manual_coverline")) record.setOvTempManualCoverline(kept->coverline);
    }
    return rows.save(record);
}

} // namespace

std::optional<TtcBridge::OvulationsReply> TtcBridge::parseOvulationsReply(const std::string& text) {
    // The false argument makes bad JSON come back as a discarded value instead of an exception.
    json reply = json::parse(text, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
    auto status = integerMember(reply, "status");
    if (!status) return std::nullopt;
    OvulationsReply parsed;
    parsed.status = *status;
    // Other statuses are still a valid reply, but carry no rows, and both store routes refuse
    // them.
    if (parsed.status != 1 && parsed.status != 2) return parsed;

    auto rows = reply.find("ovulations");
    if (rows == reply.end() || !rows->is_array()) return std::nullopt;
    for (const json& row : *rows) {
        // One bad row rejects the whole reply, so a replacement never runs on a partial list. An
        // empty array is accepted, and with status 2 it clears the store.
        if (!row.is_object() || !integerMember(row, "cycle")) return std::nullopt;
        parsed.rows.push_back(row);
    }
    return parsed;
}

bool TtcBridge::storeOvulationsReply(const OvulationsReply& reply) {
    if (reply.status != 1 && reply.status != 2) return false;
    const DatabaseHandle& db = MNOvulation::database();
    if (!db) return false;

    Database::Transaction transaction(*db);
    if (!transaction.active()) return false;

    std::map<std::int64_t, Crosshairs> moved;
    if (reply.status == 2) {
        // Must be read before removeAll, which deletes the rows that hold these values.
        moved = storedCrosshairs();
        if (!MNOvulation::removeAll()) return false; // rolled back
    }

    // A cycle named twice in one reply ends up with one row: the later one writes over it. A
    // row the store refuses takes the whole reply back: a replacing reply would otherwise have
    // lost that cycle's old row too.
    RowsOnMain rows;
    for (const json& row : reply.rows)
        if (!storeRow(rows, row, false, moved)) return false; // rolled back
    return transaction.commit();
}

// State shared by the main thread and the worker, held by shared_ptr so it outlives the
// StoreOffMain object if need be. `leave` can change while the worker runs and needs the mutex;
// the other fields are fixed by then and are read without it.
struct TtcBridge::StoreOffMain::Shared {
    explicit Shared(OvulationsReply r) : reply(std::move(r)) {}
    const OvulationsReply reply;
    // Set before the worker starts.
    bool strikes = false, strikesAll = false;
    std::set<std::int64_t> struck;
    std::uint64_t askMark = 0;
    foundation::Mutex mutex;
    std::set<std::int64_t> leave GUARDED_BY(mutex);

    bool leaves(std::int64_t cycle) {
        foundation::MutexLock lock(mutex);
        return leave.count(cycle) > 0;
    }

    // The whole reply in one unit of work on `db`, on the worker.
    bool storeOn(Database& db) {
        if (reply.status != 1 && reply.status != 2) return false;
        const bool replacing = reply.status == 2;
        Database::Transaction unit(db);
        if (!unit.active()) return false;
        RowsIn rows{db};
        std::set<std::int64_t> cycles;
        for (const json& original : reply.rows) {
            const std::int64_t cycle = *integerMember(original, "cycle");
            cycles.insert(cycle);
            json row = original;
            // Asked as each row's turn comes, so a cycle added while the worker is busy still
            // counts for rows not yet reached. With the members erased, storeRow treats them as
            // left out and keeps the stored crosshairs.
            if (leaves(cycle))
                for (const char* member : {"ov_temp_manual", "ov_temp_manual_coverline", "ov_master"}) row.erase(member);
            // No `moved` map is needed, because here the old rows are removed cycle by cycle and
            // storeRow can read them first.
            if (!storeRow(rows, row, replacing, {})) return false; // rolled back
        }
        if (replacing) {
            // Removes the cycles the reply does not name: with 1, 2 and 3 stored and a reply for 2
            // and 3, cycle 1 goes.
            for (std::int64_t cycle : MNOvulation::ovulationsCycleSetIn(db)) {
                if (cycles.count(cycle)) continue;
                while (auto left = MNOvulation::ovulationWithCycleIn(db, cycle))
                    if (!left->removeIn(db)) return false;
            }
        }
        // Belongs to the same transaction, so the asks are struck only if the rows are stored as
        // well.
        if (strikes && !MNOvulation::strikeAskedIn(db, struck, strikesAll, askMark)) return false;
        return unit.commit();
    }
};

TtcBridge::StoreOffMain::StoreOffMain(OvulationsReply reply) : shared_(std::make_shared<Shared>(std::move(reply))) {}

void TtcBridge::StoreOffMain::start(DatabaseHandle db, std::function<bool()> ended,
                                    std::function<void(bool stored)> stored) {
    MENOLIA_ASSERT_MAIN_THREAD();
    foundation::runInBackground(
        [shared = shared_, db = std::move(db), ended = std::move(ended)] {
            // Evaluated on the worker, so `ended` must be callable there. A null handle or an
            // ended session gives false before the store is touched.
            return db && !ended() && shared->storeOn(*db);
        },
        std::move(stored));
}

// Has to be called before start, since these fields are written without the lock.
void TtcBridge::StoreOffMain::strikeAsked(std::set<std::int64_t> cycles, bool all, std::uint64_t mark) {
    MENOLIA_ASSERT_MAIN_THREAD();
    shared_->strikes = true;
    shared_->strikesAll = all;
    shared_->struck = std::move(cycles);
    shared_->askMark = mark;
}

// Can be called after start too, as the lock covers the worker's reads.
void TtcBridge::StoreOffMain::leaveCrosshairs(std::int64_t cycle) {
    foundation::MutexLock lock(shared_->mutex);
    shared_->leave.insert(cycle);
}
