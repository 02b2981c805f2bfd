#pragma once
#include <string>

#include <nlohmann/json_fwd.hpp>

// One article of the essential TTC guide: its title and its HTML.
class TTCGuide {
public:
    std::string subject;
    std::string body;

    // "subject" and "body" of a dictionary; a missing, null or non-text value (and anything
    // but an object) gives the empty text, since the screens show both as they are.
    static TTCGuide initWithDictionary(const nlohmann::json& dictionary);
};
