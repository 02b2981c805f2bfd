#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "online/MNUserInfo.h"
#include "platform/foundation/Date.h"

// One partner message as the partner service sends it (the object under "companion_message").
// Ids are kept as decimal text; "0" stands for no id when one is passed back. Values of another
// type than their field's leave it unset; other keys are ignored; nothing throws.
struct MNCompanionMessage {
    std::optional<std::string> uniqueID;
    std::optional<MNUserInfo> fromUserInfo;
    std::optional<MNUserInfo> toUserInfo;
    std::optional<std::string> content;
    foundation::OptionalDate createdDate;
    std::optional<std::string> largeImageURLString;
    std::optional<std::string> mediumImageURLString;
    std::optional<std::string> smallImageURLString;
    std::optional<std::string> previousID;
    std::optional<std::string> partnerLastCompanionMessageID;

    // Anything but an object gives an empty record.
    static MNCompanionMessage initWithDictionary(const nlohmann::json& dictionary);
    // "2018-03-01T10:15:00Z" (a trailing "Z" read as GMT) or with a numeric offset; none when
    // the text does not parse.
    static foundation::OptionalDate dateFromServerText(const std::string& text);
    // An id as the server sends it: a whole JSON number or a text of digits, as decimal text.
    static std::optional<std::string> idFromJSON(const nlohmann::json& value);
};

// A page of the conversation as the fetch answers it.
struct MNCompanionMessagePage {
    std::vector<MNCompanionMessage> companionMessages; // oldest first
    bool shouldLoadPrevious = false;                   // older messages exist beyond the page
};
