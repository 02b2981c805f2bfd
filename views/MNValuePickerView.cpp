/*
 * Feeds a picker from a list of text columns and passes the user's choices to a weakly held
 * delegate. Both public constructors go through the private one, which builds the controls, and
 * then select the starting rows before they set the delegate, so no message about those rows can
 * reach it. After that the picker asks this object for its columns, rows and titles, and reports
 * each settled row through didSelectRow.
 */
#include "views/MNValuePickerView.h"

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"

MNValuePickerView::MNValuePickerView(std::vector<std::vector<std::string>> values, bool multiMode)
    : MNSlideUpPanel({0, 0, ApplicationFrameSize().width, kHeight}), values_(std::move(values)), multiMode_(multiMode) {
    const double w = frame().width;
    picker_ = addTopBarAndPicker();
    picker_->setDataSource(this);
    picker_->setDelegate(this);
    // The 63 is the button's width of 55 plus 8 points to the right edge; the flexible left margin
    // keeps that gap when the panel widens.
    doneButton_ = MNMakePanelButton({w - 63, 4, 55, 35}, foundation::Localized("Done"));
    doneButton_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    doneButton_->addTarget(this, &MNValuePickerView::save, ui::ControlEvent::TouchUpInside);
    addSubview(doneButton_);
}

MNValuePickerView::MNValuePickerView(std::vector<std::string> values, int selectedIndex,
                                     ui::Weak<MNValuePickerViewDelegate> delegate)
    : MNValuePickerView(std::vector<std::vector<std::string>>{std::move(values)}, false) {
    // The index goes to the picker unchecked, so the caller keeps it within the list.
    picker_->selectRow(selectedIndex, 0, false);
    delegate_ = delegate;
}

// With three columns and the numbers {4, 2}, columns 0 and 1 go to rows 4 and 2, and column 2
// stays where the picker starts it.
MNValuePickerView::MNValuePickerView(std::vector<std::vector<std::string>> values,
                                     const std::vector<int>& selectedIndices,
                                     ui::Weak<MNValuePickerViewDelegate> delegate)
    : MNValuePickerView(std::move(values), true) {
    // Numbers beyond the last column have no column to select in.
    for (size_t i = 0; i < selectedIndices.size() && i < values_.size(); ++i)
        picker_->selectRow(selectedIndices[i], static_cast<int>(i), false);
    delegate_ = delegate;
}

void MNValuePickerView::save() {
    auto keep = weak_from_this().lock(); // the delegate may let go of the host
    if (auto* d = delegate_.get()) d->valuePickerViewDidFinish(*this);
    hide();
}

int MNValuePickerView::numberOfComponents(ui::PickerView&) {
    return multiMode_ ? static_cast<int>(values_.size()) : 1;
}

int MNValuePickerView::numberOfRows(ui::PickerView&, int component) {
    if (component < 0 || static_cast<size_t>(component) >= values_.size()) return 0;
    return static_cast<int>(values_[static_cast<size_t>(component)].size());
}

std::optional<std::string> MNValuePickerView::titleForRow(ui::PickerView&, int row, int component) {
    if (component < 0 || static_cast<size_t>(component) >= values_.size()) return std::nullopt;
    const auto& column = values_[static_cast<size_t>(component)];
    if (row < 0 || static_cast<size_t>(row) >= column.size()) return std::nullopt;
    return column[static_cast<size_t>(row)];
}

// Stores nothing: the picker itself holds the selection, and the delegate hears of a settled row
// at once, without waiting for Done.
void MNValuePickerView::didSelectRow(ui::PickerView& picker, int row, int component) {
    auto* d = delegate_.get();
    if (!d) return;
    if (multiMode_) d->valuePickerView(*this, row, component);
    else d->valuePickerView(*this, picker.selectedRow(0));
}

void MNValuePickerView::sendWillShow() {
    if (auto* d = delegate_.get()) d->valuePickerViewWillShow(*this);
}

void MNValuePickerView::sendWillHide() {
    if (auto* d = delegate_.get()) d->valuePickerViewViewWillHide(*this);
}
