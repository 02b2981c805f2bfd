#pragma once
#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/Control.h"

namespace ui {

// How a finger, a pointer, a wheel or keys turn one column of a picker: the column touched,
// where the touch began and the row it showed then.
struct WheelTurn {
    static constexpr double kRowHeight = 32;
    // A move farther than this along the column turns it; less is a click on a row.
    static constexpr double kSlop = 10;
    int column = -1;
    double startY = 0;
    bool dragging = false;
    // Rows the column has turned since the touch began (upwards brings in the next rows).
    int rowsAt(double y);
    // The shown row at `y` from the chosen one in the middle of `height`, counted in rows.
    static int rowOffset(double y, double height);
};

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
    // The column at a point of the picker, or -1.
    int componentAt(Point p);
    // The column the Up and Down keys turn: the one last touched, else the first.
    int keyComponent() { return std::clamp(keyComponent_, 0, std::max(0, numberOfComponents() - 1)); }

    Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 320, kHeight}; }
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;
    std::vector<std::string> searchableTexts() const override;

protected:
    // A click on a shown row turns its column to it, a drag turns the column, the wheel turns
    // the column under the pointer a row a notch; Up and Down turn the column last touched and
    // Left and Right choose another. The delegate hears of a turn once it settles.
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    bool tracksDrag(bool horizontal) const override { return !horizontal; }
    bool scrollWheel(Point p, double dx, double dy, bool notches) override;
    bool keyPressed(const KeyStroke& key) override;

private:
    Rect componentRect(int component);
    // Turns a column by `rows` from the row it shows; tells the delegate when `settle`.
    void turn(int component, int rows, bool settle);
    WheelTurn touch_;
    int touchStartRow_ = 0;
    int keyComponent_ = 0;
    double wheelRest_ = 0;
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
    // The date the wheels show once wheel `column` (of columnTexts) is turned by `rows` from
    // `date`: each wheel goes round on its own (a month's days, a year's months, a half day's
    // hours), a day past the month's end comes back to its last day.
    foundation::Date turnedDate(foundation::Date date, int column, int rows) const;
    // The wheel at a point of the picker, or -1.
    int columnAt(Point p) const;
    int keyColumn() const { return std::clamp(keyColumn_, 0, std::max(0, static_cast<int>(columnRects().size()) - 1)); }

    Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 320, PickerView::kHeight}; }
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;
    // The texts of the wheels for the current date (e.g. {"April", "2", "2018"}).
    std::vector<std::string> columnTexts() const;
    // The text wheel `column` shows `rows` rows from the chosen one (0: the chosen row); empty
    // where it shows none, as for a year, month or day no day within the limits has.
    std::string rowText(int column, int rows) const;
    // Where the wheels lie across the bounds: each as wide as the longest text it can show,
    // the rest shared out evenly.
    std::vector<Rect> columnRects() const;
    // The font of the chosen row's texts.
    static Font selectedRowFont() { return Font::systemFont(21); }

protected:
    // The pointer, the wheel and the keys turn the wheels as they turn a picker's columns;
    // value-changed is sent once a turn settles.
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    bool tracksDrag(bool horizontal) const override { return !horizontal; }
    bool scrollWheel(Point p, double dx, double dy, bool notches) override;
    bool keyPressed(const KeyStroke& key) override;

private:
    foundation::Date clamp(foundation::Date d) const;
    // Whether wheel `column`, turned by `rows` from `from`, shows a value some day within the
    // limits has.
    bool offered(foundation::Date from, int column, int rows) const;
    // Turns wheel `column` by `rows` from `from`; sends value-changed when `settle`.
    void turn(int column, int rows, foundation::Date from, double fromCountDown, bool settle);
    WheelTurn touch_;
    foundation::Date touchStartDate_;
    double touchStartCountDown_ = 0;
    int keyColumn_ = 0;
    double wheelRest_ = 0;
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
