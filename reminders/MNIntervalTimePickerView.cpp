/*
 * Fills a four-wheel picker and translates between its rows and a stored day value and time. A
 * factory builds the first wheel's list and a starting value that fits it, then setup() connects
 * the picker and turns the wheels to the stored values. After that the flow reverses: a turned
 * wheel reaches didSelectRow(), which reads the rows back, hands the result to the delegate and
 * keeps it only if the callback answers true. The delegate therefore decides whether a choice
 * lasts, and Done merely reports that the person has finished.
 */
#include "reminders/MNIntervalTimePickerView.h"

#include <algorithm>
#include <cstdio>

#include "model/DateFunctions.h"
#include "model/TextFunctions.h"
#include "model/UIFunctions.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"

using foundation::Localized;

// The first wheel's list stays empty here because it depends on the mode; a factory fills it
// before setup() makes this object the picker's data source.
MNIntervalTimePickerView::MNIntervalTimePickerView(const ui::Rect& frame) : MNSlideUpPanel(frame) {
    for (int h = 1; h <= 12; ++h) hoursArray_.push_back(std::to_string(h));
    for (int m = 0; m < 60; m += 5) {
        char text[16];
        // The two digits matter: setPickerViewTimeSelections() finds its row by comparing this
        // same text, so 5 has to be "05" in both places.
        std::snprintf(text, sizeof text, "%02d", m);
        minutesArray_.push_back(text);
    }
    // Always 1 to 12 with AM and PM, also where the device writes 24-hour times.
    foundation::DateFormatter formatter;
    // The order counts, as row 1 is read as PM when the hour is worked out.
    ampmArray_ = {formatter.amSymbol(), formatter.pmSymbol()};

    const double w = frame.width;
    picker_ = addTopBarAndPicker();
    // Starting at w - 63 with a width of 55 leaves 8 points to the right edge, and the flexible
    // left margin keeps that gap when the panel's width changes.
    doneButton_ = MNMakePanelButton({w - 63, 4, 55, 35}, Localized("Done"));
    doneButton_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    doneButton_->addTarget(this, &MNIntervalTimePickerView::save, ui::ControlEvent::TouchUpInside);
    addSubview(doneButton_);
}

std::shared_ptr<MNIntervalTimePickerView> MNIntervalTimePickerView::withDayOfWeek(
    int dayOfWeek, foundation::Date time, ui::Weak<MNIntervalTimePickerViewDelegate> delegate) {
    auto panel = std::make_shared<MNIntervalTimePickerView>(ui::Rect{0, 0, ApplicationFrameSize().width, kHeight});
    panel->intervalArray_ = foundation::DateFormatter().weekdayNames();
    // Compared without sign, so a negative index is outside too.
    panel->dayOfWeek_ =
        static_cast<unsigned>(dayOfWeek) < panel->intervalArray_.size() ? dayOfWeek : 0;
    panel->setup(DayOfWeekMode, time, delegate);
    return panel;
}

std::shared_ptr<MNIntervalTimePickerView> MNIntervalTimePickerView::withDayOfMonth(
    int dayOfMonth, foundation::Date time, ui::Weak<MNIntervalTimePickerViewDelegate> delegate) {
    auto panel = std::make_shared<MNIntervalTimePickerView>(ui::Rect{0, 0, ApplicationFrameSize().width, kHeight});
    const std::string day = Localized("Day");
    for (int d = 1; d <= 31; ++d) panel->intervalArray_.push_back(day + " " + std::to_string(d));
    panel->dayOfMonth_ = std::clamp(dayOfMonth, 1, 31);
    panel->setup(DayOfMonthMode, time, delegate);
    return panel;
}

std::shared_ptr<MNIntervalTimePickerView> MNIntervalTimePickerView::withDayInterval(
    int dayInterval, foundation::Date time, ui::Weak<MNIntervalTimePickerViewDelegate> delegate) {
    auto panel = std::make_shared<MNIntervalTimePickerView>(ui::Rect{0, 0, ApplicationFrameSize().width, kHeight});
    const std::string format = Localized("Every %d Days");
    panel->intervalArray_ = NumberedLabelList(2, 90, format, format);
    // Older data may hold an interval of 1; the list starts at 2.
    panel->dayInterval_ = std::clamp(dayInterval, 2, 90);
    panel->setup(DayIntervalMode, time, delegate);
    return panel;
}

// Expects the first wheel's list and the day value to be set already, since the reload asks for
// row counts and titles.
void MNIntervalTimePickerView::setup(Mode mode, foundation::Date time, ui::Weak<MNIntervalTimePickerViewDelegate> delegate) {
    time_ = time;
    delegate_ = delegate;
    picker_->setDataSource(this);
    picker_->setDelegate(this);
    picker_->reloadAllComponents();
    picker_->selectRow(0, 0, false);
    // Has to come before the interval selection, which picks the value and its row offset by mode.
    mode_ = mode;
    setPickerViewIntervalSelection();
    setPickerViewTimeSelections();
}

// Turns the wheels to the stored values again, as they may still show a choice the delegate did
// not take.
void MNIntervalTimePickerView::sendWillShow() {
    setPickerViewIntervalSelection();
    setPickerViewTimeSelections();
}

// Turns the stored value into its row: day 15 of the month is row 14, an interval of 7 days is row
// 5. didSelectRow() adds the same offsets back, so both must change together with the lists.
void MNIntervalTimePickerView::setPickerViewIntervalSelection() {
    switch (mode_) {
    case DayOfWeekMode: picker_->selectRow(dayOfWeek_, 0, true); break;
    case DayOfMonthMode: picker_->selectRow(dayOfMonth_ - 1, 0, true); break;
    case DayIntervalMode: picker_->selectRow(dayInterval_ - 2, 0, true); break;
    }
}

void MNIntervalTimePickerView::setPickerViewTimeSelections() {
    int hour = 0, minute = 0, second = 0;
    DateGetHourMinuteSecond(time_, &hour, &minute, &second);
    // Hours 0 and 12 both show as 12, and 15 shows as 3.
    const int shownHour = hour % 12 == 0 ? 12 : hour % 12;
    const auto h = std::find(hoursArray_.begin(), hoursArray_.end(), std::to_string(shownHour));
    picker_->selectRow(h == hoursArray_.end() ? 0 : static_cast<int>(h - hoursArray_.begin()), 1, true);
    char text[16];
    // Rounds down to the five-minute step, so 47 shows as 45; time_ itself keeps its 47 until a
    // wheel is turned.
    std::snprintf(text, sizeof text, "%02d", minute / 5 * 5);
    const auto m = std::find(minutesArray_.begin(), minutesArray_.end(), text);
    picker_->selectRow(m == minutesArray_.end() ? 0 : static_cast<int>(m - minutesArray_.begin()), 2, true);
    picker_->selectRow(hour >= 12 ? 1 : 0, 3, true);
}

void MNIntervalTimePickerView::save() {
    // Holding a reference keeps the panel alive through the callback, so that hide() still has an
    // object to work on.
    auto keep = weak_from_this().lock(); // the delegate may let go of the host
    if (auto* d = delegate_.get()) d->intervalTimePickerViewDidFinish(*this);
    hide();
}

// Null stands for a wheel that does not exist; the callers answer it with no rows or no title.
const std::vector<std::string>* MNIntervalTimePickerView::column(int component) const {
    switch (component) {
    case 0: return &intervalArray_;
    case 1: return &hoursArray_;
    case 2: return &minutesArray_;
    case 3: return &ampmArray_;
    default: return nullptr;
    }
}

int MNIntervalTimePickerView::numberOfRows(ui::PickerView&, int component) {
    const auto* rows = column(component);
    return rows ? static_cast<int>(rows->size()) : 0;
}

std::optional<std::string> MNIntervalTimePickerView::titleForRow(ui::PickerView&, int row, int component) {
    const auto* rows = column(component);
    if (!rows || row < 0 || static_cast<size_t>(row) >= rows->size()) return std::nullopt;
    return (*rows)[static_cast<size_t>(row)];
}

std::optional<double> MNIntervalTimePickerView::widthForComponent(ui::PickerView&, int component) {
    if (component < 0 || component > 3) return std::nullopt;
    return kWheelWidths[component];
}

// Reads all four wheels whichever one moved, because the callback carries the day and the time
// together. Without a delegate nothing is stored.
void MNIntervalTimePickerView::didSelectRow(ui::PickerView& picker, int, int) {
    auto* d = delegate_.get();
    if (!d) return;
    const int oldWeek = dayOfWeek_, oldMonth = dayOfMonth_, oldInterval = dayInterval_;
    const foundation::Date oldTime = time_;

    // A negative row counts as the first one, so it never becomes a vector index.
    const int first = std::max(0, picker.selectedRow(0));
    const int hourRow = std::max(0, picker.selectedRow(1));
    const int minuteRow = std::max(0, picker.selectedRow(2));
    const int hour = std::stoi(hoursArray_[static_cast<size_t>(hourRow)]);
    // 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
    const int hourOfDay = (hour == 12 ? 0 : hour) + (picker.selectedRow(3) == 1 ? 12 : 0);
    const int minute = std::stoi(minutesArray_[static_cast<size_t>(minuteRow)]);
    if (auto t = DateFromHourMinuteSecond(hourOfDay, minute, 0)) time_ = *t;

    bool heard = false;
    switch (mode_) {
    case DayOfWeekMode:
        // Stored before the call, so a delegate that asks the panel during the callback already
        // gets the new values.
        dayOfWeek_ = first;
        heard = d->intervalTimePickerViewDidSelectDayOfWeek(*this, dayOfWeek_, time_);
        break;
    case DayOfMonthMode:
        dayOfMonth_ = first + 1;
        heard = d->intervalTimePickerViewDidSelectDayOfMonth(*this, dayOfMonth_, time_);
        break;
    case DayIntervalMode:
        dayInterval_ = first + 2;
        heard = d->intervalTimePickerViewDidSelectDayInterval(*this, dayInterval_, time_);
        break;
    }
    if (!heard) {
        // A delegate without this callback leaves the panel's values as they were.
        dayOfWeek_ = oldWeek;
        dayOfMonth_ = oldMonth;
        dayInterval_ = oldInterval;
        time_ = oldTime;
    }
}
