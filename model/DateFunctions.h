#pragma once
// Day keys, time keys and the date that stands for a day, with whole-day arithmetic and the
// date texts of the web services. Local time follows TZ; the calendar is always Gregorian.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

// YYYYMMDD of a Gregorian calendar day (1 May 2018 is 20180501). Keys order like their days.
using DayKey = int64_t;
// HHMMSS of a time of day (07:05:09 is 70509).
using TimeKey = int64_t;

// Whether the date lies in the years 1 to 9999 (false for no number). The functions below
// read a date beyond as the nearest end of that range, and no number as 1970.
bool DateIsWithinCalendar(foundation::Date date);

// ---- Day keys and time keys ----------------------------------------------------------------

// 0 when there is no date.
DayKey DayKeyFromDate(const foundation::OptionalDate& date);
DayKey DayKeyFromDateUTC(const foundation::OptionalDate& date);
// Local midnight of that day, or 01:00 where midnight is skipped; none for a day that does not
// exist (0, month 13, 30 February, ...).
foundation::OptionalDate DateFromDayKey(DayKey key);
// Midnight UTC of that day; none for a day that does not exist.
foundation::OptionalDate DateFromDayKeyUTC(DayKey key);

// The days a record may fall on, one range for the whole program: the date panels of record
// days offer only these, the backup document carries every one of them, and a day key read from
// outside (a backup document, a partner's copy, a contacts pull) must name a real calendar day
// between them, or the whole of what was read is refused: a key like 20189999 would otherwise be
// stored and shown as a day. Days before 1970 are records like any other (a history reaching
// back decades); every day of the range converts to a date and back in every zone.
inline constexpr DayKey EarliestRecordDayKey = 19000101;
inline constexpr DayKey LatestRecordDayKey = 20991231;
bool DayKeyIsRecordable(DayKey key);
// Whether the key names a real calendar day (of any year from 1), recordable or not.
bool DayKeyIsCalendarDay(DayKey key);
// The limits of a date panel of record days: the local start of the first day and the last
// second of the last.
foundation::Date EarliestRecordDate();
foundation::Date LatestRecordDate();

// 0 when there is no date.
TimeKey TimeKeyFromDate(const foundation::OptionalDate& date);
TimeKey TimeKeyFromDateUTC(const foundation::OptionalDate& date);
// A date whose local time of day is HH:MM:SS of the key; its day (1 January 2000) means nothing.
// None when the key is not a time of day.
foundation::OptionalDate DateFromTimeKey(TimeKey key);
foundation::OptionalDate DateFromHourMinuteSecond(int hour, int minute, int second);

// The day-key text ("20180501") of that day; the empty text for a day that does not exist.
std::string DateFromMonthDayYearPadded(int month, int day, int year);
// "2018-05-01" in local time; the empty text when there is no date.
std::string YearMonthDayStringFromDate(const foundation::OptionalDate& date);
// Reads "yyyy-mm-dd": year from characters 0-3, month from 5-6, day from 8 on. A part that is
// missing or not a number gives 0. Each out-parameter may be null.
void ParseYearMonthDayString(const std::string& text, int* year, int* month, int* day);

// ---- Calendar components and dates ---------------------------------------------------------

// Out-parameters may be null.
void DateGetYearMonthDay(foundation::Date date, int* year, int* month, int* day);
void DateGetYearMonthDayUTC(foundation::Date date, int* year, int* month, int* day);
void DateGetHourMinuteSecond(foundation::Date date, int* hour, int* minute, int* second);
void DateGetHourMinuteSecondUTC(foundation::Date date, int* hour, int* minute, int* second);

// The date of that local day (midnight, or 01:00 where midnight is skipped); none for a day
// that does not exist, in the calendar or in the zone (a day its clock skipped whole).
foundation::OptionalDate DateFromMonthDayYear(int month, int day, int year);
foundation::OptionalDate DateFromMonthDayYearUTC(int month, int day, int year);
// The date of the local day on which `date` falls.
foundation::Date DateStartOfDay(foundation::Date date);
// That local moment; a time in a skipped hour moves forward by the gap. None when a component
// is out of range (month 13, 30 February, hour 24, ...).
foundation::OptionalDate DateFromComponents(int year, int month, int day, int hour, int minute,
                                            int second);
// The local day of `day` at the local time of day of `time`.
foundation::Date DateCombiningDayAndTime(foundation::Date day, foundation::Date time);
// 1 Sunday ... 7 Saturday, local.
int WeekdayOfDate(foundation::Date date);
// -1, 0 or 1 as the date's local month lies before, in or after that month.
int CompareDateToMonthYear(foundation::Date date, int month, int year);

// ---- Whole-day arithmetic ------------------------------------------------------------------

// Calendar days from the local day of a to the local day of b (negative when b comes first).
int32_t DaysBetweenDates(foundation::Date a, foundation::Date b);
// n local calendar days later (or earlier) at the same local time of day; a time that falls in
// a skipped hour moves forward by the gap.
foundation::Date DateByAddingDaysKeepingLocalTime(foundation::Date date, int64_t days);
// Local time minus UTC in seconds; 0 when there is no date.
long UTCOffsetForDate(const foundation::OptionalDate& date);
// (b - start of b's day) - (a - start of a's day), in seconds.
double TimeOfDayDifference(foundation::Date a, foundation::Date b);
foundation::Date DateTruncatedToMinute(foundation::Date date);

// Gregorian leap years; a month above 12 (or otherwise unknown) has 30 days.
int DaysInMonth(int month, int year);
// Steps a month/day/year counter one day on or back.
void DayCounterNext(int& month, int& day, int& year);
void DayCounterPrevious(int& month, int& day, int& year);

// ---- Date and time texts -------------------------------------------------------------------

// "2018-05-01T10:00:00+0000" (UTC); the empty text when there is no date.
std::string ISO8601StringFromDate(const foundation::OptionalDate& date);
// "Sun, 06 Nov 1994 08:49:37 GMT". None when the text does not fit exactly.
foundation::OptionalDate DateFromHTTPDateString(const std::string& text);
// "2018-05-01T10:00:00Z", "...+02:00", "...+0200", "... GMT", "...GMT+02:00".
foundation::OptionalDate DateFromISO8601String(const std::string& text);
// The same with milliseconds: "2018-05-01T10:00:00.250Z".
foundation::OptionalDate DateFromISO8601MillisString(const std::string& text);
// "2018-05-01T10:00:00.250" without a zone, read as UTC.
foundation::OptionalDate DateFromLocalISO8601MillisString(const std::string& text);

// Age against Clock::now() in the largest unit that fits: "3w", "2d", "5h", "1m", "42s";
// a future date gives "0s", no date the empty text.
std::string RelativeAgeString(const foundation::OptionalDate& date);
// "H:MM" with minutes rounded half away from zero (7170 s is "2:00").
std::string DurationStringHoursMinutes(double seconds);
