#pragma once
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// One frequently asked question with its answer, as the community service sends it.
class MNFaq {
public:
    std::optional<std::string> question;
    std::optional<std::string> answer;

    // "question" and "answer" of a dictionary; a missing value, or one that is not a text,
    // leaves its text unset. Anything but an object gives an empty record.
    static MNFaq initWithDictionary(const nlohmann::json& dictionary);
};
