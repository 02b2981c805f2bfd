#pragma once
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/Control.h"

namespace ui {

class PickerView;

class PickerViewDataSource : public virtual Object {
public:
    virtual int numberOfComponents(PickerView&) { return 1; }
    virtual int numberOfRows(PickerView&, int component) { return 0; }
};

class PickerViewDelegate : public virtual Object {
public:
    virtual std::optional<std::string> titleForRow(PickerView&, int row, int component) { return std::nullopt; }
    virtual std::optional<double> widthForComponent(PickerView&, int component) { return std::nullopt; }
    virtual std::optional<double> rowHeightForComponent(PickerView&, int component) { return std::nullopt; }
    // The user settled a column on a row.
    virtual void didSelectRow(PickerView&, int row, int component) {}
};

// Spinning columns of rows (216 points high). Rows are virtual: the picker keeps only the
// count of each column and asks for the titles of the few rows it shows around the selection,
// so a column can hold hundreds of thousands of rows.
class PickerView : public View {
public:
    static constexpr double kHeight = 216;

    PickerView();
    explicit PickerView(const Rect& frame);

    void setDataSource(Weak<PickerViewDataSource> d);
    void setDelegate(Weak<PickerViewDelegate> d);
    int numberOfComponents();
    int numberOfRows(int component);
    // -1 when the column has no rows.
    int selectedRow(int component);
    // Selects without telling the delegate (rows outside the column are brought into it).
    void selectRow(int row, int component, bool animated = false);
    void reloadAllComponents();
    void reloadComponent(int component);
    bool showsSelectionIndicator() const { return indicator_; }
    void setShowsSelectionIndicator(bool on) { indicator_ = on; }
    std::string titleForRow(int row, int component);

    // What a finger does: turns a column to a row and, once it settles, tells the delegate.
    void userSelectRow(int row, int component);
    // Titles asked of the delegate so far (tests: rows are not all built).
    long titlesRequested() const { return titlesRequested_; }

    Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 320, kHeight}; }
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;
    std::vector<std::string> searchableTexts() const override;

private:
    Rect componentRect(int component);
    Weak<PickerViewDataSource> dataSource_;
    Weak<PickerViewDelegate> delegate_;
    std::optional<int> components_;
    std::map<int, int> rows_;
    std::map<int, int> selected_;
    bool indicator_ = true;
    long titlesRequested_ = 0;
};

enum class DatePickerMode { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };

// A picker of a date, a time or both, within an optional minimum and maximum, with a minute
// interval. Setting the date keeps it within the limits; a user's turn rounds to the minute
// interval and sends value-changed.
class DatePicker : public Control {
public:
    DatePicker();
    explicit DatePicker(const Rect& frame);

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode mode) { mode_ = mode; setNeedsDisplay(); }
    foundation::Date date() const { return date_; }
    void setDate(foundation::Date date, bool animated = false);
    foundation::OptionalDate minimumDate() const { return min_; }
    void setMinimumDate(foundation::OptionalDate d);
    foundation::OptionalDate maximumDate() const { return max_; }
    void setMaximumDate(foundation::OptionalDate d);
    int minuteInterval() const { return interval_; }
    void setMinuteInterval(int minutes); // 1 to 30, a divisor of 60; others are ignored
    double countDownDuration() const { return countDown_; }
    void setCountDownDuration(double seconds) { countDown_ = seconds; }

    // What a finger does: turns the wheels to a date.
    void userSelectDate(foundation::Date date);

    Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 320, PickerView::kHeight}; }
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;
    // The texts of the wheels for the current date (e.g. {"April", "2", "2018"}).
    std::vector<std::string> columnTexts() const;
    // Where the wheels lie across the bounds: each as wide as the longest text it can show,
    // the rest shared out evenly.
    std::vector<Rect> columnRects() const;
    // The font of the chosen row's texts.
    static Font selectedRowFont() { return Font::systemFont(21); }

private:
    foundation::Date clamp(foundation::Date d) const;
    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    foundation::Date date_;
    foundation::OptionalDate min_, max_;
    int interval_ = 1;
    double countDown_ = 0;
};

// The Gregorian calendar's maximum range of the year unit, as the phone reports it
// (location 1, length 144,683).
struct YearRange {
    long location;
    long length;
};
YearRange GregorianMaximumYearRange();

} // namespace ui
