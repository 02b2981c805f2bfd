#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Date.h"

// The record of one user of the account service as the server describes it: the signed-in
// user, and the authors and senders that the community and partner pages show. Filled from a
// JSON object; a value of a type other than its field's, and any key outside the record, is
// dropped, so a reply can never throw out of here. Texts are empty when absent.
struct MNUserInfo {
    std::string uniqueID;
    std::string email;
    std::string firstName;
    // Whether the server gave a first name at all: an empty one still counts as given.
    bool hasFirstName = false;
    std::string lastName;
    std::int32_t gender = 0;
    std::string city;
    std::string country;
    std::string state;
    std::string biography;
    // Local midnight of the day; none unless the server gave eight digits of a real date.
    foundation::OptionalDate birthDate;
    std::int32_t age = 0;
    std::int32_t birthMonth = 0;
    std::int32_t birthDay = 0;
    bool showAge = false;
    // Age bands "0" to "3" (13-17, 18-24, 25-34, 35+); none when the server gave no text.
    std::optional<std::vector<std::string>> ageFilter;
    std::string photoURLString;
    std::string photo196URLString;
    std::string photo640URLString;
    // Set by the profile editor before an update.
    std::string photoData;
    std::int32_t followingCount = 0;
    std::int32_t followersCount = 0;
    std::int32_t postsCount = 0;
    std::int32_t repliesCount = 0;
    std::string twitter;
    std::string pinterest;
    std::string instagram;
    std::string tumblr;
    std::string blog;
    bool isModerator = false;
    std::int32_t qualityScore = 0;
    std::string language;
    // 0 standard account, 1 partner invitation not yet accepted, 2 companion.
    std::uint64_t companionStatus = 0;
    std::vector<std::string> sharedDataTypes;
    bool requirePasswordChange = false;
    // Push registrations: {"remote_device": {"id", "token", "operating_system", "app_id"}}.
    nlohmann::json remoteDevices = nlohmann::json::array();
    std::string companionPhotoURLString;
    std::string companionPhoto196URLString;
    std::string companionPhoto640URLString;
    std::string companionName;
    std::int32_t backupsCount = 0;
    bool companionDisabled = false;

    MNUserInfo() = default;
    // Every key of `dictionary` (an object; anything else gives an empty record).
    static MNUserInfo initWithDictionary(const nlohmann::json& dictionary);
    // One key, by the server's name or the field's own; a null sets showAge only.
    void setValueForKey(const std::string& key, const nlohmann::json& value);
    void setSharedDataTypesString(const std::string& text);

    // "First Last", an absent part counting as empty; "" when both are empty.
    std::string displayName() const;
    // companionName, else the e-mail address.
    std::string companionDisplayName() const;
    std::map<std::string, bool> enabledSharedDataTypes() const;
    // The id of this device's registration for the token and application; only whole numbers
    // count, since the id becomes part of a request path.
    std::optional<std::string> remoteDeviceIDWithToken(const std::string& token, const std::string& appId) const;
    std::string description() const;

    std::size_t socialNetworksCount() const;
    std::vector<std::string> socialNetworkTitles() const;
    std::vector<std::string> socialNetworkEntries() const;
    // "All", or the chosen bands joined by ", ".
    std::string ageFilterString() const;
};

// Helpers for the loose replies of the account service.
namespace mnjson {
// The integer a value holds: an integral JSON number within range, else none.
std::optional<std::int64_t> integer(const nlohmann::json& value);
// The whole number a value holds: a non-negative integral number or a text of 1 to 18 digits.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value);
// A member of an object, or null when `object` is no object or lacks it.
const nlohmann::json& member(const nlohmann::json& object, const std::string& key);
std::vector<std::string> splitCommas(const std::string& text);
} // namespace mnjson
