/*
 * Turns a JSON dictionary into a guide, reading each text through a helper that gives an empty
 * string where the value is not text.
 */
#include "fertility/TTCGuide.h"

#include <nlohmann/json.hpp>

namespace {

std::string text(const nlohmann::json& dictionary, const char* key) {
    // The type is tested before get, which would throw on a null or a number.
    auto it = dictionary.find(key);
    return it != dictionary.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

TTCGuide TTCGuide::initWithDictionary(const nlohmann::json& dictionary) {
    TTCGuide guide;
    if (!dictionary.is_object()) return guide;
    guide.subject = text(dictionary, "subject");
    guide.body = text(dictionary, "body");
    return guide;
}
