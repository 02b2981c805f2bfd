#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNUserInfo.h"
#include "platform/foundation/Date.h"

// The conversions that turn the community service's JSON values into record fields. Each takes
// any JSON value: null, and a value of a type the field cannot hold, give the field's empty
// value, and none of them throws.
namespace mncommunity {

// A number as its decimal text, a text as it stands.
std::optional<std::string> id(const nlohmann::json& value);
// A text as it stands.
std::optional<std::string> text(const nlohmann::json& value);
// true or false; a number other than 0; a text read as a boolean ("1", "true", "YES").
bool flag(const nlohmann::json& value);
// A number truncated toward zero, or the leading whole number of a text; clamped to the range.
std::int64_t integer(const nlohmann::json& value);
std::int32_t integer32(const nlohmann::json& value);
float floating(const nlohmann::json& value);
// "2014-05-12T18:23:45Z" or "... GMT+02:00": the pattern "yyyy-MM-dd'T'HH:mm:sszzzz" read in
// "en_US_POSIX" and UTC, a final "Z" standing for GMT.
foundation::OptionalDate date(const nlohmann::json& value);
// A text that holds a JSON object, parsed.
std::optional<nlohmann::json> links(const nlohmann::json& value);
// An object as it stands.
std::optional<nlohmann::json> dictionary(const nlohmann::json& value);
// An author: an object's user record; null gives a record with no field set.
std::optional<MNUserInfo> author(const nlohmann::json& value);

// The three addresses of a "media_item" object.
struct MediaAddresses {
    std::optional<std::string> large, medium, small;
};
MediaAddresses media(const nlohmann::json& value);

// The text of an optional value in a description: "(null)" when none.
std::string described(const std::optional<std::string>& value);
std::string described(const std::optional<nlohmann::json>& value);
std::string described(const foundation::OptionalDate& value);

// A record with every key of `dictionary` applied through its setValueForKey; anything but an
// object gives an empty record. A value that still throws leaves its field as it was.
template <class Record>
Record recordFromDictionary(const nlohmann::json& dictionary) {
    Record record;
    if (!dictionary.is_object()) return record;
    for (const auto& [key, value] : dictionary.items()) {
        try {
            record.setValueForKey(key, value);
        } catch (const nlohmann::json::exception&) {
        }
    }
    return record;
}

} // namespace mncommunity
