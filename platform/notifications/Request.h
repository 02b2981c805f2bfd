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

// A date and time on the local clock, in no zone.
struct WallClock {
    long year = 1970;
    int month = 1; // 1..12
    int day = 1;
    int hour = 0, minute = 0, second = 0;
    double fraction = 0; // of the second
    bool operator==(const WallClock&) const = default;
};

// `date` on the clock of the current zone, and back.
WallClock wallClockOf(foundation::Date date);
// A time the clock skips is moved on as the C library does.
foundation::Date dateOfWallClock(const WallClock& wall);

// A local notification to be delivered at a wall-clock time in the local time zone: it fires at
// the same clock time after the zone changes.
struct Request {
    // When it first fires. The centre keeps its local date and time (wallClock) when it is
    // scheduled and moves it with the zone.
    foundation::Date fireDate;
    std::optional<WallClock> wallClock; // none: fireDate on the current zone's clock
    Repeat repeat = Repeat::None;
    std::string alertBody;
    std::string sound = kDefaultSound; // empty: silent
    std::optional<int> badgeNumber;    // set on the application icon when delivered
    nlohmann::json userInfo;           // handed back unchanged with every delivery
    // Requests of one thread are one reminder's occurrences (its run of days, say): of those
    // that come due together, as after the program was closed, only the latest is shown.
    // Empty: a reminder of its own.
    std::string thread;
    std::uint64_t identifier = 0;      // given by the centre when scheduled
};

// `text` with every byte that is not part of well-formed UTF-8 replaced by U+FFFD, as the file
// keeps it and a screen can show it; well-formed text comes back unchanged.
std::string validUtf8(const std::string& text);

// The instant of the request's occurrence `k` (0: its first) on the current zone's clock.
foundation::Date occurrenceDate(const Request& request, long k);
// The index of the first occurrence later than `after`; none for a one-shot request whose date
// is not later (or a date that is no number).
std::optional<long> nextOccurrence(const Request& request, foundation::Date after);
// The index of the last occurrence not later than `notAfter`; none when the first is later.
std::optional<long> lastOccurrence(const Request& request, foundation::Date notAfter);

// The first occurrence of `request` later than `after`, or none (a one-shot request whose date
// is not later). Day, week, month and year repetitions keep the local wall time of the first
// date on every civil date; a monthly or yearly one from a day the month lacks falls on the
// month's last day. Minute and hour repetitions are fixed spans of time.
foundation::OptionalDate nextFireDate(const Request& request, foundation::Date after);
// The last occurrence of `request` not later than `notAfter` (a one-shot request's date), or
// none when its first date is later.
foundation::OptionalDate lastFireDate(const Request& request, foundation::Date notAfter);

} // namespace notifications
