/*
 * Converts the record of a pregnancy's end from and to the JSON object kept with a note. Both
 * directions use the same six keys, so a key renamed in one must be renamed in the other.
 */
#include "model/MNPregnancyInfoNote.h"

#include <nlohmann/json.hpp>

#include "model/NoteOtherData.h"

// Anything but an object gives a note with its default values. A negative delivery status is
// sign-extended before it becomes unsigned: -1 ends up as 18446744073709551615.
MNPregnancyInfoNote MNPregnancyInfoNote::initWithDictionary(const nlohmann::json& dictionary) {
    MNPregnancyInfoNote note;
    if (!dictionary.is_object()) return note;
    for (const auto& [key, value] : dictionary.items()) {
        if (value.is_null()) continue;
        if (key == "baby_name") {
            // A value that yields no text leaves the name as it was, here the empty default.
            if (auto text = JSONTextValue(value)) note.babyName_ = *text;
        } else if (key == "delivery_status") {
            // Read as a 32-bit integer, kept in an unsigned field.
            note.deliveryStatus_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(JSONIntegerValue(value)));
        } else if (key == "baby_gender") {
            note.babyGender_ = JSONIntegerValue(value);
        } else if (key == "baby_weight") {
            note.babyWeight_ = JSONDoubleValue(value);
        } else if (key == "baby_height") {
            note.babyHeight_ = JSONDoubleValue(value);
        } else if (key == "baby_note") {
            if (auto text = JSONTextValue(value)) note.babyNote_ = *text;
        }
    }
    return note;
}

nlohmann::json MNPregnancyInfoNote::asDictionary() const {
    return nlohmann::json{{"baby_gender", babyGender_}, {"delivery_status", deliveryStatus_},
                          {"baby_name", babyName_},     {"baby_weight", babyWeight_},
                          {"baby_height", babyHeight_}, {"baby_note", babyNote_}};
}
