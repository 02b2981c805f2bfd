/*
 * Shows the stored height as a single row and edits it through a two-wheel picker laid over the
 * view. The feet and inches held here start from the stored value. Each wheel report replaces one
 * of them, and the pair is written back at once as total inches. Opening the picker locks the
 * table, and the picker's finish call unlocks it.
 */
#include "shell/MNHeightTableViewController.h"

#include <cmath>

#include "model/DBInfo.h"
#include "model/TextFunctions.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "views/SettingsTables.h"

using foundation::Localized;

MNHeightTableViewController::MNHeightTableViewController(ui::TableViewStyle style) : ui::TableViewController(style) {
    // Rounded to whole inches before the split, since the wheels offer no fractions.
    const int total = static_cast<int>(std::lround(DBInfo::height()));
    SplitFeetInches(total, &feet_, &inches_);
    if (feet_ >= 12) feet_ = 11;
}

void MNHeightTableViewController::viewDidLoad() {
    auto table = tableView();
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
}

void MNHeightTableViewController::viewWillLayoutSubviews() {
    // Kept for didSelectRow, which hands the picker this inset from the latest layout pass.
    viewBottomInset_ = view()->safeAreaInsets().bottom;
    KeepRowsBetweenBars(*this, *tableView());
}

std::shared_ptr<ui::TableViewCell> MNHeightTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("HeightCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "HeightCell");
    cell->textLabel()->setText(Localized("Height"));
    cell->detailTextLabel()->setText(FeetInchesString(DBInfo::height()));
    return cell;
}

void MNHeightTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    // A second tap while the picker is up must not lay another one over it;
    // valuePickerViewDidFinish clears the flag.
    if (isPicking_) return;
    isPicking_ = true;
    table.setScrollEnabled(false);
    // A height past the last feet entry (10 ft and more) opens on the last entry; the picker
    // reports nothing until a wheel moves, so nothing is stored before that.
    auto picker = std::make_shared<MNValuePickerView>(
        std::vector<std::vector<std::string>>{NumberedLabelList(0, 9, Localized("%d ft"), Localized("%d ft")),
                                              NumberedLabelList(0, 11, Localized("%d in"), Localized("%d in"))},
        std::vector<int>{std::min(feet_, 9), std::min(inches_, 11)}, this);
    picker->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void MNHeightTableViewController::valuePickerView(MNValuePickerView&, int index, int component) {
    if (component == 0) feet_ = index;
    else inches_ = index;
    // The wheel that did not move keeps its held value, so 5 ft with 7 in is stored as 5 * 12 + 7
    // = 67. The row is then redrawn from DBInfo, not from these fields.
    const bool saved = DBInfo::setHeight(static_cast<float>(feet_ * 12 + inches_));
    tableView()->reloadRows({{0, 0}}, ui::TableViewRowAnimation::Automatic);
    if (!saved) ShowChangeNotSavedAlert();
}

void MNHeightTableViewController::valuePickerViewDidFinish(MNValuePickerView&) {
    isPicking_ = false;
    tableView()->setScrollEnabled(true);
}
