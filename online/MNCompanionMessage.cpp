/*
 * Converts the partner service's JSON into message records. initWithDictionary() walks the keys
 * and passes each value to a small converter that answers none for a wrong type, so one bad field
 * does not spoil the others. Ids and dates have converters of their own, which can also be called
 * separately.
 */
#include "online/MNCompanionMessage.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/DateFormatter.h"

using nlohmann::json;

namespace {

std::optional<std::string> text(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

// Tests for an object first, so a null user stays unset instead of becoming an empty record.
std::optional<MNUserInfo> user(const json& value) {
    if (!value.is_object()) return std::nullopt;
    return MNUserInfo::initWithDictionary(value);
}

} // namespace

std::optional<std::string> MNCompanionMessage::idFromJSON(const json& value) {
    // Must come before the signed test, which also accepts unsigned numbers: an id above the
    // signed 64-bit range would otherwise turn negative.
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_string()) {
        const auto& digits = value.get_ref<const std::string&>();
        // Ids go into request paths: only plain digits are ids.
        if (!digits.empty() && digits.size() <= 20 &&
            std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            return digits;
    }
    return std::nullopt;
}

foundation::OptionalDate MNCompanionMessage::dateFromServerText(const std::string& value) {
    std::string text = value;
    // Turns "10:15:00Z" into "10:15:00GMT", a zone name for the pattern's "zzzz" to read.
    if (!text.empty() && text.back() == 'Z') text.replace(text.size() - 1, 1, "GMT");
    foundation::DateFormatter formatter;
    // A fixed locale keeps the device's region and calendar settings from changing how the text is
    // read.
    formatter.setLocaleIdentifier("en_US_POSIX");
    formatter.setTimeZoneName("GMT");
    formatter.setPattern("yyyy-MM-dd'T'HH:mm:sszzzz");
    return formatter.dateFromString(text);
}

MNCompanionMessage MNCompanionMessage::initWithDictionary(const json& dictionary) {
    MNCompanionMessage message;
    if (!dictionary.is_object()) return message;
    for (const auto& [key, value] : dictionary.items()) {
        if (key == "id") {
            message.uniqueID = idFromJSON(value);
        } else if (key == "from_user") {
            message.fromUserInfo = user(value);
        } else if (key == "to_user") {
            message.toUserInfo = user(value);
        } else if (key == "content") {
            message.content = text(value);
        } else if (key == "created_at") {
            if (const auto t = text(value)) message.createdDate = dateFromServerText(*t);
        } else if (key == "media_item") {
            if (!value.is_object()) continue;
            // Reading a missing key of a const object with [] is undefined, hence the contains()
            // test; the null value used instead comes out as none.
            message.largeImageURLString = text(value.contains("large_url") ? value["large_url"] : json());
            message.mediumImageURLString = text(value.contains("medium_url") ? value["medium_url"] : json());
            message.smallImageURLString = text(value.contains("small_url") ? value["small_url"] : json());
        } else if (key == "previous_id") {
            message.previousID = idFromJSON(value);
        } else if (key == "partner_last_companion_message_id") {
            message.partnerLastCompanionMessageID = idFromJSON(value);
        }
    }
    return message;
}
