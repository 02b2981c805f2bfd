/*
 * Edits two settings that live in DBInfo: the unit water is shown in, and the daily goal. The goal
 * is kept in cups whatever the unit, and inUnit converts it for display, so a change of unit
 * leaves the stored goal alone. One picker, built in the constructor, sits inside one goal cell
 * that the controller keeps, and isShowingGoalPicker_ decides both the height of that row and
 * whether the cell is expanded. Texts are read from the store again after each change.
 */
#include "health/MNWaterIntakeGoalTableViewController.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "views/DisplayTexts.h"
#include "health/MNLifestyleNotifications.h"
#include "model/DBInfo.h"
#include "model/TextFunctions.h"
#include "model/UIFunctions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/SettingsTables.h"
#include "views/MNHeaderBodyTableViewCell.h"

using foundation::Localized;

namespace {
// The amount of that many cups in the stored unit, rounded to whole units.
std::int64_t inUnit(std::int64_t cups) {
    // Unit 1 is milliliters; any other value counts as fluid ounces.
    const float amount = DBInfo::waterIntakeUnit() == 1 ? CupsToMilliliters(static_cast<float>(cups))
                                                        : CupsToFluidOunces(static_cast<float>(cups));
    // Rounds instead of truncating, so a float product that lands just under a whole number, say
    // 1919.9999, still reads 1920.
    return std::llround(amount);
}
} // namespace

MNWaterIntakeGoalTableViewController::MNWaterIntakeGoalTableViewController(ui::TableViewStyle style)
    : ui::TableViewController(style) {
    // The picker exists from construction on, because heightForRow and cellForRow use it without a
    // null check.
    goalPickerView_ = std::make_shared<ui::PickerView>(ui::Rect{0, 0, ApplicationFrameSize().width, ui::PickerView::kHeight});
    goalPickerView_->setShowsSelectionIndicator(true);
    goalPickerView_->setBackgroundColor(ui::Color::white(1, 1));
    goalPickerView_->setDataSource(this);
    goalPickerView_->setDelegate(this);
    // A stored goal no row stands for (restored data) opens on the nearest row; nothing is
    // stored until a row is picked.
    const auto cups = std::clamp<std::int64_t>(DBInfo::waterIntakeGoalInCups(), 1, Cups);
    // Row 0 stands for 1 cup: a goal of 8 opens on row 7, a stored 0 on row 0 and a stored 25 on
    // row 19.
    goalPickerView_->selectRow(static_cast<int>(cups - 1), 0, false);
}

void MNWaterIntakeGoalTableViewController::viewDidLoad() {
    auto table = tableView();
    table->setBackgroundColor(ui::Color::groupTableBackground());
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
}

// viewDidLoad turns the automatic inset adjustment off, so the rows are fitted between the bars
// here, on each layout pass.
void MNWaterIntakeGoalTableViewController::viewWillLayoutSubviews() { KeepRowsBetweenBars(*this, *tableView()); }

std::string MNWaterIntakeGoalTableViewController::goalText() {
    return FormatText(Localized("%d %@"), {inUnit(DBInfo::waterIntakeGoalInCups()),
                                           WaterUnitName(static_cast<int>(DBInfo::waterIntakeUnit()))});
}

std::optional<std::string> MNWaterIntakeGoalTableViewController::titleForHeader(ui::TableView&, int section) {
    return Localized(section == 0 ? "Select Unit" : "Goal");
}

std::optional<double> MNWaterIntakeGoalTableViewController::heightForRow(ui::TableView&, ui::IndexPath indexPath) {
    // The picker lies below the header line inside the same row, so the open row needs the height
    // of both.
    if (indexPath.section == 1 && isShowingGoalPicker_) return RowHeight + goalPickerView_->frame().height;
    return RowHeight;
}

std::shared_ptr<ui::TableViewCell> MNWaterIntakeGoalTableViewController::cellForRow(ui::TableView& table,
                                                                                   ui::IndexPath indexPath) {
    if (indexPath.section == 0) {
        auto cell = table.dequeueReusableCell("WaterUnitCell");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "WaterUnitCell");
        cell->textLabel()->setText(Localized(indexPath.row == 0 ? "Fluid Ounces" : "Milliliters"));
        // The row number is the stored unit value (0 fluid ounces, 1 milliliters). The accessory
        // is set both ways because a reused cell may still carry the checkmark of another row.
        cell->setAccessoryType(static_cast<std::uint64_t>(indexPath.row) == DBInfo::waterIntakeUnit()
                                   ? ui::TableViewCellAccessory::Checkmark
                                   : ui::TableViewCellAccessory::None);
        return cell;
    }
    // Kept in a member instead of the reuse queue: the only picker view is its subview, and the
    // handlers below update the cell directly.
    if (!goalCell_) {
        goalCell_ = std::make_shared<MNHeaderBodyTableViewCell>(ui::Rect{0, 0, table.bounds().width, RowHeight},
                                                                "WaterGoalCell");
        goalCell_->bodyView().addSubview(goalPickerView_);
    }
    goalCell_->setAccessoryType(ui::TableViewCellAccessory::None);
    goalCell_->headerLabel().setText(goalText());
    goalCell_->setExpanded(isShowingGoalPicker_);
    return goalCell_;
}

void MNWaterIntakeGoalTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.section == 0) {
        table.deselectRow(indexPath, true);
        // A refused write stops here: no notification goes out, and the checkmark stays on the
        // unit still stored.
        if (!DBInfo::setWaterIntakeUnit(static_cast<std::uint64_t>(indexPath.row))) {
            ShowChangeNotSavedAlert();
            return;
        }
        // std::any keeps the exact pointer type, so an observer has to cast to
        // MNWaterIntakeGoalTableViewController*, not to a base class.
        foundation::NotificationCenter::defaultCenter().post(MNWaterUnitChangedNotification, nullptr, std::any(this));
        table.reloadData();
        // The table reload does not cover the picker's row titles, which are amounts in the unit
        // and have to be asked for again.
        goalPickerView_->reloadAllComponents();
        return;
    }
    table.deselectRow(indexPath, false);
    isShowingGoalPicker_ = !isShowingGoalPicker_;
    if (goalCell_) goalCell_->setExpanded(isShowingGoalPicker_);
    // An empty update block makes the table ask for the row heights again and animate the change
    // without reloading cells. The flag must therefore be flipped before it, and the cell expanded
    // by hand.
    table.beginUpdates();
    table.endUpdates();
}

std::optional<std::string> MNWaterIntakeGoalTableViewController::titleForRow(ui::PickerView&, int row, int) {
    return FormatText("%d", {inUnit(row + 1)});
}

void MNWaterIntakeGoalTableViewController::didSelectRow(ui::PickerView&, int row, int) {
    const bool saved = DBInfo::setWaterIntakeGoalInCups(row + 1);
    // The label is rebuilt from the store, so after a refused write it still shows the goal that
    // is in force. The cell is null until the table has first asked for it.
    if (goalCell_) goalCell_->headerLabel().setText(goalText());
    if (!saved) ShowChangeNotSavedAlert();
}
