#pragma once
#include "community/service/MNCommunityItem.h"

// A comment on a post. A plain value, filled as MNSymptomGroup is.
struct MNComment : MNCommunityItem {
    std::optional<std::string> content;
    std::optional<std::string> postID;

    static MNComment initWithDictionary(const nlohmann::json& dictionary);
    void setValueForKey(const std::string& key, const nlohmann::json& value);

    std::string prefixString() const { return "Tip comment"; }
    std::string completeContent() const { return joined(prefixString(), content); }
};
