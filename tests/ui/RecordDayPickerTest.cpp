// The date panel of a record day turns to every day the program carries and no further: a
// period from 1965 is taken, a day before the first or after the last is not.

#include <gtest/gtest.h>

#include "model/Period.h"
#include "platform/foundation/Clock.h"
#include "tests/shell/ShellFixture.h"

using testsupport::LocalDate;

namespace {

class RecordDayPickerTest : public shelltest::ShellTest {};

TEST_F(RecordDayPickerTest, TheHomeScreensStartPanelTurnsToEveryRecordDayAndNoFurther) {
    foundation::Clock::setWall(LocalDate(2019, 3, 3, 9));
    launch();
    advance(1);
    const struct {
        const char* what;
        int year, month, day;
        const char* stopsAt; // null: the panel shows the day
    } cases[] = {
        {"the day before the first", 1899, 12, 31, "1900-01-01"},
        {"a year before the first", 1850, 6, 1, "1900-01-01"},
        {"the first day", 1900, 1, 1, nullptr},
        {"a leap day before 1970", 1964, 2, 29, nullptr},
        {"the last day before 1970", 1969, 12, 31, nullptr},
        {"the last day", 2099, 12, 31, nullptr},
        {"the day after the last", 2100, 1, 1, "2099-12-31"},
        {"6 February 1965", 1965, 2, 6, nullptr},
    };
    ASSERT_TRUE(driver.tap("period just started!"));
    ASSERT_NE(home()->datePickerView(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto picked = driver.pickDate(c.year, c.month, c.day);
        if (c.stopsAt) {
            EXPECT_FALSE(picked);
            EXPECT_EQ(picked.error, std::string("the date picker stops at ") + c.stopsAt);
        } else {
            EXPECT_TRUE(picked) << picked.error;
        }
    }
    // The last day picked is stored as it was shown.
    ASSERT_TRUE(driver.tap("Save"));
    driver.settle();
    const std::vector<Period> starts = Period::allPeriodStartDates();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts.front().yyyymmdd(), 19650206);
}

} // namespace
