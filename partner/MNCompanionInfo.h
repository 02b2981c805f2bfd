#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The partner of the signed-in account as the log-in reply's "companion_info" tells it.
// Values of another type than their field's, and other keys, are ignored.
struct MNCompanionInfo {
    std::string email; // "" when absent
    std::string name;  // from "companion_name"
    std::int64_t status = 0;
    std::vector<std::string> sharedDataTypes; // "shared_data_types", split at ","

    static MNCompanionInfo initWithDictionary(const nlohmann::json& dictionary);
};
