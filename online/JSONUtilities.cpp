/*
 * Picks one quoted value out of a text by three forward searches, each starting from the last hit.
 */
#include "online/JSONUtilities.h"

std::optional<std::string> JSONUtilities::getJSONElement(const std::string& json, const std::string& element) {
    const auto name = json.find(element);
    if (name == std::string::npos) return std::nullopt;
    const auto open = json.find('"', name);
    if (open == std::string::npos) return std::nullopt;
    const auto close = json.find('"', open + 1);
    if (close == std::string::npos) return std::nullopt;
    // An empty pair of quotes gives an empty string, not nullopt.
    return json.substr(open + 1, close - open - 1);
}
