#pragma once
// An opened store (as the period tests use it) with helpers for reading calendar marks.

#include <cstdint>
#include <map>
#include <string>

#include "fertility/MNDataHelper.h"
#include "model/SettingKeys.h"
#include "tests/model/PeriodTestFixture.h"

namespace calendartest {

using periodtest::Day;
using periodtest::Key;

class CalendarTest : public periodtest::PeriodTest {
protected:
    // The marks of that month, as the calendar asks for them (any day of the month will do).
    static LegendsDictionary legends(int year, int month) {
        return MNDataHelper::legendsDictionaryForDate(testsupport::LocalDate(year, month, 15, 12, 0, 0));
    }
    // The entries of the dictionary that fall in that month, by day.
    static std::map<int, std::int64_t> daysOf(const LegendsDictionary& dict, int year, int month) {
        std::map<int, std::int64_t> days;
        for (int d = 1; d <= DaysInMonth(month, year); ++d) {
            auto it = dict.find(MNDataHelper::legendKey(month, d, year));
            if (it != dict.end()) days[d] = it->second;
        }
        return days;
    }
    static std::string hex(std::int64_t value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<long long>(value));
        return buffer;
    }
    // A readable form of a month's marks for failure messages: "3:0x1001 4:0x1002".
    static std::string describe(const std::map<int, std::int64_t>& days) {
        std::string text;
        for (const auto& [day, value] : days) text += std::to_string(day) + ":" + hex(value) + " ";
        return text;
    }
    static void resetCalendarSettings() {
        resetData();
        for (const char* key : {enableCDNumberKey, FertilityModeKey, IntimacyModeKey})
            defaults().removeObjectForKey(key);
    }
};

} // namespace calendartest
