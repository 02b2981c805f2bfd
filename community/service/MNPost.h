#pragma once
#include "community/service/MNCommunityItem.h"

// A post of a community group. A plain value, filled as MNSymptomGroup is.
struct MNPost : MNCommunityItem {
    std::optional<std::string> title;
    std::optional<std::string> groupID;
    // 1 survey, 2 tip, anything else a question.
    std::int32_t type = 0;
    std::optional<std::string> bestAnswerID;

    static MNPost initWithDictionary(const nlohmann::json& dictionary);
    void setValueForKey(const std::string& key, const nlohmann::json& value);

    // "Survey", "Tip" or "".
    std::string prefixString() const;
    // The prefix and the title.
    std::string completeContent() const { return joined(prefixString(), title); }
    std::string description() const;
};
