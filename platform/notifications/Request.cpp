/*
 * Works out when a request fires, as an occurrence index counted from its first date and as an
 * instant. The first date is taken as a local clock reading. Calendar repetitions step that
 * reading and convert the result, while minute and hour repetitions add fixed spans to the first
 * instant. The searches estimate an index by arithmetic, then step to the exact one, and the
 * fire-date functions turn it back into an instant. Nothing is cached, so a zone change shows in
 * the next call.
 */
#include "platform/notifications/Request.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/foundation/Utf8.h"

namespace notifications {
namespace {

using foundation::Date;

using WallTime = WallClock;

WallTime wallTimeOf(Date date) { return wallClockOf(date); }
Date dateOf(const WallTime& w) { return dateOfWallClock(w); }

bool isLeapYear(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(long year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1..12, since it indexes the table. 2000 is a leap year and 1900 is not.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Civil-date arithmetic on day numbers (days since 1970-01-01, proleptic Gregorian).
long dayNumber(long y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round down to their
    // 400-year block.
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01: for that date era is 4 and doe
    // 135080, and 584388 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

void civilFromDayNumber(long z, WallTime& w) {
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    // The corrections remove leap days before dividing. The last day of a block, 146096, becomes
    // 145999 and gives year 399, where a plain division by 365 would give 400.
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    w.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    w.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    w.year = yoe + era * 400 + (w.month <= 2);
}

// The k-th occurrence (k = 0 is the first date) of a calendar repetition.
Date occurrence(const WallTime& first, Repeat repeat, long k) {
    WallTime w = first;
    switch (repeat) {
    case Repeat::Day:
    case Repeat::Week:
        // Steps civil dates rather than spans of 86400 seconds, so a day of 23 or 25 hours does
        // not move the clock time.
        civilFromDayNumber(dayNumber(first.year, first.month, first.day) + (repeat == Repeat::Week ? 7 * k : k), w);
        break;
    case Repeat::Month: {
        // Months count from zero here: November with k = 3 gives 10 + 3 = 13, which is February of
        // the next year.
        long months = first.month - 1 + k;
        w.year = first.year + months / 12;
        w.month = static_cast<int>(months % 12) + 1;
        // Clamps the first date's day, not the previous occurrence's, so 31 January gives the end
        // of February and then 31 March again.
        w.day = std::min(first.day, daysInMonth(w.year, w.month));
        break;
    }
    case Repeat::Year:
        w.year = first.year + k;
        w.day = std::min(first.day, daysInMonth(w.year, w.month));
        break;
    default:
        break;
    }
    return dateOf(w);
}

// The span of a minute or hour repetition; 0 for the others.
double fixedStep(Repeat repeat) {
    return repeat == Repeat::Minute ? 60.0 : repeat == Repeat::Hour ? 3600.0 : 0.0;
}

// An index of a calendar repetition whose occurrence is not later than `after` (when the first
// date is not), close below the last one that is: an offset change moves an occurrence by an
// hour at most.
long indexBefore(Repeat repeat, const WallTime& from, Date first, Date after) {
    const double span = after.timeIntervalSince(first);
    const WallTime to = wallTimeOf(after);
    long k = 0;
    // Each estimate is lowered by one because the last period may be incomplete. Monthly from 31
    // January to 1 March differs by two months, but index 2 is 31 March, so the search starts at
    // 1.
    if (repeat == Repeat::Day)
        k = static_cast<long>(span / 86400.0) - 1;
    else if (repeat == Repeat::Week)
        k = static_cast<long>(span / (7 * 86400.0)) - 1;
    else if (repeat == Repeat::Month)
        k = (to.year - from.year) * 12 + (to.month - from.month) - 1;
    else
        k = to.year - from.year - 1;
    return std::max(0L, k);
}

bool isCalendarRepeat(Repeat repeat) {
    return repeat == Repeat::Day || repeat == Repeat::Week || repeat == Repeat::Month || repeat == Repeat::Year;
}

} // namespace

WallClock wallClockOf(Date date) {
    // Rounds down so that the fraction stays in [0, 1) before 1970 too: -0.25 becomes second -1
    // and fraction 0.75.
    double whole = std::floor(date.timeIntervalSince1970());
    std::time_t t = static_cast<std::time_t>(whole);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900L, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            date.timeIntervalSince1970() - whole};
}

Date dateOfWallClock(const WallClock& w) {
    std::tm tm{};
    tm.tm_year = static_cast<int>(w.year - 1900);
    tm.tm_mon = w.month - 1;
    tm.tm_mday = w.day;
    tm.tm_hour = w.hour;
    tm.tm_min = w.minute;
    tm.tm_sec = w.second;
    // A negative flag lets mktime decide whether summer time applies on that date.
    tm.tm_isdst = -1;
    return Date(static_cast<double>(std::mktime(&tm)) + w.fraction);
}

std::string validUtf8(const std::string& text) {
    // The file's own writer repairs a text this way, so a text compares equal to what it reads back.
    return foundation::utf8AsShown(text);
}

Repeat repeatFromUnit(unsigned unit) {
    // A combined number such as 24 equals no single unit, so it falls through to None.
    switch (static_cast<Repeat>(unit)) {
    case Repeat::Year:
    case Repeat::Month:
    case Repeat::Day:
    case Repeat::Hour:
    case Repeat::Minute:
    case Repeat::Week:
        return static_cast<Repeat>(unit);
    default:
        return Repeat::None;
    }
}

namespace {

bool isFinite(Date date) { return std::isfinite(date.timeIntervalSince1970()); }

// None for a date that is no number.
std::optional<WallTime> firstWallTime(const Request& request) {
    // The kept clock reading wins over fireDate; this is what makes a request follow the zone.
    if (request.wallClock) return request.wallClock;
    if (!isFinite(request.fireDate)) return std::nullopt;
    return wallTimeOf(request.fireDate);
}

} // namespace

Date occurrenceDate(const Request& request, long k) {
    const auto wall = firstWallTime(request);
    if (!wall) return request.fireDate;
    const WallTime& from = *wall;
    if (const double step = fixedStep(request.repeat); step > 0) return dateOf(from).addingTimeInterval(k * step);
    if (k == 0 || !isCalendarRepeat(request.repeat)) return dateOf(from);
    return occurrence(from, request.repeat, k);
}

std::optional<long> nextOccurrence(const Request& request, Date after) {
    const auto wall = firstWallTime(request);
    if (!wall) return std::nullopt;
    const WallTime& from = *wall;
    const Date first = dateOf(from);
    if (!isFinite(first) || !isFinite(after)) return std::nullopt;
    if (first > after) return 0;

    if (const double step = fixedStep(request.repeat); step > 0) {
        // The result must be strictly later: with a 60-second step, both 120 and 150 seconds past
        // the first date give index 3. The loop then corrects rounding.
        long k = static_cast<long>(std::floor(after.timeIntervalSince(first) / step)) + 1;
        while (first.addingTimeInterval(k * step) <= after) ++k;
        return k;
    }
    if (!isCalendarRepeat(request.repeat)) return std::nullopt;
    // Start just before `after` and step to the first occurrence past it.
    long k = indexBefore(request.repeat, from, first, after);
    while (occurrence(from, request.repeat, k) <= after) ++k;
    return k;
}

std::optional<long> lastOccurrence(const Request& request, Date notAfter) {
    const auto wall = firstWallTime(request);
    if (!wall) return std::nullopt;
    const WallTime& from = *wall;
    const Date first = dateOf(from);
    if (!isFinite(first) || !isFinite(notAfter)) return std::nullopt;
    if (first > notAfter) return std::nullopt;

    if (const double step = fixedStep(request.repeat); step > 0) {
        // Here an equal time counts: 120 and 150 seconds past the first date both give index 2.
        long k = static_cast<long>(std::floor(notAfter.timeIntervalSince(first) / step));
        while (k > 0 && first.addingTimeInterval(k * step) > notAfter) --k;
        while (first.addingTimeInterval((k + 1) * step) <= notAfter) ++k;
        return k;
    }
    // The first date is already known not to be later, so a one-shot request has come due at index
    // 0.
    if (!isCalendarRepeat(request.repeat)) return 0;
    long k = indexBefore(request.repeat, from, first, notAfter);
    while (k > 0 && occurrence(from, request.repeat, k) > notAfter) --k;
    while (occurrence(from, request.repeat, k + 1) <= notAfter) ++k;
    return k;
}

foundation::OptionalDate nextFireDate(const Request& request, Date after) {
    auto k = nextOccurrence(request, after);
    if (!k) return std::nullopt;
    return occurrenceDate(request, *k);
}

foundation::OptionalDate lastFireDate(const Request& request, Date notAfter) {
    auto k = lastOccurrence(request, notAfter);
    if (!k) return std::nullopt;
    return occurrenceDate(request, *k);
}

} // namespace notifications
