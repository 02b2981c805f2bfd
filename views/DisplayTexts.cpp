/*
 * Turns formats, dates and multi-line texts into strings for display. LocalizedFormat only adds
 * the lookup and leaves the filling to FormatText. FormatDate first works out the calendar day in
 * the wanted zone, then walks the pattern one run of equal letters at a time. Nothing is kept
 * between calls.
 */
#include "views/DisplayTexts.h"

#include <array>
#include <cstdio>

#include "model/DateFunctions.h"
#include "platform/foundation/Strings.h"

long DisplayTimeZone::secondsFromGMTForDate(foundation::Date date) const {
    // A fixed offset ignores the date; the device's own zone needs it, since daylight saving can
    // change the offset.
    return secondsFromGMT_ ? *secondsFromGMT_ : UTCOffsetForDate(date);
}

std::string FormatText(const std::string& format, const std::vector<FormatArgument>& arguments) {
    std::string out;
    std::size_t next = 0;
    // Hands out the arguments in order by their own type, not the specifier's, so "%d" given a
    // text prints that text.
    auto take = [&]() -> std::string {
        if (next >= arguments.size()) return {};
        const FormatArgument& argument = arguments[next++];
        if (auto text = std::get_if<std::string>(&argument)) return *text;
        return std::to_string(std::get<std::int64_t>(argument));
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // Two characters cover the longest specifier. After a final '%' the start equals the size,
        // where substr gives an empty string instead of throwing, and the '%' is kept.
        const std::string rest = format.substr(i + 1, 2);
        if (rest.starts_with("%")) {
            out += '%';
            i += 1;
        } else if (rest.starts_with("@") || rest.starts_with("d") || rest.starts_with("i") ||
                   rest.starts_with("u")) {
            out += take();
            i += 1;
        } else if (rest == "ld" || rest == "li" || rest == "lu") {
            // Skips the two letters; the loop's own step passes the '%'. "%d of %ld" with 3 and 28
            // gives "3 of 28".
            out += take();
            i += 2;
        } else {
            // Only the '%' is written here; the next rounds copy what follows, so "%x" comes out
            // whole.
            out += '%';
        }
    }
    return out;
}

std::string LocalizedFormat(const std::string& key, const std::vector<FormatArgument>& arguments) {
    return FormatText(foundation::Localized(key), arguments);
}

std::string FormatDate(foundation::Date date, const std::string& pattern, const DisplayTimeZone& zone) {
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int year = 0, month = 0, day = 0;
    // For a fixed offset the date is shifted and then read as UTC: 23:30 UTC with 3600 seconds
    // becomes 00:30, so the next day is shown.
    if (zone.isLocal())
        DateGetYearMonthDay(date, &year, &month, &day);
    else
        DateGetYearMonthDayUTC(date.addingTimeInterval(static_cast<double>(zone.secondsFromGMTForDate(date))),
                               &year, &month, &day);

    auto number = [](int value, int width) {
        char buffer[16];
        // Pads with zeros up to the width and never cuts: 7 gives "07" at width 2, and 12 stays
        // "12" at width 1.
        std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
        return std::string(buffer);
    };
    std::string out;
    // The header has no step because each branch moves i past what it used, always at least one
    // character.
    for (std::size_t i = 0; i < pattern.size();) {
        auto run = [&](char c) {
            std::size_t n = 0;
            while (i + n < pattern.size() && pattern[i + n] == c) ++n;
            return n;
        };
        const char c = pattern[i];
        if (c == 'M') {
            const std::size_t n = run('M');
            // A month outside 1 to 12 gives no text, which keeps the index inside the table.
            if (n >= 3)
                out += month >= 1 && month <= 12 ? foundation::Localized(kMonths[static_cast<std::size_t>(month - 1)]) : "";
            else
                out += number(month, static_cast<int>(n));
            i += n;
        } else if (c == 'd') {
            const std::size_t n = run('d');
            out += number(day, static_cast<int>(n));
            i += n;
        } else if (c == 'y') {
            const std::size_t n = run('y');
            // Two letters keep the last two digits, so 2024 gives "24".
            out += n == 2 ? number(year % 100, 2) : number(year, static_cast<int>(n));
            i += n;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string ReplacingNewlines(const std::string& text, const std::string& replacement) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += replacement;
        else
            out += c;
    }
    return out;
}
