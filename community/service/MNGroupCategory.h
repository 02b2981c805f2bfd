#pragma once
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// A category of community groups. A plain value, filled as MNSymptomGroup is.
struct MNGroupCategory {
    std::optional<std::string> uniqueID;
    std::optional<std::string> name;
    bool isPremium = false;

    static MNGroupCategory initWithDictionary(const nlohmann::json& dictionary);
    void setValueForKey(const std::string& key, const nlohmann::json& value);

    std::string description() const;
};
