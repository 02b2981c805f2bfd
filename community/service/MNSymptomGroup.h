#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// A community group as the community service describes it: the joined and blocked lists, the
// TTC groups a chart is shared to, the groups of a category. A plain value; every field is
// empty until its key is read (see initWithDictionary).
struct MNSymptomGroup {
    std::optional<std::string> uniqueID;
    std::optional<std::string> name;
    bool moderatorApplicationOpen = false;
    // The group's "post_settings" object as the server sent it.
    std::optional<nlohmann::json> postSettings;
    bool isPremium = false;
    std::optional<std::string> stickyTitle;
    std::optional<std::string> stickyBody;

    // Every key of `dictionary` (an object; anything else gives an empty record). Null and values
    // of another type leave their fields empty; nothing throws.
    static MNSymptomGroup initWithDictionary(const nlohmann::json& dictionary);
    void setValueForKey(const std::string& key, const nlohmann::json& value);

    // From the post settings; no and 0 without them.
    bool hideNewPost() const;
    bool hideFollowGroup() const;
    std::int32_t postTypesGroup() const;

    std::string description() const;
};
