#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The partner of the signed-in account as the log-in reply's "companion_info" tells it.
// Values of another type than their field's, and other keys, are ignored.
struct MNCompanionInfo {
    std::string email; // "" when absent
    std::string name;  // from "companion_name"
    std::int64_t status = 0;
    std::vector<std::string> sharedDataTypes; // "shared_data_types", split at ","

    // Anything but an object gives an empty record; nothing throws.
    static MNCompanionInfo initWithDictionary(const nlohmann::json& dictionary);

    // The name, else the e-mail.
    std::string displayName() const;
    // Each shared type name mapped to true.
    std::map<std::string, bool> enabledSharedDataTypes() const;
    // The names joined by ", " ("" for none).
    std::string sharedDataTypesDescription() const;
};
