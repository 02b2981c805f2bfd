#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/Database.h"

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

    // A reply of status 1 or 2 stored on a worker in one transaction, so that neither its rows
    // nor their commit (which waits for the disk) hold the main loop: all of it or, when the
    // store refuses a row, none of it. A replacing reply drops the rows of cycles it leaves out.
    class StoreOffMain {
    public:
        explicit StoreOffMain(OvulationsReply reply);
        // Starts the store on `db`; `stored` is told on the main loop: true once committed, false
        // when the store refused it or `ended` held before it began (nothing stored). Main thread.
        void start(DatabaseHandle db, std::function<bool()> ended, std::function<void(bool stored)> stored);
        // The asks the answer settles, struck in its unit of work (MNOvulation::strikeAskedIn):
        // the cycles, every one when `all`, but those asked again since `mark`. Before start().
        void strikeAsked(std::set<std::int64_t> cycles, bool all, std::uint64_t mark);
        // The person moved the cycle's crosshairs meanwhile: the rows not stored yet leave them
        // (and the ovulation day they choose) as stored. Any thread.
        void leaveCrosshairs(std::int64_t cycle);

    private:
        struct Shared;
        std::shared_ptr<Shared> shared_;
    };
};
