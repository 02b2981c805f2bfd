/*
 * Exercises the conversions between moments, day keys, time keys, components and texts, and then
 * the whole-day steps and day ranges that build on them. Tests that depend on local time put a
 * ScopedTimeZone in place before they make or read a date, and keep it alive until the last check,
 * because the local functions follow the zone in force. Results are often turned back into
 * calendar fields or keys, so that a failure shows a date and not a count of seconds. The cases
 * gather around clock changes, days that do not exist and values beyond the calendar.
 */
#include "model/DateFunctions.h"

#include <limits>

#include <gtest/gtest.h>

#include "model/MNDateDayRange.h"
#include "platform/foundation/Clock.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/DayKeys.h"

using foundation::Date;
using foundation::OptionalDate;
using testsupport::LocalDate;
using testsupport::ScopedTimeZone;
using testsupport::UTCDate;

namespace {

// Calendar fields with no zone attached, so a table can be written before its cases' zones are set
// and turned into dates inside the loop. The tables fill it by position, year first, whereas
// DateFromMonthDayYear takes the month first.
struct Civil {
    int year, month, day, hour, minute, second;
};

// Reads the date in the zone in force at the call, so it has to run while the case's
// ScopedTimeZone is still alive.
Civil civilOf(Date date) {
    Civil c{};
    DateGetYearMonthDay(date, &c.year, &c.month, &c.day);
    DateGetHourMinuteSecond(date, &c.hour, &c.minute, &c.second);
    return c;
}

std::string text(const Civil& c) {
    char buffer[64];
    // Zero padding keeps each part at a fixed place for years of up to four digits: the day is
    // always at offset 8, which the skipped-day test relies on when it cuts out two characters.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return buffer;
}

} // namespace

// ---- The date of a day ----

// Five zones jumped over a whole day when they moved across the date line: that day has no date
// there, while the days on either side keep theirs.
TEST(DayKeys, ADayTheZoneSkippedHasNoDate) {
    for (const testsupport::SkippedDay& c : testsupport::kSkippedDays) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.skipped));
        ScopedTimeZone zone(c.zone);
        EXPECT_FALSE(DateFromMonthDayYear(c.month, c.skipped, c.year));
        const OptionalDate before = DateFromMonthDayYear(c.month, c.skipped - 1, c.year);
        ASSERT_TRUE(before);
        // The expected day is not padded, so this comparison suits skipped days from the 11th on,
        // where the day before has two digits.
        EXPECT_EQ(text(civilOf(*before)).substr(8, 2), std::to_string(c.skipped - 1));
        // The next day is the 1st of the next month when the skipped one ended its month.
        const bool last = c.skipped == DaysInMonth(c.month, c.year);
        // The month-end branch goes to 1 January of the following year, which fits a skipped 31
        // December.
        const OptionalDate after = last ? DateFromMonthDayYear(1, 1, c.year + 1) : DateFromMonthDayYear(c.month, c.skipped + 1, c.year);
        ASSERT_TRUE(after);
        // One day of 24 hours from the one before to the one after.
        EXPECT_EQ(after->timeIntervalSince1970() - before->timeIntervalSince1970(), 86400);
    }
}

TEST(DayKeys, DateOfDayIsLocalMidnightOrOneWhereMidnightIsSkipped) {
    struct Case {
        const char* zone;
        DayKey key;
        // The hour the local clock shows at the first moment of the day: 0 normally, 1 where the
        // clocks jump over midnight.
        int expectedHour;
    };
    const Case cases[] = {
        {"America/New_York", 20180501, 0},
        {"America/New_York", 20180311, 0},  // change at 02:00, midnight exists
        {"Europe/Berlin", 20180325, 0},
        {"America/Sao_Paulo", 20181104, 1}, // clocks jump from 00:00 to 01:00
        {"America/Sao_Paulo", 20190217, 0}, // clocks go back at midnight: the first midnight
        {"America/Havana", 20180311, 1},    // also jumps over midnight
        {"UTC", 20180501, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.key));
        ScopedTimeZone zone(c.zone);
        const OptionalDate date = DateFromDayKey(c.key);
        ASSERT_TRUE(date);
        const Civil civil = civilOf(*date);
        EXPECT_EQ(c.expectedHour, civil.hour);
        EXPECT_EQ(0, civil.minute);
        EXPECT_EQ(c.key, DayKeyFromDate(*date));
        // Every moment of the day starts the same day.
        EXPECT_EQ(*date, DateStartOfDay(date->addingTimeInterval(15 * 3600 + 17)));
        // Applying the function to its own result changes nothing, even when the day starts at
        // 01:00.
        EXPECT_EQ(*date, DateStartOfDay(*date));
        // Nothing of the day before lies at or after the date.
        EXPECT_NE(c.key, DayKeyFromDate(date->addingTimeInterval(-1)));
        // Taking the date apart and building it again must give the same moment. For 4 November
        // 2018 in Sao Paulo the fields name only the day, and the builder has to arrive at 01:00
        // by itself. Note the different orders: the getter takes year, month, day and the builder
        // month, day, year.
        int month = 0, day = 0, year = 0;
        DateGetYearMonthDay(*date, &year, &month, &day);
        EXPECT_EQ(*date, DateFromMonthDayYear(month, day, year));
    }
}

TEST(DayKeys, SaoPauloDayWhoseMidnightRepeatsIsTwentyFiveHoursLong) {
    ScopedTimeZone zone("America/Sao_Paulo");
    const Date day = *DateFromDayKey(20190216);
    const Date next = *DateFromDayKey(20190217);
    // When 16 February ends, the clocks return to 23:00 and that hour passes twice, so the day
    // lasts 24 + 1 hours, or 90000 seconds. Adding 86400 seconds to its start would reach only the
    // second 23:00, still on the 16th.
    EXPECT_EQ(25 * 3600, next.timeIntervalSince(day));
    EXPECT_EQ(20190216, DayKeyFromDate(next.addingTimeInterval(-1)));
}

TEST(DayKeys, KeysOfDatesFollowLocalTimeAndUTC) {
    ScopedTimeZone zone("America/New_York");
    const Date afternoon = LocalDate(2018, 5, 1, 14, 30);
    EXPECT_EQ(20180501, DayKeyFromDate(afternoon));
    // 14:30 in New York is 18:30 in UTC, so both keys agree; the evening date below is chosen so
    // that they differ.
    EXPECT_EQ(20180501, DayKeyFromDateUTC(afternoon));
    const Date lateEvening = LocalDate(2018, 5, 1, 22, 30); // already 2 May in UTC
    EXPECT_EQ(20180501, DayKeyFromDate(lateEvening));
    EXPECT_EQ(20180502, DayKeyFromDateUTC(lateEvening));
    // No date gives key 0, and the next test shows that key 0 gives no date, so 0 stands for "no
    // day" in both directions.
    EXPECT_EQ(0, DayKeyFromDate(std::nullopt));
    EXPECT_EQ(0, DayKeyFromDateUTC(std::nullopt));
    EXPECT_EQ(UTCDate(2018, 5, 1), DateFromDayKeyUTC(20180501));
}

TEST(DayKeys, KeysOfDaysThatDoNotExistGiveNoDate) {
    ScopedTimeZone zone("Europe/Berlin");
    // These are zero and negative keys, months 13 and 0, days 0 and 32, and days past the end of
    // their month. 1900 and 2100 count as common years, since a century is a leap year only when
    // 400 divides it. Nothing rolls over: 20180230 does not turn into 2 March.
    const DayKey missing[] = {0, -20180501, 20181301, 20180001, 20180230, 20180431, 20180229,
                              21000229, 19000229, 20180100, 20180132};
    for (DayKey key : missing) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(DateFromDayKey(key));
        EXPECT_FALSE(DateFromDayKeyUTC(key));
    }
    EXPECT_TRUE(DateFromDayKey(20000229));
    EXPECT_TRUE(DateFromDayKey(20160229));
}

TEST(DayKeys, ShortKeyIsReadAsZeroPaddedYear) {
    ScopedTimeZone zone("Europe/Berlin");
    // A key is year * 10000 + month * 100 + day, so 5010101 splits into year 501, month 1 and day
    // 1. The leading zero cannot be held in a number, which is why the key read back has seven
    // digits too.
    const OptionalDate date = DateFromDayKey(5010101);
    ASSERT_TRUE(date);
    EXPECT_EQ("0501-01-01 00:00:00", text(civilOf(*date)));
    EXPECT_EQ(5010101, DayKeyFromDate(*date));
}

TEST(DayKeys, MonthDayYearGivesNoDateForDaysThatDoNotExist) {
    ScopedTimeZone zone("America/New_York");
    struct Case {
        int month, day, year;
        bool exists;
    };
    const Case cases[] = {{2, 29, 2100, false}, {2, 29, 1900, false}, {2, 29, 2000, true},
                          {2, 29, 2016, true},  {2, 30, 2016, false}, {13, 1, 2018, false},
                          {0, 1, 2018, false},  {4, 31, 2018, false}, {12, 31, 2018, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day) + "/" + std::to_string(c.year));
        EXPECT_EQ(c.exists, DateFromMonthDayYear(c.month, c.day, c.year).has_value());
        EXPECT_EQ(c.exists, DateFromMonthDayYearUTC(c.month, c.day, c.year).has_value());
        // The padded form has no optional to return and reports a day that does not exist with an
        // empty string. All three builders have to agree on each row.
        EXPECT_EQ(c.exists, !DateFromMonthDayYearPadded(c.month, c.day, c.year).empty());
    }
    EXPECT_EQ("20180501", DateFromMonthDayYearPadded(5, 1, 2018));
    EXPECT_EQ(UTCDate(2018, 5, 1), DateFromMonthDayYearUTC(5, 1, 2018));
}

// ---- Time keys and components ----

TEST(TimeKeys, TimeKeysRoundTripAndRejectTimesThatDoNotExist) {
    ScopedTimeZone zone("America/New_York");
    const Date morning = LocalDate(2018, 5, 1, 7, 5, 9);
    // 07:05:09 becomes 7 * 10000 + 5 * 100 + 9 = 70509. In May New York is four hours behind UTC,
    // hence 110509 on the next line.
    EXPECT_EQ(70509, TimeKeyFromDate(morning));
    EXPECT_EQ(110509, TimeKeyFromDateUTC(morning));
    // Unlike a day key, a time key of 0 is also a real value, midnight, as the list below shows. A
    // caller cannot tell a missing date from midnight by the key alone.
    EXPECT_EQ(0, TimeKeyFromDate(std::nullopt));

    const TimeKey keys[] = {0, 70509, 235959, 120000};
    for (TimeKey key : keys) {
        SCOPED_TRACE(key);
        const OptionalDate date = DateFromTimeKey(key);
        ASSERT_TRUE(date);
        // Only the time of day is compared; which day the returned date falls on is left open.
        EXPECT_EQ(key, TimeKeyFromDate(*date));
    }
    // One negative key, then hour 24, minute 60 and second 60. Each is refused and not carried
    // into the next unit.
    const TimeKey invalid[] = {-1, 240000, 126000, 120060};
    for (TimeKey key : invalid) EXPECT_FALSE(DateFromTimeKey(key)) << key;

    ASSERT_TRUE(DateFromHourMinuteSecond(23, 59, 58));
    EXPECT_EQ(235958, TimeKeyFromDate(*DateFromHourMinuteSecond(23, 59, 58)));
    EXPECT_FALSE(DateFromHourMinuteSecond(24, 0, 0));
}

TEST(TimeKeys, ComponentsAndTheirOutParametersMayBeLeftOut) {
    ScopedTimeZone zone("America/New_York");
    const Date date = LocalDate(2018, 5, 1, 22, 30, 15);
    int year = 0, day = 0, minute = 0;
    DateGetYearMonthDay(date, &year, nullptr, &day);
    DateGetHourMinuteSecond(date, nullptr, &minute, nullptr);
    EXPECT_EQ(2018, year);
    EXPECT_EQ(1, day);
    EXPECT_EQ(30, minute);
    int utcDay = 0, utcHour = 0;
    DateGetYearMonthDayUTC(date, nullptr, nullptr, &utcDay);
    DateGetHourMinuteSecondUTC(date, &utcHour, nullptr, nullptr);
    // 22:30 on 1 May plus four hours is 02:30 on 2 May, so the day and the hour both come out as
    // 2.
    EXPECT_EQ(2, utcDay);
    EXPECT_EQ(2, utcHour);

    // Weekdays are counted from Sunday as 1, which makes Tuesday 3.
    EXPECT_EQ(3, WeekdayOfDate(date)); // a Tuesday
    EXPECT_EQ("2018-05-01", YearMonthDayStringFromDate(date));
    EXPECT_EQ("", YearMonthDayStringFromDate(std::nullopt));
}

TEST(TimeKeys, ComponentsBuildDatesAndCombineDayWithTime) {
    ScopedTimeZone zone("Europe/Berlin");
    EXPECT_EQ(LocalDate(2018, 5, 1, 14, 30, 5), DateFromComponents(2018, 5, 1, 14, 30, 5));
    // Inside the skipped hour the time moves forward by the gap.
    EXPECT_EQ("2018-03-25 03:30:00", text(civilOf(*DateFromComponents(2018, 3, 25, 2, 30, 0))));
    // A time lost to a clock change is moved, but fields that no calendar holds are refused: 30
    // February does not become 2 March, and 24:00 does not become the next midnight.
    EXPECT_FALSE(DateFromComponents(2018, 2, 30, 0, 0, 0));
    EXPECT_FALSE(DateFromComponents(2018, 5, 1, 24, 0, 0));

    // The day comes from the first argument and the time from the second, seconds included. The
    // second date lies in winter and the first in summer, so the clock reading must be carried
    // over; reusing its UTC time would give 07:07:08.
    const Date combined = DateCombiningDayAndTime(LocalDate(2018, 5, 1, 23, 59), LocalDate(2017, 1, 9, 6, 7, 8));
    EXPECT_EQ("2018-05-01 06:07:08", text(civilOf(combined)));
}

TEST(TimeKeys, ParseYearMonthDayStringReadsEachPart) {
    struct Case {
        const char* text;
        int year, month, day;
    };
    const Case cases[] = {{"2018-05-01", 2018, 5, 1}, {"1999-12-31", 1999, 12, 31},
                          {"2018", 2018, 0, 0},       {"", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from -1 shows that a part missing from the text is set to 0 and not left
        // untouched: "2018" yields month 0 and day 0.
        int year = -1, month = -1, day = -1;
        ParseYearMonthDayString(c.text, &year, &month, &day);
        EXPECT_EQ(c.year, year);
        EXPECT_EQ(c.month, month);
        EXPECT_EQ(c.day, day);
    }
    int month = 0;
    ParseYearMonthDayString("2018-07-04", nullptr, &month, nullptr);
    EXPECT_EQ(7, month);
}

TEST(TimeKeys, CompareDateToMonthYear) {
    ScopedTimeZone zone("America/New_York");
    // Late on the last day of May it is already 1 June in UTC, so the first case gives 0 only if
    // the month is read in local time.
    const Date date = LocalDate(2018, 5, 31, 23, 0);
    struct Case {
        int month, year, expected;
    };
    // The sign tells where the date lies relative to the month. The year weighs first: January
    // 2019 has a lower month number than May but still gives -1.
    const Case cases[] = {{5, 2018, 0}, {6, 2018, -1}, {4, 2018, 1}, {1, 2019, -1}, {12, 2017, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, CompareDateToMonthYear(date, c.month, c.year)) << c.month << "/" << c.year;
    }
}

// ---- Whole-day arithmetic ----

TEST(WholeDays, DaysBetweenDatesCountsCalendarDays) {
    struct Case {
        const char* zone;
        Civil a, b;
        int32_t expected;
    };
    // Dates are counted, not elapsed hours. March 2018 in Berlin lasts 743 hours, which divided by
    // 24 and cut off would give 30 instead of 31. Two minutes across midnight count as 1, while
    // almost a full day inside one date counts as 0. The last row is 365 days of 2018 plus one.
    const Case cases[] = {
        {"Europe/Berlin", {2018, 3, 1, 0, 0, 0}, {2018, 4, 1, 0, 0, 0}, 31},
        {"Europe/Berlin", {2018, 4, 1, 0, 0, 0}, {2018, 3, 1, 0, 0, 0}, -31},
        {"Europe/Berlin", {2018, 3, 25, 0, 5, 0}, {2018, 3, 25, 23, 55, 0}, 0},
        {"Europe/Berlin", {2018, 3, 25, 23, 59, 0}, {2018, 3, 26, 0, 1, 0}, 1},
        {"Europe/Berlin", {2018, 10, 1, 0, 0, 0}, {2018, 11, 1, 0, 0, 0}, 31},
        {"America/Sao_Paulo", {2018, 10, 5, 0, 0, 0}, {2018, 11, 4, 1, 0, 0}, 30},
        {"America/Sao_Paulo", {2018, 11, 3, 23, 0, 0}, {2018, 11, 4, 1, 0, 0}, 1},
        {"America/New_York", {2016, 2, 28, 12, 0, 0}, {2016, 3, 1, 12, 0, 0}, 2},
        {"America/New_York", {2017, 12, 31, 23, 0, 0}, {2019, 1, 1, 1, 0, 0}, 366},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + text(c.a) + " -> " + text(c.b));
        ScopedTimeZone zone(c.zone);
        const Date a = LocalDate(c.a.year, c.a.month, c.a.day, c.a.hour, c.a.minute, c.a.second);
        const Date b = LocalDate(c.b.year, c.b.month, c.b.day, c.b.hour, c.b.minute, c.b.second);
        EXPECT_EQ(c.expected, DaysBetweenDates(a, b));
    }
}

TEST(WholeDays, AddingDaysKeepsTheLocalTimeOfDay) {
    struct Case {
        const char* zone;
        Civil start;
        int64_t days;
        Civil expected;
    };
    // A result that falls into a gap moves forward by the gap's length: 00:30 becomes 01:30 in Sao
    // Paulo, and 02:30 becomes 03:30 in Berlin. Only the day arrived at matters, so 3 November
    // plus 2 is midnight again. A step is not always undone by its opposite: 30 days back from
    // 01:00 stays at 01:00. For 3650 days, ten years from 2 April 2018 hold 3653 days, which leads
    // to 30 March 2028.
    const Case cases[] = {
        // Midnight of 4 November 2018 does not exist in Sao Paulo: the day starts at 01:00.
        {"America/Sao_Paulo", {2018, 10, 5, 0, 0, 0}, 30, {2018, 11, 4, 1, 0, 0}},
        {"America/Sao_Paulo", {2018, 10, 5, 0, 30, 0}, 30, {2018, 11, 4, 1, 30, 0}},
        {"America/Sao_Paulo", {2018, 10, 5, 14, 15, 30}, 30, {2018, 11, 4, 14, 15, 30}},
        {"America/Sao_Paulo", {2018, 11, 4, 1, 0, 0}, -30, {2018, 10, 5, 1, 0, 0}},
        {"America/Sao_Paulo", {2018, 11, 3, 0, 0, 0}, 2, {2018, 11, 5, 0, 0, 0}},
        {"America/Sao_Paulo", {2019, 2, 10, 0, 0, 0}, 7, {2019, 2, 17, 0, 0, 0}},
        {"Europe/Berlin", {2018, 3, 1, 0, 0, 0}, 31, {2018, 4, 1, 0, 0, 0}},
        {"Europe/Berlin", {2018, 4, 1, 0, 0, 0}, -31, {2018, 3, 1, 0, 0, 0}},
        {"Europe/Berlin", {2018, 3, 24, 2, 30, 0}, 1, {2018, 3, 25, 3, 30, 0}},
        {"Europe/Berlin", {2018, 3, 24, 18, 45, 10}, 1, {2018, 3, 25, 18, 45, 10}},
        {"America/New_York", {2018, 12, 31, 9, 0, 0}, 1, {2019, 1, 1, 9, 0, 0}},
        {"America/New_York", {2016, 3, 1, 9, 0, 0}, -1, {2016, 2, 29, 9, 0, 0}},
        {"America/New_York", {2018, 4, 2, 9, 0, 0}, 0, {2018, 4, 2, 9, 0, 0}},
        {"America/New_York", {2018, 4, 2, 9, 0, 0}, 3650, {2028, 3, 30, 9, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + text(c.start) + " + " + std::to_string(c.days));
        ScopedTimeZone zone(c.zone);
        const Date start = LocalDate(c.start.year, c.start.month, c.start.day, c.start.hour,
                                     c.start.minute, c.start.second);
        const Date result = DateByAddingDaysKeepingLocalTime(start, c.days);
        // The text carries no offset, so it could not tell the two passes of a repeated hour
        // apart; the test of the repeated hour below compares with a UTC date for that reason.
        EXPECT_EQ(text(c.expected), text(civilOf(result)));
    }
}

TEST(WholeDays, SaoPauloThirtyDaysFromTheFifthOfOctoberIsTheFourthOfNovember) {
    ScopedTimeZone zone("America/Sao_Paulo");
    const Date start = *DateFromDayKey(20181005);
    const Date later = DateByAddingDaysKeepingLocalTime(start, 30);
    EXPECT_EQ(20181104, DayKeyFromDate(later));
    // Counting forward from a day's start must reach the very moment that the key gives, so that
    // dates found either way compare equal.
    EXPECT_EQ(DateFromDayKey(20181104), later);
    EXPECT_EQ(30, DaysBetweenDates(start, later));
}

TEST(WholeDays, RepeatedHourGivesItsFirstOccurrenceAndFractionsStay) {
    ScopedTimeZone zone("Europe/Berlin");
    // 02:30 occurs twice on 28 October 2018; the first is still summer time.
    const Date result = DateByAddingDaysKeepingLocalTime(LocalDate(2018, 10, 27, 2, 30), 1);
    // Summer time is two hours ahead of UTC, so the first 02:30 is 00:30 UTC; the second would be
    // 01:30 UTC.
    EXPECT_EQ(UTCDate(2018, 10, 28, 0, 30), result);
    // A quarter of a second is exact in binary, which allows a comparison without tolerance.
    const Date fractional = LocalDate(2018, 10, 27, 12, 0).addingTimeInterval(0.25);
    EXPECT_EQ(LocalDate(2018, 10, 28, 12, 0).addingTimeInterval(0.25),
              DateByAddingDaysKeepingLocalTime(fractional, 1));
}

TEST(WholeDays, OffsetsTimeOfDayAndMinutes) {
    ScopedTimeZone zone("America/New_York");
    // The offset is that of the given date, not of today: -18000 seconds in January and -14400 in
    // July.
    EXPECT_EQ(-5 * 3600, UTCOffsetForDate(LocalDate(2018, 1, 15, 12)));
    EXPECT_EQ(-4 * 3600, UTCOffsetForDate(LocalDate(2018, 7, 15, 12)));
    EXPECT_EQ(0, UTCOffsetForDate(std::nullopt));

    // This is the second clock time minus the first, 09:30 - 08:00 = 90 minutes. Neither the
    // months between the dates nor their different offsets add to it.
    EXPECT_EQ(5400, TimeOfDayDifference(LocalDate(2018, 1, 1, 8, 0), LocalDate(2018, 7, 9, 9, 30)));
    EXPECT_EQ(-5400, TimeOfDayDifference(LocalDate(2018, 7, 9, 9, 30), LocalDate(2018, 1, 1, 8, 0)));

    EXPECT_EQ(Date(120), DateTruncatedToMinute(Date(179.9)));
    // Truncation goes towards zero, so before 1970 it moves the date later: -179.9 becomes -120,
    // not -180.
    EXPECT_EQ(Date(-120), DateTruncatedToMinute(Date(-179.9)));
    EXPECT_EQ(Date(1525168800), DateTruncatedToMinute(Date(1525168859.5)));
}

TEST(WholeDays, DaysInMonthUsesTheGregorianLeapRule) {
    struct Case {
        int month, year, days;
    };
    // The last two rows fix the answer for a month outside 1 to 12: it is 30, not an error, so the
    // result does not prove that the month was valid.
    const Case cases[] = {{1, 2018, 31},  {2, 2018, 28}, {2, 2016, 29}, {2, 2000, 29},
                          {2, 1900, 28},  {2, 2100, 28}, {4, 2018, 30}, {12, 2018, 31},
                          {13, 2018, 30}, {0, 2018, 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.days, DaysInMonth(c.month, c.year)) << c.month << "/" << c.year;
    }
}

TEST(WholeDays, DayCountersStepAcrossMonthsYearsAndLeapDays) {
    struct Case {
        int month, day, year;
        int nextMonth, nextDay, nextYear;
    };
    const Case cases[] = {
        {12, 31, 2018, 1, 1, 2019}, {2, 28, 2016, 2, 29, 2016}, {2, 29, 2016, 3, 1, 2016},
        {2, 28, 2100, 3, 1, 2100},  {4, 30, 2018, 5, 1, 2018},  {5, 14, 2018, 5, 15, 2018},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day) + "/" + std::to_string(c.year));
        // The counters change their arguments in place, so each case works on copies and keeps its
        // own values for the way back.
        int month = c.month, day = c.day, year = c.year;
        DayCounterNext(month, day, year);
        EXPECT_EQ(c.nextMonth, month);
        EXPECT_EQ(c.nextDay, day);
        EXPECT_EQ(c.nextYear, year);
        // Starts from what DayCounterNext left behind, so every row also tests the reverse step: 1
        // March 2100 must return to 28 February and not to a 29th.
        DayCounterPrevious(month, day, year);
        EXPECT_EQ(c.month, month);
        EXPECT_EQ(c.day, day);
        EXPECT_EQ(c.year, year);
    }
}

// ---- Date texts ----

TEST(DateTexts, ParsersAcceptOnlyTheirExactPatterns) {
    using Parser = OptionalDate (*)(const std::string&);
    struct Case {
        const char* name;
        Parser parse;
        const char* text;
        // An empty value means that the parser has to refuse the text.
        std::optional<double> seconds;
    };
    // Offsets are subtracted to reach UTC: 12:00 at +02:00 and 06:00 at -0400 are both 10:00. Day
    // and fraction widths are strict, so "6 Nov" and ".25" are refused, as is anything after the
    // pattern, even one space. The "local" pattern has no zone in its text, yet its 10:00 is taken
    // as UTC.
    const Case cases[] = {
        {"http", DateFromHTTPDateString, "Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"http", DateFromHTTPDateString, "Tue, 01 May 2018 10:00:00 GMT", 1525168800},
        {"http", DateFromHTTPDateString, "Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
        {"http", DateFromHTTPDateString, "Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"http", DateFromHTTPDateString, "Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
        {"http", DateFromHTTPDateString, "Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
        {"http", DateFromHTTPDateString, "Sun, 06 Now 1994 08:49:37 GMT", std::nullopt},
        {"http", DateFromHTTPDateString, "Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"http", DateFromHTTPDateString, "", std::nullopt},
        {"iso", DateFromISO8601String, "2018-05-01T10:00:00Z", 1525168800},
        {"iso", DateFromISO8601String, "2018-05-01T12:00:00+02:00", 1525168800},
        {"iso", DateFromISO8601String, "2018-05-01T06:00:00-0400", 1525168800},
        {"iso", DateFromISO8601String, "2018-05-01T10:00:00 GMT", 1525168800},
        {"iso", DateFromISO8601String, "2018-05-01T12:00:00GMT+02:00", 1525168800},
        {"iso", DateFromISO8601String, "2018-05-01T10:00:00", std::nullopt},
        {"iso", DateFromISO8601String, "2018-05-01 10:00:00Z", std::nullopt},
        {"iso", DateFromISO8601String, "2018-13-01T10:00:00Z", std::nullopt},
        {"iso", DateFromISO8601String, "2018-05-01T10:00:00.250Z", std::nullopt},
        {"iso", DateFromISO8601String, "2018-05-01T10:00:00Zjunk", std::nullopt},
        {"iso", DateFromISO8601String, "2018-05-01T25:00:00Z", std::nullopt},
        {"millis", DateFromISO8601MillisString, "2018-05-01T10:00:00.250Z", 1525168800.25},
        {"millis", DateFromISO8601MillisString, "2018-05-01T12:00:00.500+02:00", 1525168800.5},
        {"millis", DateFromISO8601MillisString, "2018-05-01T10:00:00Z", std::nullopt},
        {"millis", DateFromISO8601MillisString, "2018-05-01T10:00:00.25Z", std::nullopt},
        {"local", DateFromLocalISO8601MillisString, "2018-05-01T10:00:00.250", 1525168800.25},
        {"local", DateFromLocalISO8601MillisString, "2018-05-01T10:00:00.250Z", std::nullopt},
        {"local", DateFromLocalISO8601MillisString, "2018-02-29T10:00:00.000", std::nullopt},
    };
    ScopedTimeZone zone("America/New_York"); // none of them may read local time
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " \"" + c.text + "\"");
        const OptionalDate date = c.parse(c.text);
        ASSERT_EQ(c.seconds.has_value(), date.has_value());
        if (date) {
            EXPECT_DOUBLE_EQ(*c.seconds, date->timeIntervalSince1970());
        }
    }
}

TEST(DateTexts, ISO8601TextIsUTCAndReadsBack) {
    ScopedTimeZone zone("Europe/Berlin");
    // The offset is written without a colon, a form that DateFromISO8601String accepts, as the
    // last check here needs.
    EXPECT_EQ("2018-05-01T10:00:00+0000", ISO8601StringFromDate(UTCDate(2018, 5, 1, 10)));
    EXPECT_EQ("", ISO8601StringFromDate(std::nullopt));
    const Date date(1525168859.75);
    // The text holds whole seconds, so 0.75 is cut off and not rounded up to the next minute.
    EXPECT_EQ(Date(1525168859), DateFromISO8601String(ISO8601StringFromDate(date)));
}

class RelativeAge : public testsupport::AppTest {};

TEST_F(RelativeAge, UsesTheLargestUnitThatFits) {
    const Date now = foundation::Clock::now();
    struct Case {
        double ageSeconds;
        const char* expected;
    };
    // The age is divided by the largest unit that fits and the rest dropped: 3599 / 60 gives 59
    // minutes and 8 days give 1 week. A date in the future has no negative form and reads "0s",
    // however far ahead it is.
    const Case cases[] = {{0, "0s"},          {59, "59s"},         {90, "1m"},
                          {3599, "59m"},      {3600, "1h"},        {86399, "23h"},
                          {2 * 86400, "2d"},  {8 * 86400, "1w"},   {21 * 86400 + 5, "3w"},
                          {-30, "0s"},        {-8 * 86400, "0s"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, RelativeAgeString(now.addingTimeInterval(-c.ageSeconds))) << c.ageSeconds;
    }
    EXPECT_EQ("", RelativeAgeString(std::nullopt));
}

TEST(DateTexts, DurationRoundsMinutesAndCarriesIntoHours) {
    struct Case {
        double seconds;
        const char* expected;
    };
    // Seconds are rounded to whole minutes before the hours are split off. 7170 / 60 = 119.5
    // becomes 120, hence "2:00"; rounding after the split would give "1:60". Halves go up, so 30
    // seconds make a minute and 29 do not.
    const Case cases[] = {{7170, "2:00"}, {0, "0:00"},    {29, "0:00"},   {30, "0:01"},
                          {3600, "1:00"}, {5430, "1:31"}, {5400, "1:30"}, {36000 + 540, "10:09"},
                          {3599.9, "1:00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, DurationStringHoursMinutes(c.seconds)) << c.seconds;
    }
}

TEST_F(RelativeAge, DatesBeyondTheCalendarReadAsItsEnds) {
    // Damaged data can hold any number of seconds; every function still answers something defined.
    ScopedTimeZone zone("UTC");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double seconds;
        DayKey day;
        const char* iso;
    };
    // Too large ends at the last second of year 9999, too small at the first of year 1, and NaN,
    // which has no side, becomes 1 January 1970. With the zone set to UTC, one day column serves
    // both the local and the UTC key.
    const Case cases[] = {{1e300, 99991231, "9999-12-31T23:59:59+0000"},
                          {inf, 99991231, "9999-12-31T23:59:59+0000"},
                          {-1e300, 10101, "0001-01-01T00:00:00+0000"},
                          {-inf, 10101, "0001-01-01T00:00:00+0000"},
                          {nan, 19700101, "1970-01-01T00:00:00+0000"}};
    for (const Case& c : cases) {
        const Date date(c.seconds);
        EXPECT_FALSE(DateIsWithinCalendar(date)) << c.seconds;
        EXPECT_EQ(c.day, DayKeyFromDate(date)) << c.seconds;
        EXPECT_EQ(c.day, DayKeyFromDateUTC(date)) << c.seconds;
        EXPECT_EQ(c.iso, ISO8601StringFromDate(date)) << c.seconds;
        // Rounding functions must also cope with such input: their result still has to fall on the
        // same limiting day.
        EXPECT_EQ(c.day, DayKeyFromDate(DateTruncatedToMinute(date))) << c.seconds;
        EXPECT_EQ(c.day, DayKeyFromDate(DateStartOfDay(date))) << c.seconds;
        // These two do not use the calendar's ends: an age is left blank, as for no date, and a
        // duration falls back to zero even for 1e300.
        EXPECT_EQ("", RelativeAgeString(date)) << c.seconds;
        EXPECT_EQ("0:00", DurationStringHoursMinutes(c.seconds)) << c.seconds;
    }
    EXPECT_TRUE(DateIsWithinCalendar(UTCDate(9999, 12, 31, 23, 59, 59)));
    // The first second of year 1 in UTC still belongs to the calendar; the one before it does not.
    EXPECT_TRUE(DateIsWithinCalendar(Date(-62135596800.0)));
    EXPECT_FALSE(DateIsWithinCalendar(Date(-62135596801.0)));
}

// ---- Day ranges ----

TEST(DateDayRange, EndFollowsTheStartAcrossOffsetChanges) {
    ScopedTimeZone zone("America/Sao_Paulo");
    MNDateDayRange range = MNDateDayRange::dateDayRangeWithStartDate(*DateFromDayKey(20181020), 15);
    EXPECT_EQ(15u, range.days());
    // The end is the first day after the range: 15 days from 20 October cover up to 3 November. It
    // also lands on the day without a midnight.
    EXPECT_EQ(20181104, DayKeyFromDate(range.endDate()));

    // A move shifts the start and carries the end along, so the length stays at 15 days in both
    // directions.
    range.moveForwardBy(15);
    EXPECT_EQ(20181104, DayKeyFromDate(range.startDate()));
    EXPECT_EQ(20181119, DayKeyFromDate(range.endDate()));
    range.moveBackwardBy(30);
    EXPECT_EQ(20181005, DayKeyFromDate(range.startDate()));
    EXPECT_EQ(20181020, DayKeyFromDate(range.endDate()));
    // The end is checked against the start as it now stands, whatever hour that has after passing
    // through 4 November.
    EXPECT_EQ(DateByAddingDaysKeepingLocalTime(range.startDate(), 15), range.endDate());
}

TEST(DateDayRange, IntersectionUsesExclusiveEndsAndDaysBehindCountsDays) {
    ScopedTimeZone zone("America/New_York");
    // The optional is dereferenced unchecked, so the keys in the table must name real days, and
    // the zone must be set before the first call.
    auto range = [](DayKey start, uint64_t days) { return MNDateDayRange(*DateFromDayKey(start), days); };
    const MNDateDayRange base = range(20180501, 10); // 1-10 May
    struct Case {
        DayKey start;
        uint64_t days;
        bool intersects;
        int32_t behind;
    };
    // The base ends before 11 May, so a range from the 10th shares one day and one from the 11th
    // only touches it. In the same way 5 days from 26 April stop short of 1 May and 6 reach it.
    // The last column is the other start minus the base start, so lengths do not matter: 20 April
    // gives -11.
    const Case cases[] = {
        {20180501, 10, true, 0},   {20180510, 5, true, 9},   {20180511, 5, false, 10},
        {20180426, 5, false, -5},  {20180426, 6, true, -5},  {20180420, 30, true, -11},
        {20180503, 1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.days));
        const MNDateDayRange other = range(c.start, c.days);
        EXPECT_EQ(c.intersects, base.intersectsWith(other));
        // Intersection must not depend on which range is asked, unlike daysBehind, whose sign
        // follows the order.
        EXPECT_EQ(c.intersects, other.intersectsWith(base));
        EXPECT_EQ(c.behind, base.daysBehind(other));
    }
}
