#pragma once
// The month grid: a header with the month's name, the weekday initials and buttons for the
// neighbouring months, then one cell per day. It keeps the selected day and places the mark view
// that its data source builds for each day inside that day's cell. It knows nothing of periods.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class CalendarView;

// Day text "month/day/year" without leading zeros ("4/5/2018") -> that day's mark view.
using CalendarLegendViews = std::map<std::string, std::shared_ptr<ui::View>>;

class CalendarViewDataSource : public virtual ui::Object {
public:
    virtual CalendarLegendViews calendarViewLegendViewForMonth(CalendarView&, int month, int year) { return {}; }
};

class CalendarViewDelegate : public virtual ui::Object {
public:
    virtual void calendarViewDidSelectForDate(CalendarView&, foundation::Date) {}
    // The grid was rebuilt; sent before the mark views are fetched.
    virtual void calendarViewDidUpdate(CalendarView&) {}
    virtual void calendarViewDidSelectMonthYear(CalendarView&) {}
};

class CalendarView : public ui::View {
public:
    // Day labels are tagged kDayTagBase + day; nothing else in the grid has a tag that high.
    static constexpr long kDayTagBase = 1000;
    static constexpr double kHeaderHeight = 72;
    // After the mark views are placed the month buttons wait this long before taking touches,
    // so a quick second tap cannot step past a month that was never drawn.
    static constexpr double kButtonDelay = 0.25;

    explicit CalendarView(const ui::Rect& frame = {0, 0, 320, 0});

    foundation::Date date() const { return date_; }
    // Also sets the shown month and the selected day; `update` shows it.
    void setDate(foundation::Date date);

    std::int64_t year() const { return year_; }
    std::int64_t month() const { return month_; }
    std::int64_t todayYear() const { return todayYear_; }
    std::int64_t todayMonth() const { return todayMonth_; }
    std::int64_t todayDay() const { return todayDay_; }
    std::int64_t actualTodayYear() const { return actualTodayYear_; }
    std::int64_t actualTodayMonth() const { return actualTodayMonth_; }
    std::int64_t actualTodayDay() const { return actualTodayDay_; }

    // 1 Sunday ... 7 Saturday: the region's first weekday, read at every update unless fixed.
    int firstWeekday() const { return firstWeekday_; }
    void setFirstWeekdayOverride(std::optional<int> weekday);

    std::int32_t cellWidth() const { return cellWidth_; }
    std::int32_t cellHeight() const { return cellHeight_; }
    std::int32_t maxCellWidth() const { return maxCellWidth_; }
    std::int32_t maxCellHeight() const { return maxCellHeight_; }
    const std::array<std::int32_t, 7>& columnWidths() const { return columnWidths_; }
    const std::array<std::int32_t, 7>& columnLefts() const { return columnLefts_; }

    ui::Label* selectedView() const { return selectedView_; }
    ui::Label* dayLabel(int day) const;
    const std::shared_ptr<ui::Button>& prevButton() const { return prevButton_; }
    const std::shared_ptr<ui::Button>& nextButton() const { return nextButton_; }
    const std::shared_ptr<ui::Label>& prevLabel() const { return prevLabel_; }
    const std::shared_ptr<ui::Label>& nextLabel() const { return nextLabel_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& todayView() const { return todayView_; }

    ui::Color highlightColor() const { return highlightColor_; }
    void setHighlightColor(const ui::Color& color) { highlightColor_ = color; }
    ui::Color selectedCellColor() const { return selectedCellColor_; }
    void setSelectedCellColor(const ui::Color& color) { selectedCellColor_ = color; }

    void setDataSource(ui::Weak<CalendarViewDataSource> dataSource) { dataSource_ = dataSource; }
    void setDelegate(ui::Weak<CalendarViewDelegate> delegate) { delegate_ = delegate; }

    // Rebuilds every cell, selects a day, tells the delegate and fetches the mark views.
    void update();
    // Fetches the mark views again on the next turn of the loop; the cells stay.
    void updateLegendsOnly();

    double getHeight() const;
    int getRowsNeeded() const;
    // The days of the shown month (Gregorian).
    int maxDay() const;

    void prevMonth();
    void nextMonth();
    void chooseMonthYear();

    void setFrame(const ui::Rect& frame) override;
    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;

protected:
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<ui::Touch>& touches) override;

private:
    // Today by the clock, which the screen may have stayed open past.
    void readToday();
    void setup();
    void computeCellSize();
    void addDayLabels();
    void addPrevNextButtons();
    void enablePrevNextButtons();
    void getLegends();
    void changeMonth();
    void selectDayLabel(ui::Label* label);
    void tellSelection();
    int firstColumn() const;

    foundation::Date date_;
    std::int64_t year_ = 0, month_ = 0;
    std::int64_t todayYear_ = 0, todayMonth_ = 0, todayDay_ = 0;
    std::int64_t actualTodayYear_ = 0, actualTodayMonth_ = 0, actualTodayDay_ = 0;
    int firstWeekday_ = 1;
    std::optional<int> firstWeekdayOverride_;
    std::int32_t cellWidth_ = 0, cellHeight_ = 0, maxCellWidth_ = 0, maxCellHeight_ = 0;
    std::array<std::int32_t, 7> columnWidths_{};
    std::array<std::int32_t, 7> columnLefts_{};
    ui::Label* selectedView_ = nullptr;
    std::shared_ptr<ui::Button> prevButton_, nextButton_;
    std::shared_ptr<ui::Label> prevLabel_, nextLabel_, titleLabel_;
    std::shared_ptr<ui::View> todayView_;
    ui::Color highlightColor_ = ui::Color::black();
    ui::Color selectedCellColor_ = ui::Color::white(0.85);
    ui::Weak<CalendarViewDataSource> dataSource_;
    ui::Weak<CalendarViewDelegate> delegate_;
    // Counts updates, so that a delayed step meant for an earlier build does nothing.
    std::uint64_t generation_ = 0;
    bool settingFrame_ = false;
};
