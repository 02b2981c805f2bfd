// Every record day converts to its date and back, in zones whose clocks before 1970 were odd
// (local mean time, a midnight skipped for summer time), so the range the program offers is one
// its day arithmetic carries from end to end.

#include <gtest/gtest.h>

#include "model/DateFunctions.h"
#include "model/PeriodLists.h"
#include "tests/support/TestEnvironment.h"

namespace {

TEST(RecordDaysTest, EveryRecordDayConvertsToItsDateAndBackInEveryZone) {
    for (const char* zone : {"UTC", "America/New_York", "Europe/Amsterdam", "America/Sao_Paulo", "Asia/Kolkata",
                             "America/St_Johns"}) {
        SCOPED_TRACE(zone);
        testsupport::ScopedTimeZone scoped(zone);
        int failures = 0;
        std::int64_t number = DayNumberFromKey(EarliestRecordDayKey);
        foundation::OptionalDate previous;
        for (DayKey day = EarliestRecordDayKey; day <= LatestRecordDayKey && failures < 5;
             day = DayKeyFromDayNumber(++number)) {
            const foundation::OptionalDate date = DateFromDayKey(day);
            if (!date || DayKeyFromDate(date) != day || !DayKeyIsRecordable(day) ||
                (previous && DaysBetweenDates(*previous, *date) != 1) ||
                DayKeyFromDate(DateByAddingDaysKeepingLocalTime(*date, 1)) != DayKeyFromDayNumber(number + 1)) {
                ADD_FAILURE() << day;
                ++failures;
            }
            previous = date;
        }
        EXPECT_EQ(DayKeyFromDate(EarliestRecordDate()), EarliestRecordDayKey);
        EXPECT_EQ(DayKeyFromDate(LatestRecordDate()), LatestRecordDayKey);
        EXPECT_EQ(DayKeyFromDate(LatestRecordDate().addingTimeInterval(1)), 21000101);
        EXPECT_FALSE(DayKeyIsRecordable(DayKeyFromDate(EarliestRecordDate().addingTimeInterval(-1))));
    }
}

} // namespace
