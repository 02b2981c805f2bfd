#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Date.h"

// What a pull from the contacts entry brings, once checked. The entry lives in someone's
// online account, so nothing of it reaches the store before the whole of it has passed.
struct ContactsPullValues {
    // None where the entry holds no list.
    std::optional<std::vector<foundation::Date>> periodStarts;
    std::optional<std::vector<foundation::Date>> pregnancies;
    // Stored forms (length - 1, index into the ovulation table); none where the pull lacks the
    // key, which then leaves the setting as it is.
    std::optional<std::int64_t> periodLength;
    std::optional<std::int64_t> defaultCycle;
    std::optional<std::int64_t> defaultOvulation;
    std::optional<bool> pregnancyEnabled;
};

// The partner's copy of the sharing user's events and settings, replaced by a pull.
class ContactsPullImport {
public:
    static constexpr std::size_t kMaxEvents = 200;

    // Reads the manager's dictionary: the texts as numbers in the C locale, whatever the
    // process's locale. None, with the reason in *reason, when any value is out of bounds.
    static std::optional<ContactsPullValues> check(const nlohmann::json& pull, std::string* reason = nullptr);

    enum class Result {
        Replaced,        // events replaced and settings taken
        EventsOnly,      // both lists absent: the events were cleared, the settings kept
        Refused,         // the pull failed a check: nothing written
        WriteFailed,     // a write failed: the old events and settings stand
    };
    // Replaces every period start and pregnancy event of the open store in one unit of work;
    // the settings change only after it has committed.
    static Result replace(const ContactsPullValues& values);
    // check() then replace().
    static Result import(const nlohmann::json& pull, std::string* reason = nullptr);

    // Whether a pull may write at all: the sync is on in the pull direction and the open store
    // is the partner's own file, never the user's own history.
    static bool pullAllowed();

    // A number from the entry's text (blanks around it ignored) or a JSON number; none for
    // anything else or for a value that is not finite.
    static std::optional<double> number(const nlohmann::json& value);
};
