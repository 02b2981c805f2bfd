#pragma once
#include <optional>
#include <string>

class JSONUtilities {
public:
    // A plain text search, not a JSON parse: from the first occurrence of `element`, the text
    // between the next two double quotes. Nothing when the name or the quotes are missing.
    // Names must stand without quotes: for a quoted name the answer is the text between its
    // closing quote and the value's opening one.
    static std::optional<std::string> getJSONElement(const std::string& json, const std::string& element);
};
