/*
 * Draws and turns picker wheels: PickerView shows columns of text from a data source and a
 * delegate, DatePicker the fields of a date in the locale's order. Touches, the scroll wheel and
 * the arrow keys are all reduced to a column and a whole number of rows; PickerView makes a
 * clamped row of them, DatePicker a new date or timer value. A drag counts its rows from the value
 * held when the touch began, so it can be followed back or cancelled. While it lasts the wheels
 * move silently; the delegate or the control's targets hear once it settles.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"

namespace ui {

// Rows turned since the touch began. The content follows the finger, so moving down gives negative
// rows, the earlier ones: with a row height of 32, 50 points down is lround(1.56) = 2, returned as
// -2. Once the movement passes kSlop, `dragging` stays set, so a finger that comes back to its
// start ends a drag of 0 rows and not a click.
int WheelTurn::rowsAt(double y) {
    const double dy = y - startY;
    if (!dragging && std::abs(dy) > kSlop) dragging = true;
    return dragging ? -static_cast<int>(std::lround(dy / kRowHeight)) : 0;
}

// Rows from the middle of the view to `y`, positive below it. Anything within half a row of the
// middle is 0, the chosen row itself.
int WheelTurn::rowOffset(double y, double height) { return static_cast<int>(std::lround((y - height / 2) / kRowHeight)); }

namespace {

// Whole rows from a wheel's turn, the rest kept for the next: a notch is a row, a finger's
// points move rows of their height. Scrolling down (the content moving up) brings in the next rows.
int wheelRows(double dy, bool notches, double& rest) {
    rest += notches ? -dy : -dy / WheelTurn::kRowHeight;
    // trunc rounds towards zero, so the remainder keeps its sign and both directions behave alike:
    // three movements of 0.4 rows add up to 0.4, 0.8 and 1.2, which gives 0, 0 and 1 row and
    // leaves 0.2.
    const double whole = std::trunc(rest);
    rest -= whole;
    return static_cast<int>(whole);
}

// The column a key moves to, or the rows it turns the column by.
struct KeyTurn {
    int column = 0;
    int rows = 0;
    // False for a key that does not turn a wheel; keyPressed then returns false too.
    bool used = false;
};
KeyTurn keyTurn(const KeyStroke& key, int column, int columns) {
    switch (key.key) {
    case Key::Up: return {column, -1, true};
    case Key::Down: return {column, 1, true};
    case Key::Left: return {std::max(0, column - 1), 0, columns > 0};
    // With no columns the min gives -1, but `used` is false then, and the callers return before
    // they store the column.
    case Key::Right: return {std::min(columns - 1, column + 1), 0, columns > 0};
    default: return {column, 0, false};
    }
}

} // namespace

YearRange GregorianMaximumYearRange() { return {1, 144683}; }

PickerView::PickerView() : PickerView(Rect{0, 0, 320, kHeight}) {}
PickerView::PickerView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::whiteColor());
    // A wheel's outer rows are cut at its edges, never drawn over what lies around it.
    setClipsToBounds(true);
}

// The cached counts came from the former source, so they are dropped along with it.
void PickerView::setDataSource(Weak<PickerViewDataSource> d) {
    dataSource_ = d;
    reloadAllComponents();
}

// Needs no reload: titles and widths are asked of the delegate afresh at each draw, and the counts
// are the data source's.
void PickerView::setDelegate(Weak<PickerViewDelegate> d) {
    delegate_ = d;
    setNeedsDisplay();
}

// Asks the data source once and keeps the answer until reloadAllComponents(). A missing source or
// a negative answer counts as 0, and that 0 is kept as well.
int PickerView::numberOfComponents() {
    if (!components_) {
        auto ds = dataSource_.get();
        components_ = ds ? std::max(0, ds->numberOfComponents(*this)) : 0;
    }
    return *components_;
}

// Cached for each column until a reload, like the number of columns. A column out of range has 0
// rows, which is how many callers here recognise it.
int PickerView::numberOfRows(int component) {
    if (component < 0 || component >= numberOfComponents()) return 0;
    auto it = rows_.find(component);
    if (it != rows_.end()) return it->second;
    auto ds = dataSource_.get();
    int n = ds ? std::max(0, ds->numberOfRows(*this, component)) : 0;
    rows_[component] = n;
    return n;
}

// Clamps on reading, because a reload leaves selected_ as it was: with row 7 stored, a column that
// shrinks to 3 rows reads 2. A column that is empty or out of range gives -1, and selected_ is not
// indexed for it.
int PickerView::selectedRow(int component) {
    int n = numberOfRows(component);
    if (n == 0) return -1;
    return std::clamp(selected_[component], 0, n - 1);
}

// Moves the wheel without telling the delegate; userSelectRow() is the one that tells. A row
// beyond either end goes to that end.
void PickerView::selectRow(int row, int component, bool) {
    if (component < 0 || component >= numberOfComponents()) return;
    int n = numberOfRows(component);
    selected_[component] = n == 0 ? 0 : std::clamp(row, 0, n - 1);
    setNeedsDisplay();
}

// Forgets the counts only: they are asked again on next use, and the selected rows stay.
void PickerView::reloadAllComponents() {
    components_.reset();
    rows_.clear();
    setNeedsDisplay();
}

void PickerView::reloadComponent(int component) {
    rows_.erase(component);
    setNeedsDisplay();
}

// Empty without a delegate or for a row that does not exist, `?` when the delegate has no title
// for the row. titlesRequested_ counts just the calls that reach the delegate.
std::string PickerView::titleForRow(int row, int component) {
    auto d = delegate_.get();
    if (!d || row < 0 || row >= numberOfRows(component)) return {};
    ++titlesRequested_;
    return d->titleForRow(*this, row, component).value_or("?");
}

// A choice made by the user. The row is stored first, so a delegate that reads selectedRow() sees
// the new one, and it is given the clamped row, not the one asked for. It is told even when the
// row stays the same; the touch, scroll and key handlers test for a change beforehand.
void PickerView::userSelectRow(int row, int component) {
    if (component < 0 || component >= numberOfComponents() || numberOfRows(component) == 0) return;
    selectRow(row, component);
    if (auto d = delegate_.get()) d->didSelectRow(*this, selectedRow(component), component);
}

int PickerView::componentAt(Point p) {
    if (!bounds().contains(p)) return -1;
    for (int c = 0; c < numberOfComponents(); ++c) {
        Rect r = componentRect(c);
        // The right edge is left out, so a point on the border of two columns belongs to the right
        // one.
        if (p.x >= r.x && p.x < r.maxX()) return c;
    }
    // The margins belong to the nearest column.
    int n = numberOfComponents();
    if (n == 0) return -1;
    return p.x < componentRect(0).x ? 0 : n - 1;
}

// Turns a column from its present row. With `settle` the delegate hears of it, without it the
// wheel just moves.
void PickerView::turn(int component, int rows, bool settle) {
    int from = selectedRow(component);
    if (from < 0) return;
    if (settle) userSelectRow(from + rows, component);
    else selectRow(from + rows, component);
}

void PickerView::touchesBegan(const std::vector<Touch>& touches) {
    touch_ = {};
    if (touches.empty()) return;
    Point p = touches.front().locationIn(*this);
    int c = componentAt(p);
    if (c < 0 || numberOfRows(c) == 0) return;
    touch_.column = c;
    touch_.startY = p.y;
    touchStartRow_ = selectedRow(c);
    // The arrow keys act on the column last touched or scrolled.
    keyComponent_ = c;
}

void PickerView::touchesMoved(const std::vector<Touch>& touches) {
    if (touch_.column < 0 || touches.empty()) return;
    // rowsAt() comes first, as it is what sets `dragging`. The rows are added to the row at the
    // start of the touch: added to the present one, each move would count the whole distance
    // again.
    int rows = touch_.rowsAt(touches.front().locationIn(*this).y);
    if (touch_.dragging) selectRow(touchStartRow_ + rows, touch_.column);
}

void PickerView::touchesEnded(const std::vector<Touch>& touches) {
    // Taken out before anything else, so touch_ is already back to its initial state when the
    // delegate is called.
    WheelTurn t = std::exchange(touch_, WheelTurn{});
    if (t.column < 0 || touches.empty()) return;
    double y = touches.front().locationIn(*this).y;
    int rows = t.rowsAt(y);
    if (!t.dragging) {
        // A click on a row shown above or below the chosen one turns to it.
        rows = WheelTurn::rowOffset(y, bounds().height);
        if (rows == 0) return;
        int row = selectedRow(t.column) + rows;
        // A click past either end does nothing, where userSelectRow() would clamp it: with row 1
        // chosen, a click two rows above asks for -1 and is dropped.
        if (row < 0 || row >= numberOfRows(t.column)) return;
        userSelectRow(row, t.column);
        return;
    }
    // The final position is set silently and then compared with the starting row, so the delegate
    // hears once for a whole drag, and not at all when the wheel came back or was held at its end.
    selectRow(touchStartRow_ + rows, t.column);
    if (selectedRow(t.column) != touchStartRow_) userSelectRow(selectedRow(t.column), t.column);
}

void PickerView::touchesCancelled(const std::vector<Touch>&) {
    WheelTurn t = std::exchange(touch_, WheelTurn{});
    // The delegate heard nothing during the drag, so putting the row back needs no report. Without
    // a drag no row was changed.
    if (t.column >= 0 && t.dragging) selectRow(touchStartRow_, t.column);
}

bool PickerView::scrollWheel(Point p, double, double dy, bool notches) {
    int c = componentAt(p);
    if (c < 0 || numberOfRows(c) == 0) return false;
    keyComponent_ = c;
    int rows = wheelRows(dy, notches, wheelRest_);
    // Clamped here so that the comparison below sees a wheel already at its end, and the delegate
    // is not told of a row it knows.
    int row = std::clamp(selectedRow(c) + rows, 0, numberOfRows(c) - 1);
    if (row != selectedRow(c)) userSelectRow(row, c);
    // Handled even when no row was turned: the part of a row is kept in wheelRest_ for the next
    // movement.
    return true;
}

bool PickerView::keyPressed(const KeyStroke& key) {
    int c = keyComponent();
    KeyTurn k = keyTurn(key, c, numberOfComponents());
    if (!k.used || numberOfComponents() == 0) return false;
    keyComponent_ = k.column;
    // Left and right just choose the column for later keys. Below this, k.column equals `c`.
    if (k.rows == 0) return true;
    int row = std::clamp(selectedRow(c) + k.rows, 0, std::max(0, numberOfRows(c) - 1));
    if (numberOfRows(c) > 0 && row != selectedRow(c)) userSelectRow(row, c);
    return true;
}

// Lays the columns side by side between margins of 10 points. Columns with a width from the
// delegate get it, the others share what is left: in a view 320 wide with widths 100, none and
// none, 200 is left, so the columns start at 10, 110 and 210, each 100 wide. If the given widths
// use up the room, the others get 0. `component` must be a valid column, as it indexes `widths`
// directly.
Rect PickerView::componentRect(int component) {
    int n = std::max(1, numberOfComponents());
    auto d = delegate_.get();
    double total = 0;
    std::vector<double> widths;
    for (int c = 0; c < n; ++c) {
        double w = 0;
        if (d)
            if (auto v = d->widthForComponent(*this, c)) w = *v;
        widths.push_back(w);
        total += w;
    }
    double free = std::max(0.0, bounds().width - 20 - total);
    // 0 marks a column without a width of its own; a delegate that answers 0 means the same.
    int flexible = static_cast<int>(std::count(widths.begin(), widths.end(), 0.0));
    double x = 10;
    for (int c = 0; c < component; ++c) x += widths[c] > 0 ? widths[c] : free / std::max(1, flexible);
    double w = widths[component] > 0 ? widths[component] : free / std::max(1, flexible);
    return {x, 0, w, bounds().height};
}

void PickerView::draw(DrawingContext& ctx, const Rect&) {
    Rect b = bounds();
    // Touches are counted in WheelTurn::kRowHeight, so a click meets the row drawn under it only
    // while the two heights agree.
    double rowH = 32;
    double mid = b.height / 2;
    if (indicator_) {
        ctx.setFillColor(Color::white(0.85));
        ctx.fillRect({0, mid - rowH / 2, b.width, 0.5});
        ctx.fillRect({0, mid + rowH / 2, b.width, 0.5});
    }
    for (int c = 0; c < numberOfComponents(); ++c) {
        Rect cr = componentRect(c);
        int sel = selectedRow(c);
        if (sel < 0) continue;
        // The chosen row with up to three on each side. The second value of the grey falls by 0.22
        // a row: 0.78, 0.56, 0.34.
        for (int k = -3; k <= 3; ++k) {
            int row = sel + k;
            if (row < 0 || row >= numberOfRows(c)) continue;
            gfx::TextStyle st;
            st.font = Font::systemFont(k == 0 ? 21 : 19);
            st.alignment = TextAlignment::Center;
            st.color = k == 0 ? Color::black() : Color::white(0.5, 1.0 - std::abs(k) * 0.22);
            double y = mid + k * rowH - st.font.lineHeight() / 2;
            ctx.drawText(titleForRow(row, c), {cr.x, y, cr.width, st.font.lineHeight()}, st, 1);
        }
    }
}

std::vector<std::string> PickerView::searchableTexts() const { return View::searchableTexts(); }

std::string PickerView::describe() const {
    // The getters used here fill the cached counts and count the titles asked for, so they are not
    // const.
    auto self = const_cast<PickerView*>(this);
    std::string s = "Picker";
    for (int c = 0; c < self->numberOfComponents(); ++c) {
        int row = self->selectedRow(c);
        s += row < 0 ? " []" : " [" + quote(self->titleForRow(row, c)) + "]";
    }
    return s;
}

DatePicker::DatePicker() : DatePicker(Rect{0, 0, 320, PickerView::kHeight}) {}
// Starts at the clock's present time, with the limits not yet applied.
DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(foundation::Clock::now()) {
    setBackgroundColor(Color::whiteColor());
    setClipsToBounds(true);
}

// The maximum is applied last, so it wins if the two limits cross.
foundation::Date DatePicker::clamp(foundation::Date d) const {
    if (min_ && d < *min_) d = *min_;
    if (max_ && d > *max_) d = *max_;
    return d;
}

// Clamps but neither rounds to the minute interval nor sends value-changed; userSelectDate() does
// both.
void DatePicker::setDate(foundation::Date date, bool) {
    date_ = clamp(date);
    setNeedsDisplay();
}

// A new limit pulls the stored date inside it at once, without value-changed.
void DatePicker::setMinimumDate(foundation::OptionalDate d) {
    min_ = d;
    date_ = clamp(date_);
}

void DatePicker::setMaximumDate(foundation::OptionalDate d) {
    max_ = d;
    date_ = clamp(date_);
}

void DatePicker::setMinuteInterval(int minutes) {
    // Only divisors of 60 are taken, so the steps meet the full hour: 15 gives 0, 15, 30 and 45,
    // while 7 is ignored and the former interval stays.
    if (minutes >= 1 && minutes <= 30 && 60 % minutes == 0) interval_ = minutes;
}

// Where a date chosen by the user ends up: rounded, clamped, stored, then reported, so that a
// target reading the date sees the final one.
void DatePicker::userSelectDate(foundation::Date date) {
    double t = date.timeIntervalSince1970();
    if (mode_ != DatePickerMode::Date && interval_ > 1) {
        // Round to the minute interval within the local hour.
        std::time_t tt = static_cast<std::time_t>(std::floor(t));
        std::tm tm{};
        localtime_r(&tt, &tm);
        // With an interval of 15, 10:52:30 gives lround(3.47) = 3, so 45, and the time moves by -7
        // minutes and -30 seconds to 10:45:00. 10:53 gives 4, so 60, which runs on into 11:00.
        int minutes = static_cast<int>(std::lround(tm.tm_min / double(interval_))) * interval_;
        t += (minutes - tm.tm_min) * 60.0 - tm.tm_sec;
    }
    // Clamped after rounding, so a limit wins over the interval: with a maximum of 10:50, a time
    // rounded to 11:00 becomes 10:50.
    date_ = clamp(foundation::Date(t));
    setNeedsDisplay();
    sendActions(ControlEvent::ValueChanged);
}

namespace {

// The wheels of a date picker, each a field of the date.
enum class Wheel { Month, Day, Year, DayOfWeek, Hour, Minute, AmPm, Hours, Minutes };

// How the device's locale shows a picker's wheels: which and in what order (the order of the
// locale's own date and time patterns), its month names, its clock of 12 or 24 hours, and the
// widest text each wheel can show.
struct LocaleWheels {
    // A column number anywhere in the date picker is an index into this.
    std::vector<Wheel> order;
    // Runs parallel to `order`: needed[i] is the text width of order[i].
    std::vector<double> needed;
    std::vector<std::string> months;
    std::string am, pm;
    char hourLetter = 'h'; // the pattern's hour: h 1-12, K 0-11, H 0-23, k 1-24
    // The pattern doubles its hour letter, so 5 shows as "05".
    bool twoDigitHour = false;
    std::string dayPattern; // the date-and-time picker's day, e.g. "EEE MMM d"
};

// Where each pattern letter first stands outside quoted text.
std::map<char, size_t> fieldPositions(const std::string& pattern) {
    std::map<char, size_t> at;
    bool quoted = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A doubled quote, the pattern's way to write a quote itself, flips this twice and so
        // changes nothing. In "d 'de' MMMM" the quoted d is passed over; emplace keeps the first
        // place of a repeated letter, here 7 for M.
        if (c == '\'') quoted = !quoted;
        else if (!quoted && std::isalpha(static_cast<unsigned char>(c))) at.emplace(c, i);
    }
    return at;
}

size_t positionOf(const std::map<char, size_t>& at, std::initializer_list<char> letters) {
    // npos is the largest size_t, so it loses to every real position, and a field the pattern
    // lacks sorts last.
    size_t best = std::string::npos;
    for (char c : letters)
        if (auto it = at.find(c); it != at.end()) best = std::min(best, it->second);
    return best;
}

std::tm localFields(foundation::Date date) {
    // floor and not a plain cast, which would round dates before 1970 the wrong way: -0.5 belongs
    // to second -1, not 0.
    std::time_t tt = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

// Reads the year and the month of `tm`, so a caller that turns one of them must store it before
// asking.
int daysInMonth(const std::tm& tm) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = tm.tm_year + 1900;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return tm.tm_mon == 1 && leap ? 29 : days[((tm.tm_mon % 12) + 12) % 12];
}

// The hour as the locale's clock writes it. Midnight is 12 for h, 0 for K and H, 24 for k; 13 is 1
// for h and K, 13 for H and k.
std::string hourText(const LocaleWheels& w, int hour24) {
    int h = hour24;
    switch (w.hourLetter) {
    case 'h': h = hour24 % 12 == 0 ? 12 : hour24 % 12; break;
    case 'K': h = hour24 % 12; break;
    case 'k': h = hour24 == 0 ? 24 : hour24; break;
    default: break;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, w.twoDigitHour ? "%02d" : "%d", h);
    return buf;
}

bool twelveHours(const LocaleWheels& w) { return w.hourLetter == 'h' || w.hourLetter == 'K'; }

// Works out which wheels a mode has, in which order, and the width each needs. It formats and
// measures many texts, so localeWheels() keeps the result.
LocaleWheels makeWheels(DatePickerMode mode, const std::string& locale) {
    LocaleWheels w;
    foundation::DateFormatter f;
    f.setLocaleIdentifier(locale);
    w.months = f.monthNames(foundation::DateFormatter::Width::Wide, foundation::DateFormatter::Context::Standalone);
    // wheelText() indexes the names with a month from 0 to 11, so any other number of names is
    // replaced by the English ones.
    if (w.months.size() != 12) w.months = {"January", "February", "March", "April", "May", "June", "July",
                                           "August", "September", "October", "November", "December"};
    w.am = f.amSymbol();
    w.pm = f.pmSymbol();

    // In a skeleton `j` asks for the hour the locale prefers, so the pattern that comes back tells
    // a 12-hour clock from a 24-hour one.
    const std::string time = f.patternForSkeleton("jmm");
    const auto timeAt = fieldPositions(time);
    const size_t hourAt = positionOf(timeAt, {'h', 'H', 'k', 'K'});
    if (hourAt != std::string::npos) {
        w.hourLetter = time[hourAt];
        // "HH:mm" has H again right after the first one, "H:mm" does not.
        w.twoDigitHour = hourAt + 1 < time.size() && time[hourAt + 1] == w.hourLetter;
    }
    std::vector<Wheel> timeWheels{Wheel::Hour, Wheel::Minute};
    if (twelveHours(w)) {
        const size_t ampmAt = positionOf(timeAt, {'a', 'b', 'B'});
        // "a h:mm" puts the wheel in front, "h:mm a" at the end, where it also goes when the
        // pattern shows no such field.
        if (ampmAt != std::string::npos && hourAt != std::string::npos && ampmAt < hourAt) timeWheels.insert(timeWheels.begin(), Wheel::AmPm);
        else timeWheels.push_back(Wheel::AmPm);
    }

    switch (mode) {
    case DatePickerMode::Date: {
        const auto at = fieldPositions(f.patternForSkeleton("yMMMMd"));
        std::vector<std::pair<size_t, Wheel>> fields{
            {positionOf(at, {'M', 'L'}), Wheel::Month}, {positionOf(at, {'d'}), Wheel::Day}, {positionOf(at, {'y'}), Wheel::Year}};
        // Sorting by position turns "d MMMM y" into day, month, year and "MMMM d, y" into month,
        // day, year. Fields not found share npos and keep the order listed above.
        std::stable_sort(fields.begin(), fields.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& field : fields) w.order.push_back(field.second);
        break;
    }
    case DatePickerMode::Time: w.order = timeWheels; break;
    case DatePickerMode::DateAndTime: {
        // The locale's short day with weekday, without its commas: "Mon Apr 2", "Mo. 2. Apr.".
        std::string day;
        for (char c : f.patternForSkeleton("MMMEd"))
            if (c != ',' && !(c == ' ' && (day.empty() || day.back() == ' '))) day += c;
        while (!day.empty() && day.back() == ' ') day.pop_back();
        w.dayPattern = day;
        w.order = {Wheel::DayOfWeek};
        w.order.insert(w.order.end(), timeWheels.begin(), timeWheels.end());
        break;
    }
    case DatePickerMode::CountDownTimer: w.order = {Wheel::Hours, Wheel::Minutes}; break;
    }

    // draw() uses this font for the chosen row.
    const Font font = DatePicker::selectedRowFont();
    auto widest = [&font](const std::vector<std::string>& texts) {
        double width = 0;
        for (auto& t : texts) width = std::max(width, gfx::measureText(t, font).width);
        return width;
    };
    // Every case adds one width, which keeps `needed` in step with `order`; a new wheel needs its
    // case here as well.
    for (Wheel wheel : w.order) {
        switch (wheel) {
        case Wheel::Month: w.needed.push_back(widest(w.months)); break;
        // Number wheels are measured by a few samples, not by each value.
        case Wheel::Day: w.needed.push_back(widest({"28", "30"})); break;
        case Wheel::Year: w.needed.push_back(widest({"2000", "2888"})); break;
        case Wheel::DayOfWeek: {
            // Every weekday in every month, on two-digit days.
            foundation::DateFormatter dayFormat(w.dayPattern);
            dayFormat.setLocaleIdentifier(locale);
            std::vector<std::string> days;
            // Seven days in a row take in every weekday, and 22 to 28 exist in every month,
            // February included.
            for (int month = 0; month < 12; ++month)
                for (int mday = 22; mday <= 28; ++mday) {
                    std::tm tm{};
                    // struct tm counts years from 1900, so this is 2000.
                    tm.tm_year = 100;
                    tm.tm_mon = month;
                    tm.tm_mday = mday;
                    // Noon stays clear of the clock changes around midnight that could move the
                    // date.
                    tm.tm_hour = 12;
                    tm.tm_isdst = -1;
                    days.push_back(dayFormat.stringFromDate(foundation::Date(static_cast<double>(std::mktime(&tm)))));
                }
            w.needed.push_back(widest(days));
            break;
        }
        case Wheel::Hour: {
            std::vector<std::string> hours;
            for (int h = 0; h < 24; ++h) hours.push_back(hourText(w, h));
            w.needed.push_back(widest(hours));
            break;
        }
        case Wheel::Minute: w.needed.push_back(widest({"00", "58"})); break;
        case Wheel::AmPm: w.needed.push_back(widest({w.am, w.pm})); break;
        case Wheel::Hours: w.needed.push_back(widest({"23 hours"})); break;
        case Wheel::Minutes: w.needed.push_back(widest({"59 min"})); break;
        }
    }
    return w;
}

// The wheels of `mode` in the device's locale as it is now.
const LocaleWheels& localeWheels(DatePickerMode mode) {
    // Keyed by locale and mode, so a change of the device's locale is picked up at the next call.
    // Inserting into a std::map leaves its other elements where they are, so references handed out
    // earlier stay good; being thread_local, the cache needs no lock, and a reference belongs to
    // the thread that asked.
    thread_local std::map<std::pair<std::string, int>, LocaleWheels> cache;
    const std::string locale = foundation::DateFormatter::deviceLocaleIdentifier();
    const auto key = std::make_pair(locale, static_cast<int>(mode));
    auto found = cache.find(key);
    if (found == cache.end()) found = cache.emplace(key, makeWheels(mode, locale)).first;
    return found->second;
}

// The text of `wheel` `k` rows from the chosen one (0: the chosen row).
std::string wheelText(const LocaleWheels& w, Wheel wheel, const std::tm& tm, foundation::Date date, int k,
                             int interval, double countDown) {
    // The remainder of a negative number is negative in C++; adding n before the second % mends
    // that: one row above January is wrap(-1, 12) = 11, December.
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    switch (wheel) {
    case Wheel::Month: return w.months[static_cast<size_t>(wrap(tm.tm_mon + k, 12))];
    // Counted from 0 while wrapping: one row above day 1 in a month of 31 is wrap(-1, 31) + 1 =
    // 31.
    case Wheel::Day: return std::to_string(wrap(tm.tm_mday - 1 + k, daysInMonth(tm)) + 1);
    case Wheel::Year: return std::to_string(tm.tm_year + 1900 + k);
    // This wheel shows its chosen day alone; the neighbours are empty, so draw() skips them and a
    // click there does nothing.
    case Wheel::DayOfWeek: return k == 0 ? foundation::DateFormatter(w.dayPattern).stringFromDate(date) : "";
    case Wheel::Hour:
        // The hour goes round within its half of the day: one row below 11 PM is wrap(11 + 1, 12)
        // + 12 = 12, shown as "12" by an h clock and still PM. turnedDate() follows the same rule,
        // so the row shown is the one turned to.
        if (twelveHours(w)) return hourText(w, wrap(tm.tm_hour % 12 + k, 12) + (tm.tm_hour >= 12 ? 12 : 0));
        return hourText(w, wrap(tm.tm_hour + k, 24));
    case Wheel::Minute: {
        char buf[4];
        // The minutes go round without touching the hour: 45 with an interval of 15 is followed by
        // wrap(60, 60) = "00".
        std::snprintf(buf, sizeof buf, "%02d", wrap(tm.tm_min + k * interval, 60));
        return buf;
    }
    case Wheel::AmPm:
        // This wheel has two values and does not go round: AM has PM below it and nothing above,
        // PM has AM above it and nothing below.
        if (k == 0) return tm.tm_hour < 12 ? w.am : w.pm;
        return k == 1 && tm.tm_hour < 12 ? w.pm : (k == -1 && tm.tm_hour >= 12 ? w.am : "");
    // The timer counts in seconds: 5400 shows as "1 hours" here and "30 min" in the next wheel.
    case Wheel::Hours: return k == 0 ? std::to_string(static_cast<long>(countDown) / 3600) + " hours" : "";
    case Wheel::Minutes: return k == 0 ? std::to_string((static_cast<long>(countDown) % 3600) / 60) + " min" : "";
    }
    return "";
}

} // namespace

// The date after one wheel is turned, worked out on the local calendar fields. It neither rounds
// nor looks at the limits: turn() and offered() build on it for that. The date comes back
// unchanged for 0 rows, an unknown column, the timer's wheels or a time that mktime cannot make.
foundation::Date DatePicker::turnedDate(foundation::Date date, int column, int rows) const {
    const LocaleWheels& w = localeWheels(mode_);
    if (column < 0 || column >= static_cast<int>(w.order.size()) || rows == 0) return date;
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    std::tm tm = localFields(date);
    switch (w.order[static_cast<size_t>(column)]) {
    case Wheel::Month: {
        tm.tm_mon = wrap(tm.tm_mon + rows, 12);
        // 31 January turned to February becomes the 28th or 29th; left at 31, mktime would carry
        // it into March.
        tm.tm_mday = std::min(tm.tm_mday, daysInMonth(tm));
        break;
    }
    case Wheel::Day: tm.tm_mday = wrap(tm.tm_mday - 1 + rows, daysInMonth(tm)) + 1; break;
    case Wheel::Year: {
        tm.tm_year += rows;
        // 29 February 2024 turned one year on becomes 28 February 2025.
        tm.tm_mday = std::min(tm.tm_mday, daysInMonth(tm));
        break;
    }
    // Not wrapped, unlike the day wheel: mktime carries the overflow, so the day after 30 April is
    // 1 May.
    case Wheel::DayOfWeek: tm.tm_mday += rows; break;
    case Wheel::Hour:
        tm.tm_hour = twelveHours(w) ? wrap(tm.tm_hour % 12 + rows, 12) + (tm.tm_hour >= 12 ? 12 : 0) : wrap(tm.tm_hour + rows, 24);
        break;
    case Wheel::Minute: tm.tm_min = wrap(tm.tm_min + rows * interval_, 60); break;
    case Wheel::AmPm:
        // Any number of rows down from AM gives PM, so 9 becomes 21; further rows have nothing to
        // turn to.
        if (rows > 0 && tm.tm_hour < 12) tm.tm_hour += 12;
        else if (rows < 0 && tm.tm_hour >= 12) tm.tm_hour -= 12;
        break;
    case Wheel::Hours:
    case Wheel::Minutes: return date;
    }
    // The flag still describes the old date. -1 lets mktime find out whether summer time holds on
    // the new one; otherwise a turn across the change could shift the hour.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return date;
    // struct tm holds whole seconds, so the fraction of the old date is added back.
    return foundation::Date(static_cast<double>(t) + (date.timeIntervalSince1970() - std::floor(date.timeIntervalSince1970())));
}

// The margins count as part of the outer columns: there is no test for a left edge, and the last
// column takes whatever lies to the right.
int DatePicker::columnAt(Point p) const {
    if (!bounds().contains(p)) return -1;
    const auto rects = columnRects();
    for (size_t i = 0; i < rects.size(); ++i)
        if (p.x < rects[i].maxX() || i + 1 == rects.size()) return static_cast<int>(i);
    return -1;
}

// Every way of turning a wheel ends here. `from` and `fromCountDown` are the values to count from:
// those at the start of the touch, or the present ones for the scroll wheel and keys. Rows the
// limits do not offer are given up one at a time: with a maximum in June, 5 rows from April are
// cut to 2. `settle` marks the end of a turn, when the change is reported.
void DatePicker::turn(int column, int rows, foundation::Date from, double fromCountDown, bool settle) {
    const LocaleWheels& w = localeWheels(mode_);
    if (column < 0 || column >= static_cast<int>(w.order.size())) return;
    const Wheel wheel = w.order[static_cast<size_t>(column)];
    if (wheel == Wheel::Hours || wheel == Wheel::Minutes) {
        // The timer's hours stop at 0 and 23; its minutes go round within the hour.
        long hours = static_cast<long>(fromCountDown) / 3600, minutes = (static_cast<long>(fromCountDown) % 3600) / 60;
        // From 23:30, two more hours stay at 23, and 45 more minutes give 15 without adding an
        // hour.
        if (wheel == Wheel::Hours) hours = std::clamp(hours + rows, 0L, 23L);
        else minutes = ((minutes + rows) % 60 + 60) % 60;
        const double next = static_cast<double>(hours * 3600 + minutes * 60);
        // The last move of a drag has already stored its value in countDown_, so comparing with
        // that alone would find no change as the finger lifts; the value at the start shows it.
        const bool changed = next != countDown_ || next != fromCountDown;
        countDown_ = next;
        setNeedsDisplay();
        if (settle && changed) sendActions(ControlEvent::ValueChanged);
        return;
    }
    // A wheel turned past the last value it offers stops there: the other wheels keep theirs.
    while (rows != 0 && !offered(from, column, rows)) rows -= rows > 0 ? 1 : -1;
    // `rows` can be 0 by now, and then this is `from` itself.
    const foundation::Date to = turnedDate(from, column, rows);
    if (settle && to.timeIntervalSince1970() != from.timeIntervalSince1970()) {
        userSelectDate(to);
        return;
    }
    // Reached during a drag, or when a turn ends where it began: the date is kept within the
    // limits, but not rounded and not reported.
    date_ = clamp(to);
    setNeedsDisplay();
}

void DatePicker::touchesBegan(const std::vector<Touch>& touches) {
    touch_ = {};
    if (!isEnabled() || touches.empty()) return;
    Point p = touches.front().locationIn(*this);
    int c = columnAt(p);
    if (c < 0) return;
    touch_.column = c;
    touch_.startY = p.y;
    // Both starting values are kept, as the mode decides which of them turn() counts from.
    touchStartDate_ = date_;
    touchStartCountDown_ = countDown_;
    keyColumn_ = c;
}

void DatePicker::touchesMoved(const std::vector<Touch>& touches) {
    if (touch_.column < 0 || touches.empty()) return;
    int rows = touch_.rowsAt(touches.front().locationIn(*this).y);
    // Each move starts again from the values at the start of the touch, so a drag that goes back
    // also restores a day shortened on the way, such as the 31st after passing February.
    if (touch_.dragging) turn(touch_.column, rows, touchStartDate_, touchStartCountDown_, false);
}

void DatePicker::touchesEnded(const std::vector<Touch>& touches) {
    WheelTurn t = std::exchange(touch_, WheelTurn{});
    if (t.column < 0 || touches.empty()) return;
    double y = touches.front().locationIn(*this).y;
    int rows = t.rowsAt(y);
    if (!t.dragging) {
        // A click on a value shown above or below the chosen one turns to it.
        rows = WheelTurn::rowOffset(y, bounds().height);
        // draw() shows three rows on each side, so a click further out meets nothing, and neither
        // does one on a row without text.
        if (rows == 0 || std::abs(rows) > 3 || rowText(t.column, rows).empty()) return;
    }
    turn(t.column, rows, touchStartDate_, touchStartCountDown_, true);
}

void DatePicker::touchesCancelled(const std::vector<Touch>&) {
    WheelTurn t = std::exchange(touch_, WheelTurn{});
    if (t.column < 0 || !t.dragging) return;
    // Put back directly: the moves reported nothing, so there is nothing to take back with the
    // targets.
    date_ = touchStartDate_;
    countDown_ = touchStartCountDown_;
    setNeedsDisplay();
}

bool DatePicker::scrollWheel(Point p, double, double dy, bool notches) {
    int c = columnAt(p);
    if (!isEnabled() || c < 0) return false;
    keyColumn_ = c;
    int rows = wheelRows(dy, notches, wheelRest_);
    // Counts from the present value and settles at once, so each movement of a whole row or more
    // is a finished choice.
    if (rows != 0) turn(c, rows, date_, countDown_, true);
    return true;
}

bool DatePicker::keyPressed(const KeyStroke& key) {
    if (!isEnabled()) return false;
    int c = keyColumn();
    KeyTurn k = keyTurn(key, c, static_cast<int>(columnRects().size()));
    if (!k.used) return false;
    keyColumn_ = k.column;
    // Rows come with the up and down keys, for which `c` is also k.column.
    if (k.rows != 0) turn(c, k.rows, date_, countDown_, true);
    return true;
}

// Whether a turn of the column lands on a value within the limits. The limits are tested here for
// the year, month and day wheels; on the others each row counts as offered and clamp() has the
// last word.
bool DatePicker::offered(foundation::Date from, int column, int rows) const {
    const LocaleWheels& w = localeWheels(mode_);
    if (column < 0 || column >= static_cast<int>(w.order.size())) return false;
    const Wheel wheel = w.order[static_cast<size_t>(column)];
    if (rows == 0 || (wheel != Wheel::Year && wheel != Wheel::Month && wheel != Wheel::Day) || (!min_ && !max_)) return true;
    // A month or a year is offered while some day of it lies within the limits, as turning to
    // it stops there.
    auto field = [wheel](foundation::Date d) {
        const std::tm tm = localFields(d);
        // Months on one running count, so that December and the January after it differ by 1.
        const long months = (tm.tm_year + 1900L) * 12 + tm.tm_mon;
        if (wheel == Wheel::Year) return static_cast<long>(tm.tm_year);
        // 32 is more than any day number, so a later month outweighs any day: 1 February comes out
        // 2 above 31 January.
        return wheel == Wheel::Month ? months : months * 32 + tm.tm_mday;
    };
    // Compared in the wheel's own unit: with a minimum of 20 March, turning 5 April one month back
    // gives 5 March, which is in the same month and so offered; clamp() then makes it the 20th.
    const long value = field(turnedDate(from, column, rows));
    return !(min_ && value < field(*min_)) && !(max_ && value > field(*max_));
}

// Empty for a row that is not there, whether the column does not exist or the limits rule the row
// out; draw() and the click handling both rely on that.
std::string DatePicker::rowText(int column, int rows) const {
    const LocaleWheels& w = localeWheels(mode_);
    if (column < 0 || column >= static_cast<int>(w.order.size()) || !offered(date_, column, rows)) return {};
    return wheelText(w, w.order[static_cast<size_t>(column)], localFields(date_), date_, rows, interval_, countDown_);
}

std::vector<std::string> DatePicker::columnTexts() const {
    const LocaleWheels& w = localeWheels(mode_);
    const std::tm tm = localFields(date_);
    std::vector<std::string> out;
    for (Wheel wheel : w.order) out.push_back(wheelText(w, wheel, tm, date_, 0, interval_, countDown_));
    return out;
}

void DatePicker::draw(DrawingContext& ctx, const Rect&) {
    Rect b = bounds();
    double mid = b.height / 2, rowH = 32;
    ctx.setFillColor(Color::white(0.85));
    ctx.fillRect({0, mid - rowH / 2, b.width, 0.5});
    ctx.fillRect({0, mid + rowH / 2, b.width, 0.5});
    const auto rects = columnRects();
    for (size_t i = 0; i < rects.size(); ++i) {
        // The chosen value of each wheel with its neighbours above and below.
        for (int k = -3; k <= 3; ++k) {
            gfx::TextStyle st;
            st.font = k == 0 ? selectedRowFont() : Font::systemFont(19);
            st.alignment = TextAlignment::Center;
            st.color = k == 0 ? Color::black() : Color::white(0.5, 1.0 - std::abs(k) * 0.22);
            double h = st.font.lineHeight();
            std::string t = rowText(static_cast<int>(i), k);
            if (t.empty()) continue;
            ctx.drawText(t, {rects[i].x, mid + k * rowH - h / 2, rects[i].width, h}, st, 1);
        }
    }
}

// Gives each wheel the room for its longest text and divides the rest evenly, the columns touching
// one another between margins of 10 points.
std::vector<Rect> DatePicker::columnRects() const {
    // The longest text each wheel can show; a little room on each side of it.
    const std::vector<double>& needed = localeWheels(mode_).needed;
    constexpr double kPad = 8;
    const double room = std::max(0.0, bounds().width - 20);
    double sum = 0;
    for (auto& n : needed) sum += n + kPad;
    // May be negative. Texts of 90, 36 and 60 need 210 with their padding: a view 320 wide has
    // 300, so each wheel gains 30, and one 200 wide has 180, so each gives up 10.
    const double spare = (room - sum) / std::max<size_t>(1, needed.size());
    std::vector<Rect> out;
    double x = 10;
    for (auto& n : needed) {
        // Too little room: every wheel gives up the same share.
        const double w = std::max(0.0, n + kPad + spare);
        out.push_back({x, 0, w, bounds().height});
        x += w;
    }
    return out;
}

std::string DatePicker::describe() const {
    std::string s = "DatePicker";
    for (auto& c : columnTexts()) s += " [" + quote(c) + "]";
    return s + stateSuffix();
}

} // namespace ui
