/*
 * Checks the plain picker and the date picker: how they fetch titles, hold a choice within limits,
 * answer the user's turns and follow the device's locale. Choices made in code and turns made by
 * the user go through different calls, and the tests count notifications to tell the two apart.
 * The date picker's tests work by wheel: they read the rows around the chosen one, then send
 * touches, wheel steps or keys at points worked out from the picker's frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PickerView.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

// Data source and delegate in one, so that a single object sees both the titles asked for and the
// choices told.
struct Years : PickerViewDataSource, PickerViewDelegate {
    int numberOfComponents(PickerView&) override { return 2; }
    // Rows count from zero and titles from one: row 2017 of the second column reads "2018".
    int numberOfRows(PickerView&, int c) override { return c == 0 ? 12 : 200000; }
    std::optional<std::string> titleForRow(PickerView&, int row, int c) override {
        ++titles;
        return c == 0 ? "Month " + std::to_string(row + 1) : std::to_string(row + 1);
    }
    void didSelectRow(PickerView&, int row, int c) override { selections.push_back({row, c}); }
    // Counts the title requests, which shows whether the picker walks the whole column or asks
    // just for what it needs.
    long titles = 0;
    std::vector<std::pair<int, int>> selections;
};

class PickerTest : public uitest::UITest {};

TEST_F(PickerTest, AColumnOfTwoHundredThousandRowsIsNotBuiltRowByRow) {
    Years years;
    auto picker = std::make_shared<PickerView>();
    picker->setDataSource(&years);
    picker->setDelegate(&years);
    auto root = std::make_shared<ViewController>();
    show(root);
    root->view()->addSubview(picker);
    EXPECT_EQ(picker->numberOfRows(1), 200000);
    picker->selectRow(2017, 1);
    EXPECT_EQ(picker->selectedRow(1), 2017);
    EXPECT_TRUE(years.selections.empty()); // selecting in code tells nobody
    // Drawing makes the picker ask for the titles it shows, so the count checked further down
    // includes a real drawing.
    ASSERT_TRUE(driver.snapshot(folder_.path() / "picker.png"));
    picker->userSelectRow(199999, 1);
    // One entry alone: the user's turn is told, while the earlier selectRow on the same column
    // left no trace.
    EXPECT_EQ(years.selections, (std::vector<std::pair<int, int>>{{199999, 1}}));
    // Row 199999 reads "200000", and the first column, not yet turned, stands on its first row.
    EXPECT_NE(driver.dump().find("Picker [\"Month 1\"] [\"200000\"]"), std::string::npos) << driver.dump();
    // Drawing, the user's turn and the dump together stay under 100 requests, against 200000 rows
    // in the column.
    EXPECT_LT(years.titles, 100);
    picker->selectRow(500000, 1); // brought into the column
    EXPECT_EQ(picker->selectedRow(1), 199999);
}

TEST_F(PickerTest, TheGregorianYearRangeIsThePhones) {
    auto r = GregorianMaximumYearRange();
    EXPECT_EQ(r.location, 1);
    // The range counts from its location, so it covers the years 1 to 144683.
    EXPECT_EQ(r.length, 144683);
}

TEST_F(PickerTest, ADatePickerKeepsItsLimitsAndRoundsTheUsersTurnToTheInterval) {
    DatePicker picker;
    picker.setDatePickerMode(DatePickerMode::Time);
    auto now = testsupport::LocalDate(2018, 4, 2, 9, 0);
    picker.setMinimumDate(now);
    picker.setMaximumDate(now.addingTimeInterval(3600));
    // One minute before the lower limit, 8:59, so the picker moves it up to 9:00.
    picker.setDate(now.addingTimeInterval(-60));
    EXPECT_EQ(picker.date(), now);
    picker.setMinuteInterval(5);
    int changes = 0;
    picker.addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
    // 9:13:20 lies 1:40 from 9:15 and 3:20 from 9:10, so the nearest five minutes is 9:15 and the
    // seconds are dropped.
    picker.userSelectDate(testsupport::LocalDate(2018, 4, 2, 9, 13, 20));
    EXPECT_EQ(picker.date(), testsupport::LocalDate(2018, 4, 2, 9, 15));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picker.columnTexts(), (std::vector<std::string>{"9", "15", "AM"}));
    // The mode changes which columns show, while the date underneath stays.
    picker.setDatePickerMode(DatePickerMode::Date);
    EXPECT_EQ(picker.columnTexts(), (std::vector<std::string>{"April", "2", "2018"}));
}

// A wheel shows only the values a day within the picker's limits can have, so that neither the
// eye nor a click is led to a day the picker would not keep: at 1 January 1900 no year before it
// shows, and within a few weeks' limits neither the months nor the days outside them do.
TEST_F(PickerTest, ADatePickersWheelsShowNoValueOutsideItsLimits) {
    using testsupport::LocalDate;
    struct Case {
        const char* name;
        // An empty limit leaves that side open, as the case without limits does on both.
        foundation::OptionalDate min, max;
        foundation::Date date;
        // Month, day and year wheels, from three rows above the chosen one to three below.
        std::vector<std::vector<std::string>> rows;
    };
    // An empty text marks a row outside the limits. Month and day wheels run round while the year
    // wheel does not: above January 1900 stands October, meaning October 1900, which is allowed,
    // but 1899 is not. With the limit at 3 March, the row above day 1 would be the 31st, past the
    // limit, so it is empty.
    const Case cases[] = {
        {"the first day of the record days", LocalDate(1900, 1, 1), LocalDate(2099, 12, 31, 23, 59, 59), LocalDate(1900, 1, 1, 9),
         {{"October", "November", "December", "January", "February", "March", "April"},
          {"29", "30", "31", "1", "2", "3", "4"},
          {"", "", "", "1900", "1901", "1902", "1903"}}},
        {"the last day of the record days", LocalDate(1900, 1, 1), LocalDate(2099, 12, 31, 23, 59, 59), LocalDate(2099, 12, 31, 9),
         {{"September", "October", "November", "December", "January", "February", "March"},
          {"28", "29", "30", "31", "1", "2", "3"},
          {"2096", "2097", "2098", "2099", "", "", ""}}},
        {"limits of three weeks across two months, at their end", LocalDate(2019, 2, 10), LocalDate(2019, 3, 3),
         LocalDate(2019, 3, 3, 9),
         {{"", "", "February", "March", "", "", ""}, {"", "1", "2", "3", "", "", ""}, {"", "", "", "2019", "", "", ""}}},
        {"the same limits, at their start", LocalDate(2019, 2, 10), LocalDate(2019, 3, 3), LocalDate(2019, 2, 10, 9),
         {{"", "", "", "February", "March", "", ""}, {"", "", "", "10", "11", "12", "13"}, {"", "", "", "2019", "", "", ""}}},
        {"no limits", std::nullopt, std::nullopt, LocalDate(1900, 1, 1, 9),
         {{"October", "November", "December", "January", "February", "March", "April"},
          {"29", "30", "31", "1", "2", "3", "4"},
          {"1897", "1898", "1899", "1900", "1901", "1902", "1903"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<ViewController>();
        auto window = show(root);
        auto picker = std::make_shared<DatePicker>(Rect{0, 100, 320, PickerView::kHeight});
        picker->setDatePickerMode(DatePickerMode::Date);
        picker->setMinimumDate(c.min);
        picker->setMaximumDate(c.max);
        picker->setDate(c.date);
        root->view()->addSubview(picker);
        // Read back from the picker after the limits are in force, so the clicks are measured
        // against the date it really holds.
        const double shownAt = picker->date().timeIntervalSince1970();
        int changes = 0;
        // Added after the date is set, so the count covers nothing but what the clicks cause.
        picker->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
        for (int column = 0; column < 3; ++column) {
            std::vector<std::string> shown;
            // Offset -3 lands at index 0 and the chosen row at index 3, the order in which the
            // cases list them.
            for (int rows = -3; rows <= 3; ++rows) shown.push_back(picker->rowText(column, rows));
            EXPECT_EQ(shown, c.rows[static_cast<size_t>(column)]) << "wheel " << column;
            // A click where a wheel shows nothing turns nothing.
            for (int rows = -3; rows <= 3; ++rows) {
                // Rows with a value are skipped, since a click there may rightly turn the wheel
                // and change the date for the checks that follow.
                if (!c.rows[static_cast<size_t>(column)][static_cast<size_t>(rows + 3)].empty()) continue;
                const Rect r = picker->columnRects().at(static_cast<size_t>(column));
                // The chosen row sits in the picker's middle and each row is kRowHeight from the
                // next. The 100 is the y of the picker's frame above and has to change with it;
                // its x is 0, so the column's middle needs no shift.
                const Point at{r.midX(), 100 + PickerView::kHeight / 2 + rows * WheelTurn::kRowHeight};
                Application::shared().sendTouch(TouchPhase::Began, at);
                Application::shared().sendTouch(TouchPhase::Ended, at);
                EXPECT_EQ(picker->date().timeIntervalSince1970(), shownAt) << "a click on wheel " << column << " row " << rows;
            }
        }
        EXPECT_EQ(changes, 0);
        // Put away before the next case shows its own window in the same place.
        window->setHidden(true);
    }
}

// A wheel turned past the last value it offers stops on it, whether by the wheel, the keys or a
// drag: the month and day set on the other wheels stay, and nothing is told of a turn that moved
// nothing.
TEST_F(PickerTest, AWheelTurnedPastItsLimitsStopsAndKeepsTheOtherWheels) {
    using testsupport::LocalDate;
    // `middle` is the window height of the chosen row, where the turns begin.
    const double top = 100, middle = top + PickerView::kHeight / 2;
    struct Case {
        const char* name;
        foundation::Date min, max, date;
        int column;
        // Turns the wheel at `at` by `rows` (positive: later values).
        std::function<void(DatePicker&, Point at, int rows)> turn;
        int rows;
        std::vector<std::string> shows;
        int changes;
    };
    // One step per row, so each step that moves the wheel is told separately: five steps back from
    // 1902 reach 1900 after two and bring two changes, not five. A negative step leads to later
    // values.
    auto wheel = [](DatePicker& p, Point at, int rows) {
        for (int i = 0; i < std::abs(rows); ++i) ViewEvents::scrollWheel(p, p.convertFromWindow(at), 0, rows > 0 ? -1 : 1, true);
    };
    // The click on the chosen row turns nothing but gives the keys to this wheel. A key counts as
    // taken even when the wheel already stands at its limit.
    auto keys = [](DatePicker&, Point at, int rows) {
        Application::shared().sendTouch(TouchPhase::Began, at);
        Application::shared().sendTouch(TouchPhase::Ended, at);
        for (int i = 0; i < std::abs(rows); ++i) EXPECT_TRUE(sendKey({rows > 0 ? Key::Down : Key::Up}));
    };
    // The finger goes up for later values and down for earlier ones: -3 rows ends three row
    // heights below the start. The way is split into four moves, and the touch ends where the last
    // of them left it.
    auto drag = [](DatePicker&, Point at, int rows) {
        auto& app = Application::shared();
        app.sendTouch(TouchPhase::Began, at);
        for (int i = 1; i <= 4; ++i) app.sendTouch(TouchPhase::Moved, {at.x, at.y - rows * WheelTurn::kRowHeight * i / 4});
        app.sendTouch(TouchPhase::Ended, {at.x, at.y - rows * WheelTurn::kRowHeight});
    };
    // The upper limit is the last second of the day, so that 31 December at any hour is still
    // within it.
    const foundation::Date first = LocalDate(1900, 1, 1), last = LocalDate(2099, 12, 31, 23, 59, 59);
    // Where another wheel's value no longer fits, it is brought to the limit: turning from 20
    // February to March with a limit of 3 March gives March 3. The two further keys move nothing,
    // so one change is told.
    const Case cases[] = {
        {"the wheel: years back past 1900", first, last, LocalDate(1902, 3, 3, 9), 2, wheel, -5, {"March", "3", "1900"}, 2},
        {"the keys: years on past 2099", first, last, LocalDate(2098, 10, 20, 9), 2, keys, 4, {"October", "20", "2099"}, 1},
        {"a drag: years back past 1900", first, last, LocalDate(1901, 6, 15, 9), 2, drag, -3, {"June", "15", "1900"}, 1},
        {"the wheel at the first year moves nothing", first, last, LocalDate(1900, 7, 4, 9), 2, wheel, -2, {"July", "4", "1900"}, 0},
        {"the keys: months on past the last limit", LocalDate(2019, 2, 10), LocalDate(2019, 3, 3, 23), LocalDate(2019, 2, 20, 9), 0,
         keys, 3, {"March", "3", "2019"}, 1},
        {"the wheel: days back past the first limit", LocalDate(2019, 2, 10), LocalDate(2019, 3, 3, 23), LocalDate(2019, 2, 12, 9), 1,
         wheel, -4, {"February", "10", "2019"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<ViewController>();
        auto window = show(root);
        auto picker = std::make_shared<DatePicker>(Rect{0, top, 320, PickerView::kHeight});
        picker->setDatePickerMode(DatePickerMode::Date);
        picker->setMinimumDate(c.min);
        picker->setMaximumDate(c.max);
        picker->setDate(c.date);
        root->view()->addSubview(picker);
        int changes = 0;
        picker->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
        // The turn gets a point in the window; the picker's x is 0, so the column's own middle
        // serves as it is.
        c.turn(*picker, {picker->columnRects().at(static_cast<size_t>(c.column)).midX(), middle}, c.rows);
        EXPECT_EQ(picker->columnTexts(), c.shows);
        EXPECT_EQ(changes, c.changes);
        window->setHidden(true);
    }
}

// The wheels follow the device's language and region as the dates beside them do: a German
// device shows German month names in its own order, on a 24-hour clock.
TEST_F(PickerTest, TheWheelsFollowTheDevicesLocale) {
    struct Case {
        const char* locale;
        DatePickerMode mode;
        int month, hour;
        std::vector<std::string> texts;
    };
    // The same hour shows both clocks: 21:15 reads 9, 15, PM in en_US and 21, 15 in de_DE, which
    // has no third column. The German date also puts the day before the month.
    const Case cases[] = {
        {"en_US", DatePickerMode::Date, 4, 9, {"April", "2", "2018"}},
        {"en_US", DatePickerMode::Time, 4, 21, {"9", "15", "PM"}},
        {"en_US", DatePickerMode::DateAndTime, 4, 21, {"Mon Apr 2", "9", "15", "PM"}},
        {"de_DE", DatePickerMode::Date, 3, 9, {"2", "M\u00e4rz", "2018"}},
        {"de_DE", DatePickerMode::Time, 4, 9, {"09", "15"}},
        {"de_DE", DatePickerMode::Time, 4, 21, {"21", "15"}},
        {"de_DE", DatePickerMode::DateAndTime, 4, 21, {"Mo. 2. Apr.", "21", "15"}},
    };
    // The locale is shared by the whole process, so the old one is kept here and set again at the
    // end.
    const std::string before = foundation::Locale::currentIdentifier();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " mode " + std::to_string(static_cast<int>(c.mode)));
        foundation::Locale::setCurrentIdentifier(c.locale);
        // Region and language are set apart: the first two letters, "de" of "de_DE", become the
        // preferred language.
        foundation::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({std::string(c.locale).substr(0, 2)}));
        DatePicker picker;
        picker.setDatePickerMode(c.mode);
        picker.setDate(testsupport::LocalDate(2018, c.month, 2, c.hour, 15));
        EXPECT_EQ(picker.columnTexts(), c.texts);
        // Each text within its wheel.
        const auto rects = picker.columnRects();
        // Must hold before the loop, which uses the same index for both lists.
        ASSERT_EQ(rects.size(), c.texts.size());
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_LE(gfx::measureText(c.texts[i], DatePicker::selectedRowFont()).width, rects[i].width) << c.texts[i];
    }
    foundation::Locale::setCurrentIdentifier(before);
}

} // namespace
