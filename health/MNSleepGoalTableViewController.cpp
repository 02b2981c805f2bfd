/*
 * Shows the stored sleep goal in a single row and changes it through a slide-up picker. Selecting
 * the row sets isPicking_ and stops the table scrolling; a wheel selection is written to DBInfo at
 * once and the row reloaded from there; the finish callback resets both. Picker rows count from 0
 * and hours from 1, so the two differ by one in either direction.
 */
#include "health/MNSleepGoalTableViewController.h"

#include <algorithm>

#include "views/DisplayTexts.h"
#include "model/DBInfo.h"
#include "model/UIFunctions.h"
#include "model/TextFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/SettingsTables.h"

using foundation::Localized;

void MNSleepGoalTableViewController::viewDidLoad() {
    auto table = tableView();
    table->setBackgroundColor(ui::Color::groupTableBackground());
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
}

void MNSleepGoalTableViewController::viewWillLayoutSubviews() {
    // Kept for didSelectRow, which passes it to the picker when that is shown.
    viewBottomInset_ = view()->safeAreaInsets().bottom;
    KeepRowsBetweenBars(*this, *tableView());
}

std::string MNSleepGoalTableViewController::goalText(std::int64_t hours) {
    return FormatText(hours == 1 ? Localized("%d Hour") : Localized("%d Hours"), {hours});
}

std::shared_ptr<ui::TableViewCell> MNSleepGoalTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("SleepGoalCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "SleepGoalCell");
    cell->textLabel()->setText(Localized("Sleep Goal"));
    cell->detailTextLabel()->setText(goalText(DBInfo::sleepGoalHours()));
    return cell;
}

void MNSleepGoalTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    // One panel at a time: a tap on the row while it is up does nothing more.
    if (isPicking_) return;
    isPicking_ = true;
    table.setScrollEnabled(false);
    // A goal no row stands for (0, or above 24 hours, from restored data) opens on the nearest
    // row; the panel reports nothing until a wheel moves, so nothing is stored before that.
    const int index = static_cast<int>(std::clamp<std::int64_t>(DBInfo::sleepGoalHours(), 1, 24) - 1);
    // A goal of 8 gives index 7; 0 is clamped to 1 and gives 0, and 30 is clamped to 24 and gives
    // 23.
    auto picker = std::make_shared<MNValuePickerView>(NumberedLabelList(1, 24, Localized("%d Hour"), Localized("%d Hours")),
                                                      index, this);
    picker->setContext(PickerContext);
    picker->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void MNSleepGoalTableViewController::valuePickerView(MNValuePickerView& panel, int index) {
    if (panel.context() != PickerContext) return;
    const bool saved = DBInfo::setSleepGoalHours(index + 1);
    // Reloaded whether or not the write succeeded, so the row shows the goal DBInfo holds and not
    // the wheel's position.
    tableView()->reloadData();
    if (!saved) ShowChangeNotSavedAlert();
}

void MNSleepGoalTableViewController::valuePickerViewDidFinish(MNValuePickerView&) {
    isPicking_ = false;
    tableView()->setScrollEnabled(true);
}
