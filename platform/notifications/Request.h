#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Date.h"

namespace notifications {

// How a request repeats. The values are the calendar-unit numbers the application keeps with
// its reminders (0 none, 16 day, 256 week, 8 month), so a stored number converts directly.
enum class Repeat : unsigned {
    None = 0,
    Year = 4,
    Month = 8,
    Day = 16,
    Hour = 32,
    Minute = 64,
    Week = 256,
};

// A stored calendar-unit number as a repetition; an unknown number repeats nothing.
Repeat repeatFromUnit(unsigned unit);

inline constexpr const char* kDefaultSound = "default";

// A local notification to be delivered at a wall-clock time in the local time zone.
struct Request {
    foundation::Date fireDate;
    Repeat repeat = Repeat::None;
    std::string alertBody;
    std::string sound = kDefaultSound; // empty: silent
    std::optional<int> badgeNumber;    // set on the application icon when delivered
    nlohmann::json userInfo;           // handed back unchanged with every delivery
    std::uint64_t identifier = 0;      // given by the centre when scheduled
};

// The first occurrence of `request` later than `after`, or none (a one-shot request whose date
// is not later). Day, week, month and year repetitions keep the local wall time of the first
// date on every civil date; a monthly or yearly one from a day the month lacks falls on the
// month's last day. Minute and hour repetitions are fixed spans of time.
foundation::OptionalDate nextFireDate(const Request& request, foundation::Date after);
// The last occurrence of `request` not later than `notAfter` (a one-shot request's date), or
// none when its first date is later.
foundation::OptionalDate lastFireDate(const Request& request, foundation::Date notAfter);

} // namespace notifications
