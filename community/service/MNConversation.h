#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNUserInfo.h"
#include "platform/foundation/Date.h"

// One message of a reply thread under a post, an answer or a comment. A plain value, filled as
// MNSymptomGroup is.
struct MNConversation {
    std::optional<std::string> uniqueID;
    std::optional<std::string> content;
    std::optional<MNUserInfo> userInfo;
    foundation::OptionalDate createdDate;
    bool isSuggestion = false;
    std::int64_t totalVotesCount = 0;
    std::int64_t helpfulVotesCount = 0;
    bool isDeleted = false;
    float score = 0;
    std::optional<nlohmann::json> includedLinks;
    std::optional<std::string> postID;
    std::optional<std::string> answerID;
    std::optional<std::string> commentID;
    std::optional<std::string> largeImageURLString;
    std::optional<std::string> mediumImageURLString;
    std::optional<std::string> smallImageURLString;

    static MNConversation initWithDictionary(const nlohmann::json& dictionary);
    void setValueForKey(const std::string& key, const nlohmann::json& value);

    std::string description() const;
};
