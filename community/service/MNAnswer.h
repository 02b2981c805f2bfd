#pragma once
#include "community/service/MNCommunityItem.h"

// An answer to a post, or a suggestion. A plain value, filled as MNSymptomGroup is.
struct MNAnswer : MNCommunityItem {
    std::optional<std::string> content;
    std::optional<std::string> postID;
    bool isSuggestion = false;
    // 0 survey answer, 1 answer.
    std::int32_t type = 0;
    bool isChosenBestAnswer = false;

    static MNAnswer initWithDictionary(const nlohmann::json& dictionary);
    void setValueForKey(const std::string& key, const nlohmann::json& value);

    // "Survey answer", "Answer" or "".
    std::string prefixString() const;
    std::string completeContent() const { return joined(prefixString(), content); }
};
