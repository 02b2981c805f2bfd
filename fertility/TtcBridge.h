#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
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

    // The user's crosshairs of one cycle.
    struct Crosshairs {
        std::int64_t day = 0;
        float coverline = 0;
    };

    // A reply of status 1 or 2 stored a part at a time, for a long one that must not hold the
    // main loop: each part in a transaction of its own, every cycle's row whole (old or new)
    // between parts. A replacing reply drops the rows of cycles it leaves out in its last part.
    class StoreInParts {
    public:
        explicit StoreInParts(OvulationsReply reply);
        // Stores rows until `until` (a row at least); false when the store refused the part
        // (earlier parts stay stored). Main thread.
        [[nodiscard]] bool step(std::chrono::steady_clock::time_point until);
        bool done() const { return finished_; }
        // The person moved the cycle's crosshairs meanwhile: the rows still to store leave
        // them (and the ovulation day they choose) as stored.
        void leaveCrosshairs(std::int64_t cycle);

    private:
        OvulationsReply reply_;
        std::size_t next_ = 0;
        bool finished_ = false;
        std::set<std::int64_t> cycles_;
    };
};
