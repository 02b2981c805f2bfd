#pragma once
// Small text tools of the calendar's display texts: filling looked-up formats, formatting days,
// and making texts safe inside HTML.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Strings.h"

// The zone a date is shown in: the device's own, or a fixed offset from GMT.
class DisplayTimeZone {
public:
    static DisplayTimeZone local() { return DisplayTimeZone(); }
    static DisplayTimeZone withSecondsFromGMT(long seconds) { return DisplayTimeZone(seconds); }

    bool isLocal() const { return !secondsFromGMT_.has_value(); }
    // The offset in force at `date`.
    long secondsFromGMTForDate(foundation::Date date) const;

private:
    DisplayTimeZone() = default;
    explicit DisplayTimeZone(long seconds) : secondsFromGMT_(seconds) {}
    std::optional<long> secondsFromGMT_;
};

using FormatArgument = std::variant<std::string, std::int64_t>;

// Fills a format that may come from the string table: "%@" takes a text, "%d", "%ld", "%i" and
// "%u" a number, "%%" gives "%". Arguments are used in order; a specifier without an argument
// gives nothing and an unknown one stays as it is, so a damaged translation never reads past
// the arguments.
std::string FormatText(const std::string& format, const std::vector<FormatArgument>& arguments);
// The format looked up in the string table first, then filled.
std::string LocalizedFormat(const std::string& key, const std::vector<FormatArgument>& arguments);

// The day of `date` in the zone, with the pattern's fields: "MMM" (month abbreviation, looked up
// in the string table), "MM", "M", "dd", "d", "yyyy"; every other character stands as it is.
std::string FormatDate(foundation::Date date, const std::string& pattern,
                       const DisplayTimeZone& zone = DisplayTimeZone::local());

using foundation::HTMLEscaped;
// Every "\n" replaced by `replacement`.
std::string ReplacingNewlines(const std::string& text, const std::string& replacement);
