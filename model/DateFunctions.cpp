/*
 * Converts between instants (seconds since 1970), integer day and time keys, calendar fields and
 * date texts, in the local zone or in UTC. Going out, an instant is bounded to years 1 to 9999,
 * floored to whole seconds and split into a tm, from which keys, fields and texts are built.
 * Coming back, fields are range-checked, counted as if they were UTC and then either used as they
 * are or moved to the local zone by instantOfLocalCivil. The text parsers share one strict scanner
 * that only recognises the shape and leaves the ranges to utcDateOf. Nothing is kept between
 * calls, but local results depend on the time zone in force.
 */
#include "model/DateFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/foundation/Clock.h"

using foundation::Date;
using foundation::OptionalDate;

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// 0001-01-01 00:00:00 and 9999-12-31 23:59:59 UTC.
constexpr double kEarliestSeconds = -62135596800.0;
constexpr double kLatestSeconds = 253402300799.0;

// The seconds of a date brought into years 1 to 9999, so that converting them to an integer
// is defined; only damaged data holds dates beyond (or no number at all, read as 1970).
double boundedSeconds(Date date) {
    const double seconds = date.timeIntervalSince1970();
    // NaN has to be caught before the clamp: both comparisons inside std::clamp are false for it,
    // so it would come back unchanged.
    if (std::isnan(seconds)) return 0;
    return std::clamp(seconds, kEarliestSeconds, kLatestSeconds);
}

// Whole seconds of a date (toward the past, so 0.5 s before midnight is still the day before).
time_t wholeSeconds(Date date) {
    // The cast alone would cut toward zero: -0.5 would become 0 (1970-01-01) instead of -1
    // (1969-12-31 23:59:59).
    return static_cast<time_t>(std::floor(boundedSeconds(date)));
}

// The bounds are UTC ones, so at the far ends the local year can be 0 or 10000: the last second of
// 9999 already reads as 10000-01-01 east of UTC.
struct tm localFields(Date date) {
    time_t t = wholeSeconds(date);
    struct tm fields {};
    localtime_r(&t, &fields);
    return fields;
}

struct tm utcFields(Date date) {
    time_t t = wholeSeconds(date);
    struct tm fields {};
    gmtime_r(&t, &fields);
    return fields;
}

// Seconds east of UTC in force at the instant t, daylight saving included; two hours ahead gives
// 7200.
long offsetAt(time_t t) {
    struct tm fields {};
    localtime_r(&t, &fields);
    return fields.tm_gmtoff;
}

bool isLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to a proleptic Gregorian date (month and day may be out of range only
// by the normalisation done in civilSeconds).
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    // January and February count as the last months of the year before, which puts a leap day at
    // the very end of the counted year.
    year -= month <= 2 ? 1 : 0;
    // Integer division cuts toward zero, so negative years are shifted by 399 first to round down:
    // year -1 belongs to era -1, not 0.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Days since 1 March. The factor 153/5 reproduces the 31 and 30 day months: March gives 0,
    // April 155 / 5 = 31, May 308 / 5 = 61.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. Check for
    // 1970-01-01: era 4, year of era 369, day of year 306, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// A civil date and time counted as seconds since 1970 as if it were UTC.
int64_t civilSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                     int64_t second) {
    return daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// The instant at which the local clock shows the civil time `civil`. A time the clock repeats
// gives its first occurrence; a time the clock skips moves forward by the gap (so a skipped
// midnight becomes 01:00 where the gap is an hour). We resolve it ourselves rather than through
// mktime, whose answer for skipped and repeated times differs between C libraries.
time_t instantOfLocalCivil(int64_t civil) {
    // Offsets on either side: offset changes are never less than a day apart.
    const long before = offsetAt(static_cast<time_t>(civil - kSecondsPerDay));
    // The argument `civil` is a clock reading, not an instant, and differs from the true instant
    // by the zone's offset. A whole day's margin is more than that offset, so the two probes fall
    // on either side of the instant sought.
    const long after = offsetAt(static_cast<time_t>(civil + kSecondsPerDay));
    const time_t withBefore = static_cast<time_t>(civil - before);
    const time_t withAfter = static_cast<time_t>(civil - after);
    // A candidate is right only if the offset used to compute it is in force at that very instant.
    // When clocks go back from +2 h to +1 h at 01:00 UTC, 02:30 fits twice, as 00:30 and 01:30
    // UTC, and the earlier one is taken.
    const bool beforeFits = offsetAt(withBefore) == before;
    const bool afterFits = offsetAt(withAfter) == after;
    if (beforeFits && afterFits) return std::min(withBefore, withAfter);
    if (beforeFits) return withBefore;
    // Beyond this line neither candidate fits. When clocks go from +1 h to +2 h at 01:00 UTC,
    // 02:30 does not exist: the old offset gives 01:30 UTC, which the clock shows as 03:30.
    if (afterFits) return withAfter;
    // Skipped: read with the offset in force before the jump, which lands after it.
    return withBefore;
}

bool isValidDay(int64_t year, int64_t month, int64_t day) {
    // The month must be tested before DaysInMonth is asked, because that answers 30 for a month
    // number outside 1 to 12.
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(static_cast<int>(month), static_cast<int>(year));
}

bool isValidTime(int64_t hour, int64_t minute, int64_t second) {
    // Second 60 and hour 24 are refused, so a leap second or a midnight written as 24:00 makes the
    // whole value invalid.
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Does no range check of its own, so the caller must pass a real calendar day. The result is the
// first instant of that day, which need not read 00:00.
Date localDateOfDay(int64_t year, int64_t month, int64_t day) {
    return Date(static_cast<double>(instantOfLocalCivil(civilSeconds(year, month, day, 0, 0, 0))));
}

// Takes a key apart by its decimal digits: 20240229 gives 2024, 2 and 29. For a key of 0 or less
// the outputs are not written at all; for an impossible day they are written but false is
// returned.
bool splitDayKey(DayKey key, int64_t& year, int64_t& month, int64_t& day) {
    if (key <= 0) return false;
    year = key / 10000;
    month = key / 100 % 100;
    day = key % 100;
    return isValidDay(year, month, day);
}

DayKey dayKeyOf(const struct tm& fields) {
    // The year is widened to DayKey before multiplying. 29 February 2024 gives 20240000 + 200 + 29
    // = 20240229, so keys sort in the order of their days.
    return static_cast<DayKey>(fields.tm_year + 1900) * 10000 + (fields.tm_mon + 1) * 100 +
           fields.tm_mday;
}

TimeKey timeKeyOf(const struct tm& fields) {
    return static_cast<TimeKey>(fields.tm_hour) * 10000 + fields.tm_min * 100 + fields.tm_sec;
}

OptionalDate localTimeOfDay(int hour, int minute, int second) {
    if (!isValidTime(hour, minute, second)) return std::nullopt;
    // The time is placed on 1 January 2000, so the offset applied is that day's and not today's.
    // Only the clock reading of the result is meant to be used.
    return Date(static_cast<double>(
        instantOfLocalCivil(civilSeconds(2000, 1, 1, hour, minute, second))));
}

// ---- A strict reader for the fixed date patterns ----

class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) {}

    // Reads exactly `count` digits, with no sign or space allowed. On failure neither the position
    // nor `out` changes.
    bool digits(int count, int64_t& out) {
        if (pos_ + count > text_.size()) return false;
        int64_t value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text_[pos_ + i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        pos_ += count;
        out = value;
        return true;
    }
    bool literal(const std::string& expected) {
        // std::string::compare throws when the position lies beyond the end. That cannot happen
        // here, because pos_ moves only past characters that were matched. A failed match leaves
        // pos_ alone, so optional parts can simply be tried.
        if (text_.compare(pos_, expected.size(), expected) != 0) return false;
        pos_ += expected.size();
        return true;
    }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool atEnd() const { return pos_ == text_.size(); }
    // One of `names`; its index.
    template <size_t N>
    bool oneOf(const char* const (&names)[N], int& index) {
        // The first name that matches wins, so a name that is the beginning of another would have
        // to come after it in the list.
        for (size_t i = 0; i < N; ++i) {
            if (literal(names[i])) {
                index = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }

private:
    // Only a reference: the text must outlive the scanner, so never construct one from a temporary
    // string.
    const std::string& text_;
    size_t pos_ = 0;
};

struct Fields {
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
};

// yyyy-MM-dd'T'HH:mm:ss
bool scanDateTime(Scanner& s, Fields& f) {
    // Checks the shape only; month 99 passes here and is refused later by utcDateOf. After a
    // failure the fields read so far stay filled.
    return s.digits(4, f.year) && s.literal("-") && s.digits(2, f.month) && s.literal("-") &&
           s.digits(2, f.day) && s.literal("T") && s.digits(2, f.hour) && s.literal(":") &&
           s.digits(2, f.minute) && s.literal(":") && s.digits(2, f.second);
}

// +hh:mm or +hhmm (or -); seconds east of UTC.
bool scanSignedOffset(Scanner& s, long& offset) {
    int sign = 0;
    if (s.literal("+")) sign = 1;
    else if (s.literal("-")) sign = -1;
    else return false;
    int64_t hours = 0, minutes = 0;
    if (!s.digits(2, hours)) return false;
    // The result is ignored on purpose, since the colon is optional. "-0530" and "-05:30" both
    // give -(5 * 3600 + 30 * 60) = -19800.
    s.literal(":");
    if (!s.digits(2, minutes)) return false;
    if (hours > 23 || minutes > 59) return false;
    offset = sign * static_cast<long>(hours * 3600 + minutes * 60);
    return true;
}

// The zone of the ISO 8601 texts: "GMT", "UTC", either followed by an offset, or an offset alone,
// with at most one space before it.
bool scanZone(Scanner& s, long& offset) {
    s.literal(" ");
    offset = 0;
    if (s.literal("GMT") || s.literal("UTC")) {
        // A bare zone name means offset 0. With anything after it, that rest must be a signed
        // offset, so "GMT+02:00" gives 7200.
        if (s.atEnd()) return true;
        return scanSignedOffset(s, offset);
    }
    return scanSignedOffset(s, offset);
}

OptionalDate utcDateOf(const Fields& f, long offset) {
    if (!isValidDay(f.year, f.month, f.day) || !isValidTime(f.hour, f.minute, f.second)) {
        return std::nullopt;
    }
    // The offset is seconds east of UTC and is therefore subtracted: 12:00 at +02:00 is 10:00 UTC.
    const int64_t seconds = civilSeconds(f.year, f.month, f.day, f.hour, f.minute, f.second) - offset;
    return Date(static_cast<double>(seconds) + static_cast<double>(f.millis) / 1000.0);
}

OptionalDate parseISO8601(std::string text, bool withMillis) {
    // A closing Z is rewritten to " GMT" so that scanZone needs no case for it. Any other Z in the
    // text is replaced too, which makes the scan fail. A text with no zone at all is refused.
    if (!text.empty() && text.back() == 'Z') {
        std::string replaced;
        for (char c : text) {
            if (c == 'Z') replaced += " GMT";
            else replaced += c;
        }
        text = std::move(replaced);
    }
    Scanner s(text);
    Fields f;
    if (!scanDateTime(s, f)) return std::nullopt;
    // With millis the point and exactly three digits are required. Without it a fraction is left
    // unread, and scanZone then refuses the text.
    if (withMillis && !(s.literal(".") && s.digits(3, f.millis))) return std::nullopt;
    long offset = 0;
    if (!scanZone(s, offset) || !s.atEnd()) return std::nullopt;
    return utcDateOf(f, offset);
}

// The pattern must hold exactly three conversions for long, since snprintf cannot check the
// arguments against it.
std::string format(const char* pattern, long a, long b, long c) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    return buffer;
}

// What a leading integer of the text reads as: optional spaces and sign, then digits; 0 when
// there are none.
int leadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    int sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        sign = text[i] == '-' ? -1 : 1;
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < 1000000000) value = value * 10 + (text[i] - '0');
    }
    return static_cast<int>(sign * value);
}

} // namespace

bool DateIsWithinCalendar(Date date) {
    const double seconds = date.timeIntervalSince1970();
    // Both comparisons are false for NaN, so a date without a number counts as outside the
    // calendar. Nothing is clamped here, unlike in boundedSeconds.
    return seconds >= kEarliestSeconds && seconds <= kLatestSeconds;
}

// ---- Day keys and time keys ----

DayKey DayKeyFromDate(const OptionalDate& date) {
    // No date becomes 0, which splitDayKey refuses, so an empty date survives the trip to a key
    // and back.
    return date ? dayKeyOf(localFields(*date)) : 0;
}

// A key must be read back by the function of the same zone: 23:30 on 10 March, five hours behind
// UTC, is day 10 locally but day 11 here.
DayKey DayKeyFromDateUTC(const OptionalDate& date) {
    return date ? dayKeyOf(utcFields(*date)) : 0;
}

OptionalDate DateFromDayKey(DayKey key) {
    // Left unset, because splitDayKey may return false without writing them; they may be read only
    // after it returned true.
    int64_t year, month, day;
    if (!splitDayKey(key, year, month, day)) return std::nullopt;
    // A real calendar day always gives a date here. If the zone skipped that day whole, the result
    // is the start of the next one, whereas DateFromMonthDayYear returns nothing.
    return localDateOfDay(year, month, day);
}

OptionalDate DateFromDayKeyUTC(DayKey key) {
    int64_t year, month, day;
    if (!splitDayKey(key, year, month, day)) return std::nullopt;
    return Date(static_cast<double>(civilSeconds(year, month, day, 0, 0, 0)));
}

bool DayKeyIsRecordable(DayKey key) {
    int64_t year, month, day;
    // The range alone would let through impossible days inside it, such as 30 February, so the key
    // is also split and checked.
    return key >= EarliestRecordDayKey && key <= LatestRecordDayKey && splitDayKey(key, year, month, day);
}

bool DayKeyIsCalendarDay(DayKey key) {
    int64_t year, month, day;
    return splitDayKey(key, year, month, day);
}

// Dereferenced without a check, so EarliestRecordDayKey must remain a real calendar day.
Date EarliestRecordDate() { return *DateFromDayKey(EarliestRecordDayKey); }

Date LatestRecordDate() {
    // The second before the next day starts.
    const DayKey nextDay = (LatestRecordDayKey / 10000 + 1) * 10000 + 101;
    // The sum above goes to 1 January of the following year (a key of 20991231 would give
    // 21000101), which is the next day only if the range ends on 31 December.
    static_assert(LatestRecordDayKey % 10000 == 1231, "the range ends with a year");
    return DateFromDayKey(nextDay)->addingTimeInterval(-1);
}

TimeKey TimeKeyFromDate(const OptionalDate& date) {
    // Midnight also has the key 0, so a caller cannot tell it from a missing date by the key
    // alone.
    return date ? timeKeyOf(localFields(*date)) : 0;
}

TimeKey TimeKeyFromDateUTC(const OptionalDate& date) {
    return date ? timeKeyOf(utcFields(*date)) : 0;
}

OptionalDate DateFromTimeKey(TimeKey key) {
    // Unlike a day key, 0 is valid here and means midnight. 90507 gives 09:05:07, while 236000 is
    // refused for its minute 60.
    if (key < 0) return std::nullopt;
    return localTimeOfDay(static_cast<int>(key / 10000), static_cast<int>(key / 100 % 100),
                          static_cast<int>(key % 100));
}

OptionalDate DateFromHourMinuteSecond(int hour, int minute, int second) {
    return localTimeOfDay(hour, minute, second);
}

std::string DateFromMonthDayYearPadded(int month, int day, int year) {
    const OptionalDate date = DateFromMonthDayYear(month, day, year);
    if (!date) return "";
    const struct tm fields = localFields(*date);
    // The long constants and the cast widen the int fields to what %ld expects. 7 March 2024 gives
    // "20240307"; an impossible day has already returned an empty text.
    return format("%04ld%02ld%02ld", fields.tm_year + 1900L, fields.tm_mon + 1L, long(fields.tm_mday));
}

std::string YearMonthDayStringFromDate(const OptionalDate& date) {
    if (!date) return "";
    const struct tm fields = localFields(*date);
    return format("%04ld-%02ld-%02ld", fields.tm_year + 1900L, fields.tm_mon + 1L, long(fields.tm_mday));
}

void ParseYearMonthDayString(const std::string& text, int* year, int* month, int* day) {
    // Reads by position and checks neither the separators nor the ranges; a part beyond the end
    // reads as 0. "2024-03-07 12:00" gives 2024, 3 and 7, but "2024-3-7" gives day 0 because
    // nothing stands at position 8.
    auto part = [&](size_t from, size_t length) {
        return from < text.size() ? leadingInteger(text.substr(from, length)) : 0;
    };
    if (year) *year = part(0, 4);
    if (month) *month = part(5, 2);
    if (day) *day = part(8, std::string::npos);
}

// ---- Calendar components and dates ----

namespace {
// Each output may be null when the caller does not need it. tm counts years from 1900 and months
// from 0.
void putYearMonthDay(const struct tm& fields, int* year, int* month, int* day) {
    if (year) *year = fields.tm_year + 1900;
    if (month) *month = fields.tm_mon + 1;
    if (day) *day = fields.tm_mday;
}
void putHourMinuteSecond(const struct tm& fields, int* hour, int* minute, int* second) {
    if (hour) *hour = fields.tm_hour;
    if (minute) *minute = fields.tm_min;
    if (second) *second = fields.tm_sec;
}
} // namespace

void DateGetYearMonthDay(Date date, int* year, int* month, int* day) {
    putYearMonthDay(localFields(date), year, month, day);
}

void DateGetYearMonthDayUTC(Date date, int* year, int* month, int* day) {
    putYearMonthDay(utcFields(date), year, month, day);
}

void DateGetHourMinuteSecond(Date date, int* hour, int* minute, int* second) {
    putHourMinuteSecond(localFields(date), hour, minute, second);
}

void DateGetHourMinuteSecondUTC(Date date, int* hour, int* minute, int* second) {
    putHourMinuteSecond(utcFields(date), hour, minute, second);
}

OptionalDate DateFromMonthDayYear(int month, int day, int year) {
    if (!isValidDay(year, month, day)) return std::nullopt;
    const Date date = localDateOfDay(year, month, day);
    // A day the zone skipped whole (its clock jumped over it) lands on the next one.
    const struct tm fields = localFields(date);
    // A midnight that was merely skipped still reads as the same day and passes. The year needs no
    // test, since landing in another year also changes the month.
    if (fields.tm_mday != day || fields.tm_mon + 1 != month) return std::nullopt;
    return date;
}

OptionalDate DateFromMonthDayYearUTC(int month, int day, int year) {
    if (!isValidDay(year, month, day)) return std::nullopt;
    return Date(static_cast<double>(civilSeconds(year, month, day, 0, 0, 0)));
}

Date DateStartOfDay(Date date) {
    // Goes through the calendar day instead of rounding seconds, because a local day with a clock
    // change lasts other than 86400 seconds.
    const struct tm fields = localFields(date);
    return localDateOfDay(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
}

OptionalDate DateFromComponents(int year, int month, int day, int hour, int minute, int second) {
    if (!isValidDay(year, month, day) || !isValidTime(hour, minute, second)) return std::nullopt;
    // A reading the clock skipped is not refused but moved forward, so the fields read back from
    // the result can differ from those passed in.
    return Date(static_cast<double>(
        instantOfLocalCivil(civilSeconds(year, month, day, hour, minute, second))));
}

Date DateCombiningDayAndTime(Date day, Date time) {
    // Only the calendar day of `day` and the clock reading of `time` count. Fractions of a second
    // are dropped, and the offset is the one valid on the combined day.
    const struct tm d = localFields(day);
    const struct tm t = localFields(time);
    return Date(static_cast<double>(instantOfLocalCivil(civilSeconds(
        d.tm_year + 1900, d.tm_mon + 1, d.tm_mday, t.tm_hour, t.tm_min, t.tm_sec))));
}

int WeekdayOfDate(Date date) {
    // tm_wday starts at 0 for Sunday, so the result runs from 1 for Sunday to 7 for Saturday.
    return localFields(date).tm_wday + 1;
}

int CompareDateToMonthYear(Date date, int month, int year) {
    // Compares whole months in local time: any moment of March 2024 gives 0 against month 3 of
    // 2024, an earlier one -1 and a later one 1.
    int dateYear = 0, dateMonth = 0;
    DateGetYearMonthDay(date, &dateYear, &dateMonth, nullptr);
    if (dateYear != year) return dateYear < year ? -1 : 1;
    if (dateMonth != month) return dateMonth < month ? -1 : 1;
    return 0;
}

// ---- Whole-day arithmetic ----

int32_t DaysBetweenDates(Date a, Date b) {
    // Counts calendar days, not spans of 86400 seconds: 23:59 to 00:01 the next day is 1, and a
    // clock change in between does not matter. Negative when b falls on an earlier day.
    const struct tm fa = localFields(a);
    const struct tm fb = localFields(b);
    const int64_t dayA = daysFromCivil(fa.tm_year + 1900, fa.tm_mon + 1, fa.tm_mday);
    const int64_t dayB = daysFromCivil(fb.tm_year + 1900, fb.tm_mon + 1, fb.tm_mday);
    return static_cast<int32_t>(dayB - dayA);
}

Date DateByAddingDaysKeepingLocalTime(Date date, int64_t days) {
    // Works on the civil date: the day number moves by `days`, the clock reading stays.
    const struct tm fields = localFields(date);
    // The civil arithmetic below works in whole seconds, so the fraction is set aside here and
    // added back at the end.
    const double fraction = date.timeIntervalSince1970() - static_cast<double>(wholeSeconds(date));
    // Moving the day number needs no carrying over months or years. Adding days * 86400 to the
    // instant instead would shift the clock reading by an hour across a one-hour clock change.
    const int64_t dayNumber =
        daysFromCivil(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday) + days;
    const int64_t civil = dayNumber * kSecondsPerDay + fields.tm_hour * 3600 + fields.tm_min * 60 +
                          fields.tm_sec;
    return Date(static_cast<double>(instantOfLocalCivil(civil)) + fraction);
}

long UTCOffsetForDate(const OptionalDate& date) {
    return date ? localFields(*date).tm_gmtoff : 0;
}

double TimeOfDayDifference(Date a, Date b) {
    // Measures time elapsed since each day's start, not the clock reading. On a day whose clock
    // jumped from 02:00 to 03:00, 09:00 counts as 28800 seconds rather than 32400. Positive when b
    // is later in its day than a.
    return b.timeIntervalSince(DateStartOfDay(b)) - a.timeIntervalSince(DateStartOfDay(a));
}

Date DateTruncatedToMinute(Date date) {
    const auto seconds = static_cast<int64_t>(boundedSeconds(date)); // toward zero
    // Integer division drops the seconds, so 125 becomes 120. The result is also the start of a
    // local minute wherever the offset is a whole number of minutes.
    return Date(static_cast<double>(seconds / 60 * 60));
}

int DaysInMonth(int month, int year) {
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 2:
        return isLeapYear(year) ? 29 : 28;
    // Covers the 30 day months but also any number that is no month, so callers have to check the
    // month themselves.
    default:
        return 30;
    }
}

void DayCounterNext(int& month, int& day, int& year) {
    // Pure calendar counting, with no zone involved. From 28 February 2024 it steps to the 29th
    // and then to 1 March; a day already past the month's end also wraps to the 1st.
    if (day >= DaysInMonth(month, year)) {
        day = 1;
        if (month >= 12) {
            month = 1;
            ++year;
        } else {
            ++month;
        }
    } else {
        ++day;
    }
}

void DayCounterPrevious(int& month, int& day, int& year) {
    if (day < 2) {
        if (month <= 1) {
            month = 12;
            --year;
        } else {
            --month;
        }
        // Must follow the change of month and year, as it needs the length of the month just
        // entered: 1 March 2024 goes back to 29 February.
        day = DaysInMonth(month, year);
    } else {
        --day;
    }
}

// ---- Date and time texts ----

std::string ISO8601StringFromDate(const OptionalDate& date) {
    if (!date) return "";
    // Fractions of a second are floored away. DateFromISO8601String accepts the resulting text, so
    // whole seconds survive the round trip.
    const struct tm f = utcFields(*date);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d+0000", f.tm_year + 1900,
                  f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
    return buffer;
}

OptionalDate DateFromHTTPDateString(const std::string& text) {
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Scanner s(text);
    Fields f;
    int weekday = 0, monthIndex = 0;
    // The weekday must be one of the names but is not compared with the date. Day and hour need
    // two digits, and GMT is the only zone accepted.
    if (!(s.oneOf(weekdays, weekday) && s.literal(", ") && s.digits(2, f.day) && s.literal(" ") &&
          s.oneOf(months, monthIndex) && s.literal(" ") && s.digits(4, f.year) && s.literal(" ") &&
          s.digits(2, f.hour) && s.literal(":") && s.digits(2, f.minute) && s.literal(":") &&
          s.digits(2, f.second) && s.literal(" GMT") && s.atEnd())) {
        return std::nullopt;
    }
    f.month = monthIndex + 1;
    return utcDateOf(f, 0);
}

OptionalDate DateFromISO8601String(const std::string& text) {
    return parseISO8601(text, false);
}

OptionalDate DateFromISO8601MillisString(const std::string& text) {
    return parseISO8601(text, true);
}

OptionalDate DateFromLocalISO8601MillisString(const std::string& text) {
    Scanner s(text);
    Fields f;
    if (!(scanDateTime(s, f) && s.literal(".") && s.digits(3, f.millis) && s.atEnd())) {
        return std::nullopt;
    }
    // The text carries no zone and its reading is taken with offset 0, so the device's zone plays
    // no part in the result.
    return utcDateOf(f, 0);
}

std::string RelativeAgeString(const OptionalDate& date) {
    if (!date || !DateIsWithinCalendar(*date)) return "";
    const double age = foundation::Clock::now().timeIntervalSince(*date);
    struct Unit {
        double seconds;
        const char* name;
    };
    // Ordered from largest to smallest, because the loop takes the first unit that fits. The count
    // is cut, not rounded: 13 days are 1123200 / 604800 = 1.86 and give "1w".
    static const Unit units[] = {{604800, "w"}, {86400, "d"}, {3600, "h"}, {60, "m"}};
    // A date in the future, for instance from a clock that runs ahead, reads as no age instead of
    // a negative one.
    if (age < 0) return "0s";
    for (const Unit& unit : units) {
        if (age >= unit.seconds) {
            return std::to_string(static_cast<long long>(age / unit.seconds)) + unit.name;
        }
    }
    return std::to_string(static_cast<long long>(age)) + "s";
}

std::string DurationStringHoursMinutes(double seconds) {
    // A duration between damaged dates: keep the conversions below defined.
    if (!(std::fabs(seconds) <= kLatestSeconds - kEarliestSeconds)) seconds = 0;
    long hours = static_cast<long>(seconds / 3600);
    long minutes = std::lround((seconds - static_cast<double>(hours) * 3600) / 60);
    // Rounding can fill the hour: 7170 seconds are 1 hour and 59.5 minutes, which rounds to 60 and
    // would print "1:60" instead of "2:00".
    if (minutes == 60) {
        ++hours;
        minutes = 0;
    }
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld", hours, minutes);
    return buffer;
}
