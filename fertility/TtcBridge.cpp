#include "fertility/TtcBridge.h"

#include <limits>
#include <utility>
#include <nlohmann/json.hpp>

#include "model/Database.h"
#include "model/MNOvulation.h"
#include "platform/foundation/MainThread.h"

using nlohmann::json;

namespace {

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

// One row of a reply: written over the cycle's stored row, or (replacing) in place of it, with
// the user's crosshairs kept where the row leaves them out.
bool storeRow(const json& row, bool replacing, const std::map<std::int64_t, Crosshairs>& moved) {
    const std::int64_t cycle = *integerMember(row, "cycle");
    std::optional<MNOvulation> existing = MNOvulation::ovulationWithCycle(cycle);
    std::optional<Crosshairs> kept;
    if (existing) kept = Crosshairs{existing->ovTempManual(), existing->ovTempManualCoverline()};
    else if (auto old = moved.find(cycle); old != moved.end()) kept = old->second;
    if (replacing) {
        while (existing) {
            if (!existing->remove()) return false;
            existing = MNOvulation::ovulationWithCycle(cycle);
        }
    }
    MNOvulation record = existing ? *existing : MNOvulation();
    record.setValuesForKeys(row);
    if (!existing && kept) {
        if (lacks(row, "ov_temp_manual")) record.setOvTempManual(kept->day);
        if (lacks(row, "ov_temp_manual_coverline")) record.setOvTempManualCoverline(kept->coverline);
    }
    return record.save();
}

} // namespace

std::optional<TtcBridge::OvulationsReply> TtcBridge::parseOvulationsReply(const std::string& text) {
    json reply = json::parse(text, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
    auto status = integerMember(reply, "status");
    if (!status) return std::nullopt;
    OvulationsReply parsed;
    parsed.status = *status;
    if (parsed.status != 1 && parsed.status != 2) return parsed;

    auto rows = reply.find("ovulations");
    if (rows == reply.end() || !rows->is_array()) return std::nullopt;
    for (const json& row : *rows) {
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
        moved = storedCrosshairs();
        if (!MNOvulation::removeAll()) return false; // rolled back
    }

    // A cycle named twice in one reply ends up with one row: the later one writes over it. A
    // row the store refuses takes the whole reply back: a replacing reply would otherwise have
    // lost that cycle's old row too.
    for (const json& row : reply.rows)
        if (!storeRow(row, false, moved)) return false; // rolled back
    return transaction.commit();
}

TtcBridge::StoreInParts::StoreInParts(OvulationsReply reply) : reply_(std::move(reply)) {}

bool TtcBridge::StoreInParts::step(std::chrono::steady_clock::time_point until) {
    // Before the store's handle is touched: a worker must not open a transaction on it.
    MENOLIA_ASSERT_MAIN_THREAD();
    if (finished_) return true;
    if (reply_.status != 1 && reply_.status != 2) return false;
    const DatabaseHandle& db = MNOvulation::database();
    if (!db) return false;
    const bool replacing = reply_.status == 2;
    Database::Transaction transaction(*db);
    if (!transaction.active()) return false;
    do {
        if (next_ == reply_.rows.size()) break;
        const json& row = reply_.rows[next_];
        if (replacing) cycles_.insert(*integerMember(row, "cycle"));
        if (!storeRow(row, replacing, {})) return false; // this part rolled back
        ++next_;
    } while (std::chrono::steady_clock::now() < until);
    if (next_ == reply_.rows.size() && replacing) {
        for (std::int64_t cycle : MNOvulation::ovulationsCycleSet()) {
            if (cycles_.count(cycle)) continue;
            while (auto left = MNOvulation::ovulationWithCycle(cycle))
                if (!left->remove()) return false;
        }
    }
    if (!transaction.commit()) return false;
    if (next_ == reply_.rows.size()) finished_ = true;
    return true;
}

void TtcBridge::StoreInParts::leaveCrosshairs(std::int64_t cycle) {
    for (std::size_t i = next_; i < reply_.rows.size(); ++i) {
        json& row = reply_.rows[i];
        if (*integerMember(row, "cycle") != cycle) continue;
        for (const char* member : {"ov_temp_manual", "ov_temp_manual_coverline", "ov_master"}) row.erase(member);
    }
}
