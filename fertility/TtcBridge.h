#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The answers of the TTC module's ovulation calls: read strictly, stored as a whole.
class TtcBridge {
public:
    // What a reply asks for: status 1 writes the rows over the stored ones of their cycles or
    // adds them; status 2 replaces every stored row by them.
    struct OvulationsReply {
        std::int64_t status = 0;
        std::vector<nlohmann::json> rows;
    };

    // None for a reply that is no JSON object, has no integer "status", or (status 1 or 2) whose
    // "ovulations" is not an array or holds a row that is not an object with an integer
    // "cycle". A reply of any other status comes back as it is, to be ignored.
    static std::optional<OvulationsReply> parseOvulationsReply(const std::string& text);

    // Stores a reply of status 1 or 2 in one transaction: all of it or, when the store fails
    // to take it, none of it. A replacing reply keeps the user's moved crosshairs of a cycle
    // whose new row leaves them out. True when something was stored.
    [[nodiscard]] static bool storeOvulationsReply(const OvulationsReply& reply);
};
