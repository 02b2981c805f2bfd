#include "fertility/TtcBridge.h"

#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "model/Database.h"
#include "model/MNOvulation.h"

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

// The user's crosshairs of one cycle.
struct Crosshairs {
    std::int64_t day = 0;
    float coverline = 0;
};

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
        for (const json& stored : MNOvulation::allDataForTTCJS()) {
            MNOvulation old(stored);
            // The first row of a cycle is the one every reader sees.
            moved.try_emplace(old.cycle(), Crosshairs{old.ovTempManual(), old.ovTempManualCoverline()});
        }
        if (!MNOvulation::removeAll()) return false; // rolled back
    }

    for (const json& row : reply.rows) {
        const std::int64_t cycle = *integerMember(row, "cycle");
        // A cycle named twice in one reply ends up with one row: the later one writes over it.
        std::optional<MNOvulation> existing = MNOvulation::ovulationWithCycle(cycle);
        MNOvulation record = existing ? *existing : MNOvulation();
        record.setValuesForKeys(row);
        if (!existing) {
            if (auto old = moved.find(cycle); old != moved.end()) {
                if (lacks(row, "ov_temp_manual")) record.setOvTempManual(old->second.day);
                if (lacks(row, "ov_temp_manual_coverline")) record.setOvTempManualCoverline(old->second.coverline);
            }
        }
        // A row the store refuses takes the whole reply back: a replacing reply would otherwise
        // have lost that cycle's old row too.
        if (!record.save()) return false; // rolled back
    }
    return transaction.commit();
}
