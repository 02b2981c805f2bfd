/*
 * Checks how a request's first date and repetition turn into later occurrences, without going
 * through the notification center. One table of series serves both directions: nextFireDate is
 * stepped forward through each, and lastFireDate is asked at, just before and long after its
 * entries. Results are compared as local wall times, because a daily or longer repetition keeps
 * its time of day while the real span between two occurrences changes with the clock. A test must
 * therefore set its zone before it turns a wall time into a date.
 */
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/notifications/Request.h"
#include "tests/support/TestEnvironment.h"

using foundation::Date;
using notifications::Repeat;
using notifications::Request;
using testsupport::LocalDate;
using testsupport::ScopedTimeZone;

namespace {

// A local time down to the minute; seconds are not compared. The defaulted equality also lets
// whole vectors of these be compared.
struct Wall {
    int year, month, day, hour, minute;
    bool operator==(const Wall&) const = default;
};

// Lets a failed check print a readable time instead of raw bytes. It stands in the namespace of
// Wall so that the test library finds it.
std::ostream& operator<<(std::ostream& os, const Wall& w) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", w.year, w.month, w.day, w.hour, w.minute);
    return os << text;
}

// Reads the zone in force at the time of the call. The offsets are needed because tm counts years
// from 1900 and months from 0: April 2018 arrives as 118 and 3.
Wall wallOf(Date date) {
    std::time_t t = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

Date dateOf(const Wall& w) { return LocalDate(w.year, w.month, w.day, w.hour, w.minute); }

// The first `n` occurrences, each asked for as the next one after the previous.
std::vector<Wall> occurrences(const Request& request, int n) {
    std::vector<Wall> out;
    // nextFireDate looks strictly after the given time, so starting a second early makes the first
    // date itself the first result.
    Date after = request.fireDate.addingTimeInterval(-1);
    for (int i = 0; i < n; ++i) {
        auto next = notifications::nextFireDate(request, after);
        // A series without repetition ends here, leaving fewer than n entries.
        if (!next) break;
        out.push_back(wallOf(*next));
        after = *next;
    }
    return out;
}

struct SeriesCase {
    const char* name;
    const char* zone;
    Repeat repeat;
    Wall first;
    // Starts with the first date itself, followed by its successors without a gap; the tests rely
    // on neighbours in this list being consecutive occurrences.
    std::vector<Wall> expected;
};

// Covers both clock changes in two zones, short months, leap years and year ends. In the hourly
// series 01:30 is followed by 03:30, because 02:30 does not exist in New York on 11 March 2018 and
// the step is a real hour.
std::vector<SeriesCase> seriesCases() {
    return {
        {"daily over the spring change", "Europe/Berlin", Repeat::Day, {2018, 3, 24, 7, 0},
         {{2018, 3, 24, 7, 0}, {2018, 3, 25, 7, 0}, {2018, 3, 26, 7, 0}}},
        {"daily over the autumn change", "Europe/Berlin", Repeat::Day, {2018, 10, 27, 7, 0},
         {{2018, 10, 27, 7, 0}, {2018, 10, 28, 7, 0}, {2018, 10, 29, 7, 0}}},
        {"daily over the spring change", "America/New_York", Repeat::Day, {2018, 3, 10, 7, 0},
         {{2018, 3, 10, 7, 0}, {2018, 3, 11, 7, 0}, {2018, 3, 12, 7, 0}}},
        {"daily over the autumn change", "America/New_York", Repeat::Day, {2018, 11, 3, 7, 0},
         {{2018, 11, 3, 7, 0}, {2018, 11, 4, 7, 0}, {2018, 11, 5, 7, 0}}},
        {"weekly over the spring change", "Europe/Berlin", Repeat::Week, {2018, 3, 20, 7, 0},
         {{2018, 3, 20, 7, 0}, {2018, 3, 27, 7, 0}, {2018, 4, 3, 7, 0}}},
        {"weekly over the autumn change", "America/New_York", Repeat::Week, {2018, 10, 30, 21, 15},
         {{2018, 10, 30, 21, 15}, {2018, 11, 6, 21, 15}, {2018, 11, 13, 21, 15}}},
        {"weekly over the year end", "America/New_York", Repeat::Week, {2018, 12, 27, 7, 0},
         {{2018, 12, 27, 7, 0}, {2019, 1, 3, 7, 0}}},
        {"monthly from the 31st", "America/New_York", Repeat::Month, {2018, 1, 31, 9, 0},
         {{2018, 1, 31, 9, 0}, {2018, 2, 28, 9, 0}, {2018, 3, 31, 9, 0}, {2018, 4, 30, 9, 0}, {2018, 5, 31, 9, 0}}},
        {"monthly from the 31st in a leap year", "Europe/Berlin", Repeat::Month, {2020, 1, 31, 7, 0},
         {{2020, 1, 31, 7, 0}, {2020, 2, 29, 7, 0}, {2020, 3, 31, 7, 0}}},
        {"monthly over the year end", "Europe/Berlin", Repeat::Month, {2018, 11, 30, 7, 0},
         {{2018, 11, 30, 7, 0}, {2018, 12, 30, 7, 0}, {2019, 1, 30, 7, 0}, {2019, 2, 28, 7, 0}, {2019, 3, 30, 7, 0}}},
        {"yearly from 29 February", "America/New_York", Repeat::Year, {2016, 2, 29, 7, 0},
         {{2016, 2, 29, 7, 0}, {2017, 2, 28, 7, 0}, {2018, 2, 28, 7, 0}, {2019, 2, 28, 7, 0}, {2020, 2, 29, 7, 0}}},
        // Fixed spans: the hour the clock skips is not fired twice or waited for.
        {"hourly over the spring change", "America/New_York", Repeat::Hour, {2018, 3, 11, 0, 30},
         {{2018, 3, 11, 0, 30}, {2018, 3, 11, 1, 30}, {2018, 3, 11, 3, 30}, {2018, 3, 11, 4, 30}}},
        {"every minute", "Europe/Berlin", Repeat::Minute, {2018, 4, 2, 23, 59},
         {{2018, 4, 2, 23, 59}, {2018, 4, 3, 0, 0}, {2018, 4, 3, 0, 1}}},
        {"one-shot", "Europe/Berlin", Repeat::None, {2018, 4, 2, 7, 0}, {{2018, 4, 2, 7, 0}}},
    };
}

} // namespace

TEST(FireDate, RepetitionsFollowTheLocalCalendar) {
    for (const auto& c : seriesCases()) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.zone);
        ScopedTimeZone zone(c.zone);
        Request request;
        request.fireDate = dateOf(c.first);
        request.repeat = c.repeat;
        // A one-shot series is asked for one entry more than expected: the comparison adds 1, so
        // two are requested and only one may come back.
        EXPECT_EQ(occurrences(request, static_cast<int>(c.expected.size()) + (c.repeat == Repeat::None)), c.expected);
    }
}

// The occurrence a passed time stands for: at an occurrence it is that one, just before the
// next it is still that one, long after the series it is the latest.
TEST(FireDate, TheLastOccurrenceNotLaterThanATime) {
    for (const auto& c : seriesCases()) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.zone);
        ScopedTimeZone zone(c.zone);
        Request request;
        request.fireDate = dateOf(c.first);
        request.repeat = c.repeat;
        // Before the first date there is no occurrence to stand for the time, so the result is
        // empty.
        EXPECT_FALSE(notifications::lastFireDate(request, request.fireDate.addingTimeInterval(-1)));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const Date at = dateOf(c.expected[i]);
            auto last = notifications::lastFireDate(request, at);
            // Stops the test here, since an empty result must not be dereferenced on the next
            // line.
            ASSERT_TRUE(last) << c.expected[i];
            EXPECT_EQ(wallOf(*last), c.expected[i]) << "at the occurrence";
            if (i + 1 < c.expected.size()) {
                // One second before the following occurrence the current one must still be the
                // answer, which fixes the border between the two.
                last = notifications::lastFireDate(request, dateOf(c.expected[i + 1]).addingTimeInterval(-1));
                ASSERT_TRUE(last) << c.expected[i];
                EXPECT_EQ(wallOf(*last), c.expected[i]) << "a second before the next";
            }
        }
        // Far past the series: the one before the next occurrence.
        const Date late = dateOf(c.expected.back()).addingTimeInterval(400 * 86400.0 + 17);
        auto last = notifications::lastFireDate(request, late);
        ASSERT_TRUE(last);
        EXPECT_LE(*last, late);
        if (c.repeat == Repeat::None) {
            EXPECT_EQ(*last, request.fireDate);
        } else {
            // The table has no entry this far out, so the result is checked against nextFireDate:
            // if the occurrence after it lies beyond late, none was missed.
            auto next = notifications::nextFireDate(request, *last);
            ASSERT_TRUE(next);
            EXPECT_GT(*next, late) << "nothing between the last and the next";
        }
    }
}

// From 07:00 to 07:00 the night of 25 March 2018 lasts 23 hours in Berlin and that of 28 October
// lasts 25. Adding 86400 seconds would give 08:00 in spring and 06:00 in autumn.
TEST(FireDate, DailyKeepsTheWallTimeSoTheSpanAcrossAChangeIsNotADay) {
    ScopedTimeZone zone("Europe/Berlin");
    Request request;
    request.fireDate = LocalDate(2018, 3, 24, 7, 0);
    request.repeat = Repeat::Day;
    auto spring = notifications::nextFireDate(request, request.fireDate);
    ASSERT_TRUE(spring);
    EXPECT_EQ(spring->timeIntervalSince(request.fireDate), 23 * 3600.0);

    request.fireDate = LocalDate(2018, 10, 27, 7, 0);
    auto autumn = notifications::nextFireDate(request, request.fireDate);
    ASSERT_TRUE(autumn);
    EXPECT_EQ(autumn->timeIntervalSince(request.fireDate), 25 * 3600.0);
}

// In Berlin the clock goes from 02:00 to 03:00 on 25 March 2018, so a request for 02:30 has no
// exact time that day.
TEST(FireDate, ADailyTimeTheClockSkipsMovesOnThatDayOnlyAndComesBack) {
    ScopedTimeZone zone("Europe/Berlin");
    Request request;
    request.fireDate = LocalDate(2018, 3, 24, 2, 30);
    request.repeat = Repeat::Day;
    auto series = occurrences(request, 3);
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0], (Wall{2018, 3, 24, 2, 30}));
    // Only day and hour are checked; the minute within the moved hour is left open.
    EXPECT_EQ(series[1].day, 25);
    EXPECT_EQ(series[1].hour, 3) << "02:30 does not exist that night";
    // Back at 02:30, so the series follows its original time of day and does not go on from the
    // moved one.
    EXPECT_EQ(series[2], (Wall{2018, 3, 26, 2, 30}));
}

TEST(FireDate, APassedFirstDateRollsForwardToTheNextOccurrenceAfterTheGivenTime) {
    ScopedTimeZone zone("America/New_York");
    struct Case {
        const char* name;
        Repeat repeat;
        Wall first;
        // The limit is exclusive: an occurrence at exactly this time does not count, and the next
        // one is expected.
        Wall after;
        std::optional<Wall> expected;
    };
    // Almost all cases ask from Monday 2 April 2018, 09:00. A weekly request from Monday 1 January
    // at 07:00 has just passed and gives the 9th, while one from Tuesday 2 January gives the 3rd.
    const std::vector<Case> cases = {
        {"one-shot in the future", Repeat::None, {2018, 4, 3, 7, 0}, {2018, 4, 2, 9, 0}, Wall{2018, 4, 3, 7, 0}},
        {"one-shot passed", Repeat::None, {2018, 4, 1, 7, 0}, {2018, 4, 2, 9, 0}, std::nullopt},
        {"one-shot exactly now", Repeat::None, {2018, 4, 2, 9, 0}, {2018, 4, 2, 9, 0}, std::nullopt},
        {"daily, time of day passed", Repeat::Day, {2018, 3, 1, 7, 0}, {2018, 4, 2, 9, 0}, Wall{2018, 4, 3, 7, 0}},
        {"daily, time of day to come", Repeat::Day, {2018, 3, 1, 10, 0}, {2018, 4, 2, 9, 0}, Wall{2018, 4, 2, 10, 0}},
        {"daily, strictly after an occurrence", Repeat::Day, {2018, 3, 1, 9, 0}, {2018, 4, 2, 9, 0}, Wall{2018, 4, 3, 9, 0}},
        {"daily from ten years back", Repeat::Day, {2008, 1, 1, 7, 0}, {2018, 4, 2, 9, 0}, Wall{2018, 4, 3, 7, 0}},
        {"weekly from a Monday in winter", Repeat::Week, {2018, 1, 1, 7, 0}, {2018, 4, 2, 9, 0}, Wall{2018, 4, 9, 7, 0}},
        {"weekly from a Tuesday in winter", Repeat::Week, {2018, 1, 2, 7, 0}, {2018, 4, 2, 9, 0}, Wall{2018, 4, 3, 7, 0}},
        {"monthly from the 31st", Repeat::Month, {2018, 1, 31, 7, 0}, {2018, 4, 2, 9, 0}, Wall{2018, 4, 30, 7, 0}},
        {"monthly, later this month", Repeat::Month, {2017, 6, 2, 10, 0}, {2018, 4, 2, 9, 0}, Wall{2018, 4, 2, 10, 0}},
        {"yearly", Repeat::Year, {2010, 4, 1, 7, 0}, {2018, 4, 2, 9, 0}, Wall{2019, 4, 1, 7, 0}},
        {"hourly", Repeat::Hour, {2018, 4, 1, 7, 20}, {2018, 4, 2, 9, 0}, Wall{2018, 4, 2, 9, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request request;
        request.fireDate = dateOf(c.first);
        request.repeat = c.repeat;
        auto next = notifications::nextFireDate(request, dateOf(c.after));
        // Ends the test on a mismatch, so that the expected value is read below only when there is
        // one.
        ASSERT_EQ(next.has_value(), c.expected.has_value());
        if (next) {
            EXPECT_EQ(wallOf(*next), *c.expected);
        }
    }
}

// Stored numbers are matched as whole values. 12 is none of the known units and gives no
// repetition, rather than the nearest one.
TEST(FireDate, StoredUnitNumbersConvertAndUnknownOnesDoNotRepeat) {
    EXPECT_EQ(notifications::repeatFromUnit(0), Repeat::None);
    EXPECT_EQ(notifications::repeatFromUnit(16), Repeat::Day);
    EXPECT_EQ(notifications::repeatFromUnit(256), Repeat::Week);
    EXPECT_EQ(notifications::repeatFromUnit(8), Repeat::Month);
    EXPECT_EQ(notifications::repeatFromUnit(12), Repeat::None);
}
