/*
 * Builds a water entry from an amount or from JSON and writes it back under the same key.
 */
#include "model/MNWaterNote.h"

#include <nlohmann/json.hpp>

#include "model/NoteOtherData.h"

MNWaterNote MNWaterNote::initWithAmount(std::int64_t amount) {
    MNWaterNote note;
    note.amount_ = amount;
    return note;
}

MNWaterNote MNWaterNote::initWithDictionary(const nlohmann::json& dictionary) {
    MNWaterNote note;
    if (!dictionary.is_object()) return note;
    // Without a usable "amount", or with something other than an object, the entry stays at 0.
    if (auto found = dictionary.find("amount"); found != dictionary.end() && !found->is_null()) {
        note.amount_ = JSONLongValue(*found);
    }
    return note;
}

nlohmann::json MNWaterNote::asDictionary() const { return nlohmann::json{{"amount", amount_}}; }
