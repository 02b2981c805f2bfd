/*
 * Turns a day's step entry into JSON and back. Reading starts from an entry of zeros and
 * overwrites just the fields found, so older or partial documents still give a usable entry.
 */
#include "model/MNStepNote.h"

#include <nlohmann/json.hpp>

#include "model/NoteOtherData.h"

MNStepNote MNStepNote::initWithType(std::uint64_t type, std::int64_t count, float distance) {
    MNStepNote note;
    note.type_ = type;
    note.count_ = count;
    note.distance_ = distance;
    return note;
}

MNStepNote MNStepNote::initWithDictionary(const nlohmann::json& dictionary) {
    MNStepNote note;
    if (!dictionary.is_object()) return note;
    for (const auto& [key, value] : dictionary.items()) {
        // A null counts as a missing key and leaves the field at 0.
        if (value.is_null()) continue;
        if (key == "type") note.type_ = JSONUnsignedValue(value);
        else if (key == "count") note.count_ = JSONLongValue(value);
        else if (key == "distance") note.distance_ = JSONFloatValue(value);
    }
    return note;
}

std::optional<nlohmann::json> MNStepNote::asDictionary() const {
    return nlohmann::json{{"count", count_}, {"distance", JSONNumberFromFloat(distance_)}, {"type", type_}};
}
