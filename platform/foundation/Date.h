/*
 * Wraps one double of seconds with arithmetic and comparison; only now() and
 * timeIntervalSinceNow() consult the clock.
 */
#pragma once
#include <compare>
#include <optional>

namespace foundation {

// An instant, as seconds since 1970-01-01 00:00:00 UTC.
class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

    // The wall clock's "now" (see Clock).
    static Date now();

    constexpr double timeIntervalSince1970() const { return seconds_; }
    // Positive when this date is the later one: 10 since 4 is 6.
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }
    double timeIntervalSinceNow() const;

    // Also supplies ==. The order is partial, as for doubles: NaN compares unordered.
    constexpr auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0;
};

using OptionalDate = std::optional<Date>;

} // namespace foundation
