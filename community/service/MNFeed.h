#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNUserInfo.h"
#include "platform/foundation/Date.h"

// One entry of a user's feed. Its content type decides what it shows and where it links:
// 0 survey answer, 1 question, 2 survey, 3 tip, 4 tip comment, 5 other, 6 conversation,
// 7 question of a survey, 8 answer. A plain value, filled as MNSymptomGroup is.
struct MNFeed {
    std::optional<std::string> title;
    std::optional<std::string> message;
    // From "from": its "user" object when it has one, else the object itself.
    std::optional<MNUserInfo> userInfo;
    std::int32_t contentType = 0;
    // From "group": the "name" of its "group" object when it has one, else its own "name".
    std::optional<std::string> groupName;
    foundation::OptionalDate createdDate;
    std::optional<std::string> sourceID;
    std::optional<std::string> targetID;
    float score = 0;
    std::optional<nlohmann::json> includedLinks;
    std::optional<std::string> largeImageURLString;
    std::optional<std::string> mediumImageURLString;
    std::optional<std::string> smallImageURLString;

    static MNFeed initWithDictionary(const nlohmann::json& dictionary);
    void setValueForKey(const std::string& key, const nlohmann::json& value);

    // The message for types 0, 4 and 8 (replies to something), the title otherwise.
    std::string content() const;
    // The target id for types 0, 4 and 8, the source id otherwise.
    std::string feedID() const;
    std::string prefixString() const;
    std::string completeContent() const;
    // "[kind:feedID]", the kind empty for a type without a link.
    std::string linkString() const;
};
