/*
 * Builds calorie entries from values or from the JSON of a day's note and turns them back into
 * JSON.
 */
#include "model/MNNutritionNote.h"

#include <nlohmann/json.hpp>

#include "model/NoteOtherData.h"

MNNutritionNote MNNutritionNote::initWithType(std::uint64_t type, float calories) {
    MNNutritionNote note;
    note.type_ = type;
    note.calories_ = calories;
    return note;
}

MNNutritionNote MNNutritionNote::initWithDictionary(const nlohmann::json& dictionary) {
    MNNutritionNote note;
    if (!dictionary.is_object()) return note;
    for (const auto& [key, value] : dictionary.items()) {
        // A null counts as absent, so the field keeps its 0. Keys other than these two are dropped
        // and not written back.
        if (value.is_null()) continue;
        if (key == "type") note.type_ = JSONUnsignedValue(value);
        else if (key == "calories") note.calories_ = JSONFloatValue(value);
    }
    return note;
}

std::optional<nlohmann::json> MNNutritionNote::asDictionary() const {
    return nlohmann::json{{"calories", JSONNumberFromFloat(calories_)}, {"type", type_}};
}
