#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/foundation/Clock.h"
#include "platform/ui/Label.h"

namespace ui {

YearRange GregorianMaximumYearRange() { return {1, 144683}; }

PickerView::PickerView() : PickerView(Rect{0, 0, 320, kHeight}) {}
PickerView::PickerView(const Rect& frame) : View(frame) { setBackgroundColor(Color::whiteColor()); }

void PickerView::setDataSource(Weak<PickerViewDataSource> d) {
    dataSource_ = d;
    reloadAllComponents();
}

void PickerView::setDelegate(Weak<PickerViewDelegate> d) {
    delegate_ = d;
    setNeedsDisplay();
}

int PickerView::numberOfComponents() {
    if (!components_) {
        auto ds = dataSource_.get();
        components_ = ds ? std::max(0, ds->numberOfComponents(*this)) : 0;
    }
    return *components_;
}

int PickerView::numberOfRows(int component) {
    if (component < 0 || component >= numberOfComponents()) return 0;
    auto it = rows_.find(component);
    if (it != rows_.end()) return it->second;
    auto ds = dataSource_.get();
    int n = ds ? std::max(0, ds->numberOfRows(*this, component)) : 0;
    rows_[component] = n;
    return n;
}

int PickerView::selectedRow(int component) {
    int n = numberOfRows(component);
    if (n == 0) return -1;
    return std::clamp(selected_[component], 0, n - 1);
}

void PickerView::selectRow(int row, int component, bool) {
    if (component < 0 || component >= numberOfComponents()) return;
    int n = numberOfRows(component);
    selected_[component] = n == 0 ? 0 : std::clamp(row, 0, n - 1);
    setNeedsDisplay();
}

void PickerView::reloadAllComponents() {
    components_.reset();
    rows_.clear();
    setNeedsDisplay();
}

void PickerView::reloadComponent(int component) {
    rows_.erase(component);
    setNeedsDisplay();
}

std::string PickerView::titleForRow(int row, int component) {
    auto d = delegate_.get();
    if (!d || row < 0 || row >= numberOfRows(component)) return {};
    ++titlesRequested_;
    return d->titleForRow(*this, row, component).value_or("?");
}

void PickerView::userSelectRow(int row, int component) {
    if (component < 0 || component >= numberOfComponents() || numberOfRows(component) == 0) return;
    selectRow(row, component);
    if (auto d = delegate_.get()) d->didSelectRow(*this, selectedRow(component), component);
}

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
    int flexible = static_cast<int>(std::count(widths.begin(), widths.end(), 0.0));
    double x = 10;
    for (int c = 0; c < component; ++c) x += widths[c] > 0 ? widths[c] : free / std::max(1, flexible);
    double w = widths[component] > 0 ? widths[component] : free / std::max(1, flexible);
    return {x, 0, w, bounds().height};
}

void PickerView::draw(DrawingContext& ctx, const Rect&) {
    Rect b = bounds();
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
    auto self = const_cast<PickerView*>(this);
    std::string s = "Picker";
    for (int c = 0; c < self->numberOfComponents(); ++c) {
        int row = self->selectedRow(c);
        s += row < 0 ? " []" : " [" + quote(self->titleForRow(row, c)) + "]";
    }
    return s;
}

DatePicker::DatePicker() : DatePicker(Rect{0, 0, 320, PickerView::kHeight}) {}
DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(foundation::Clock::now()) {
    setBackgroundColor(Color::whiteColor());
}

foundation::Date DatePicker::clamp(foundation::Date d) const {
    if (min_ && d < *min_) d = *min_;
    if (max_ && d > *max_) d = *max_;
    return d;
}

void DatePicker::setDate(foundation::Date date, bool) {
    date_ = clamp(date);
    setNeedsDisplay();
}

void DatePicker::setMinimumDate(foundation::OptionalDate d) {
    min_ = d;
    date_ = clamp(date_);
}

void DatePicker::setMaximumDate(foundation::OptionalDate d) {
    max_ = d;
    date_ = clamp(date_);
}

void DatePicker::setMinuteInterval(int minutes) {
    if (minutes >= 1 && minutes <= 30 && 60 % minutes == 0) interval_ = minutes;
}

void DatePicker::userSelectDate(foundation::Date date) {
    double t = date.timeIntervalSince1970();
    if (mode_ != DatePickerMode::Date && interval_ > 1) {
        // Round to the minute interval within the local hour.
        std::time_t tt = static_cast<std::time_t>(std::floor(t));
        std::tm tm{};
        localtime_r(&tt, &tm);
        int minutes = static_cast<int>(std::lround(tm.tm_min / double(interval_))) * interval_;
        t += (minutes - tm.tm_min) * 60.0 - tm.tm_sec;
    }
    date_ = clamp(foundation::Date(t));
    setNeedsDisplay();
    sendActions(ControlEvent::ValueChanged);
}

std::vector<std::string> DatePicker::columnTexts() const {
    static const char* months[] = {"January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December"};
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t tt = static_cast<std::time_t>(std::floor(date_.timeIntervalSince1970()));
    std::tm tm{};
    localtime_r(&tt, &tm);
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char minute[4];
    std::snprintf(minute, sizeof minute, "%02d", tm.tm_min);
    std::string ampm = tm.tm_hour < 12 ? "AM" : "PM";
    switch (mode_) {
    case DatePickerMode::Date: return {months[tm.tm_mon], std::to_string(tm.tm_mday), std::to_string(tm.tm_year + 1900)};
    case DatePickerMode::Time: return {std::to_string(hour12), minute, ampm};
    case DatePickerMode::DateAndTime:
        return {std::string(days[tm.tm_wday]) + " " + shortMonths[tm.tm_mon] + " " + std::to_string(tm.tm_mday),
                std::to_string(hour12), minute, ampm};
    case DatePickerMode::CountDownTimer: {
        long s = static_cast<long>(countDown_);
        return {std::to_string(s / 3600) + " hours", std::to_string((s % 3600) / 60) + " min"};
    }
    }
    return {};
}

void DatePicker::draw(DrawingContext& ctx, const Rect&) {
    Rect b = bounds();
    auto cols = columnTexts();
    double mid = b.height / 2, rowH = 32;
    ctx.setFillColor(Color::white(0.85));
    ctx.fillRect({0, mid - rowH / 2, b.width, 0.5});
    ctx.fillRect({0, mid + rowH / 2, b.width, 0.5});
    static const char* months[] = {"January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December"};
    std::time_t tt = static_cast<std::time_t>(std::floor(date_.timeIntervalSince1970()));
    std::tm tm{};
    localtime_r(&tt, &tm);
    // The neighbours shown above and below the chosen value of each wheel.
    auto neighbour = [&](size_t column, int k) -> std::string {
        auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
        switch (mode_) {
        case DatePickerMode::Date:
            if (column == 0) return months[wrap(tm.tm_mon + k, 12)];
            if (column == 1) return std::to_string(wrap(tm.tm_mday - 1 + k, 31) + 1);
            return std::to_string(tm.tm_year + 1900 + k);
        case DatePickerMode::Time:
        case DatePickerMode::DateAndTime: {
            size_t c = mode_ == DatePickerMode::Time ? column : column - 1;
            if (mode_ == DatePickerMode::DateAndTime && column == 0) return "";
            if (c == 0) return std::to_string(wrap((tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12) - 1 + k, 12) + 1);
            if (c == 1) {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%02d", wrap(tm.tm_min + k * interval_, 60));
                return buf;
            }
            return k == 1 && tm.tm_hour < 12 ? "PM" : (k == -1 && tm.tm_hour >= 12 ? "AM" : "");
        }
        case DatePickerMode::CountDownTimer: return "";
        }
        return "";
    };
    const auto rects = columnRects();
    for (size_t i = 0; i < cols.size() && i < rects.size(); ++i) {
        for (int k = -3; k <= 3; ++k) {
            gfx::TextStyle st;
            st.font = k == 0 ? selectedRowFont() : Font::systemFont(19);
            st.alignment = TextAlignment::Center;
            st.color = k == 0 ? Color::black() : Color::white(0.5, 1.0 - std::abs(k) * 0.22);
            double h = st.font.lineHeight();
            std::string t = k == 0 ? cols[i] : neighbour(i, k);
            if (t.empty()) continue;
            ctx.drawText(t, {rects[i].x, mid + k * rowH - h / 2, rects[i].width, h}, st, 1);
        }
    }
}

std::vector<Rect> DatePicker::columnRects() const {
    static const char* months[] = {"January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December"};
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Font font = selectedRowFont();
    auto widest = [&font](std::initializer_list<std::string> texts) {
        double w = 0;
        for (auto& t : texts) w = std::max(w, gfx::measureText(t, font).width);
        return w;
    };
    auto widestOf = [&widest](const char* const* names, size_t n) {
        double w = 0;
        for (size_t i = 0; i < n; ++i) w = std::max(w, widest({names[i]}));
        return w;
    };
    // The longest text each wheel can show; a little room on each side of it.
    std::vector<double> needed;
    switch (mode_) {
    case DatePickerMode::Date: needed = {widestOf(months, 12), widest({"28", "30"}), widest({"2000", "2888"})}; break;
    case DatePickerMode::Time: needed = {widest({"10", "12"}), widest({"00", "58"}), widest({"AM", "PM"})}; break;
    case DatePickerMode::DateAndTime:
        needed = {widestOf(days, 7) + widestOf(shortMonths, 12) + widest({" 28", " 30"}) + widest({" "}),
                  widest({"10", "12"}), widest({"00", "58"}), widest({"AM", "PM"})};
        break;
    case DatePickerMode::CountDownTimer: needed = {widest({"23 hours"}), widest({"59 min"})}; break;
    }
    constexpr double kPad = 8;
    const double room = std::max(0.0, bounds().width - 20);
    double sum = 0;
    for (auto& n : needed) sum += n + kPad;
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
