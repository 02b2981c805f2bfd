/*
 * Shows month and year as two picker columns and converts between rows and values. Row 0 is month
 * 1 in the first column and the first year of yearRange_ in the second. The picker asks for row
 * counts and titles, which come from monthNames_ and yearRange_, so both are filled before it gets
 * its data source. save() and cancel() tell the delegate and then hide the panel.
 */
#include "views/MNDateMonthYearPickerView.h"

#include <algorithm>
#include <limits>

#include "model/UIFunctions.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"

MNDateMonthYearPickerView::MNDateMonthYearPickerView(long month, long year,
                                                     ui::Weak<MNDateMonthYearPickerViewDelegate> delegate)
    : MNSlideUpPanel({0, 0, ApplicationFrameSize().width, kHeight}), yearRange_(ui::GregorianMaximumYearRange()) {
    // The calendar's month names in the device's locale, as the rest of the screen writes dates.
    monthNames_ = foundation::DateFormatter().monthNames(foundation::DateFormatter::Width::Wide,
                                                         foundation::DateFormatter::Context::Standalone);

    const double w = frame().width;
    picker_ = addTopBarAndPicker();
    picker_->setDataSource(this);
    picker_->setDelegate(this);
    goButton_ = MNMakePanelButton({w - 63, 4, 55, 35}, foundation::Localized("Go"));
    goButton_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    goButton_->addTarget(this, &MNDateMonthYearPickerView::save, ui::ControlEvent::TouchUpInside);
    addSubview(goButton_);
    cancelButton_ = MNMakePanelButton({8, 4, 55, 35}, foundation::Localized("Cancel"));
    cancelButton_->addTarget(this, &MNDateMonthYearPickerView::cancel, ui::ControlEvent::TouchUpInside);
    addSubview(cancelButton_);

    // Rows outside a column are brought into it by the picker.
    auto clampRow = [](long row) {
        // A plain cast from long to int could turn a huge value into an ordinary-looking row, so
        // the value is first held within the range of int.
        return static_cast<int>(std::max<long>(std::numeric_limits<int>::min(),
                                               std::min<long>(std::numeric_limits<int>::max(), row)));
    };
    // The offsets are the reverse of those in save(): March selects row 2, and with a first year
    // of 1, 2024 selects row 2023.
    picker_->selectRow(clampRow(month - 1), 0, false);
    picker_->selectRow(clampRow(year - yearRange_.location), 1, false);
    // Set last, so selecting the initial rows above cannot reach the delegate.
    delegate_ = delegate;
}

int MNDateMonthYearPickerView::numberOfRows(ui::PickerView&, int component) {
    if (component == 0) return static_cast<int>(monthNames_.size());
    if (component == 1) return static_cast<int>(yearRange_.length);
    return 0;
}

std::optional<std::string> MNDateMonthYearPickerView::titleForRow(ui::PickerView&, int row, int component) {
    if (component == 0) {
        // The negative test has to come first, since the cast to size_t would turn -1 into a huge
        // number.
        if (row < 0 || static_cast<size_t>(row) >= monthNames_.size()) return std::nullopt;
        return monthNames_[static_cast<size_t>(row)];
    }
    return std::to_string(yearRange_.location + row);
}

void MNDateMonthYearPickerView::save() {
    auto keep = weak_from_this().lock(); // the delegate may let go of the host
    long month = picker_->selectedRow(0) + 1;
    long year = yearRange_.location + picker_->selectedRow(1);
    if (auto* d = delegate_.get()) d->dateMonthYearPickerView(*this, month, year);
    hide();
}

void MNDateMonthYearPickerView::cancel() {
    auto keep = weak_from_this().lock();
    if (auto* d = delegate_.get()) d->dateMonthYearPickerViewDidCancel(*this);
    hide();
}
