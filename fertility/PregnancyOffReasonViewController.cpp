/*
 * Ends a pregnancy from a table of three reasons. The delivery row pushes a form, the miscarriage
 * row opens a date panel whose answer arrives in datePickerView, and the last row removes the
 * pregnancy record. Before touching the record each path calls endModeIfNoPregnancy, which settles
 * the case of no record by itself. Paths that finish here pop to the root screen only after the
 * change was saved; a failed save shows an alert and leaves this screen up.
 */
#include "fertility/PregnancyOffReasonViewController.h"

#include "fertility/MNPregnancyDeliveryViewController.h"
#include "fertility/MNPregnancyHelper.h"
#include "model/DBInfo.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableScreen.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNDatePickerView.h"

using foundation::Localized;

PregnancyOffReasonViewController::~PregnancyOffReasonViewController() {
    // The table exists only once loadView has run. Its shared pointer may have other holders, so
    // its links back to this screen are cut before the screen goes.
    if (reasonOffTableView_) {
        reasonOffTableView_->setDataSource(nullptr);
        reasonOffTableView_->setDelegate(nullptr);
    }
}

void PregnancyOffReasonViewController::loadView() {
    reasonOffTableView_ = ui::loadGroupedTableScreen(*this, this, this);
}

void PregnancyOffReasonViewController::viewDidLoad() { setTitle(Localized("Pregnancy Mode")); }

// Kept for loadDatePicker, which hands it to the panel; it is read again at each layout because
// the safe area can change.
void PregnancyOffReasonViewController::viewWillLayoutSubviews() { viewBottomInset_ = view()->safeAreaInsets().bottom; }

std::optional<std::string> PregnancyOffReasonViewController::titleForHeader(ui::TableView&, int) {
    return Localized("Choose reason");
}

std::shared_ptr<ui::TableViewCell> PregnancyOffReasonViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("PregnancyReasonID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "PregnancyReasonID");
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    }
    static const char* const kTexts[] = {"Delivered", "Miscarried", "Turned on Pregnancy Mode By Mistake"};
    cell->textLabel()->setText(Localized(kTexts[indexPath.row]));
    // Decided afresh on every call, None included, since a reused cell may still carry another
    // row's mark.
    ui::TableViewCellAccessory accessory = ui::TableViewCellAccessory::None;
    if (indexPath.row == 0) accessory = ui::TableViewCellAccessory::DisclosureIndicator;
    if (indexPath.row == 1 && choosingMiscarriageReason_ != 0) accessory = ui::TableViewCellAccessory::Checkmark;
    cell->setAccessoryType(accessory);
    return cell;
}

void PregnancyOffReasonViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    // Cleared first for every row, so that picking row 0 or 2 drops a checkmark left on row 1. The
    // reload at the end draws the rows from the new value and so must come last.
    choosingMiscarriageReason_ = 0;
    if (indexPath.row == 0) {
        loadPregnancyDeliveryVC();
    } else if (indexPath.row == 1) {
        loadDatePicker();
        choosingMiscarriageReason_ = 1;
    } else {
        deletePregnancyLog();
    }
    table.deselectRow(indexPath, true);
    table.reloadData();
}

// Returns true when there was no pregnancy, even if switching the mode off could not be saved, so
// callers must stop on true. False means currentPregnancy() has a record, which the callers then
// dereference without testing again.
bool PregnancyOffReasonViewController::endModeIfNoPregnancy() {
    if (MNPregnancyHelper::currentPregnancy()) return false;
    if (!DBInfo::setBool(0, PregnancyModeEnabledKey)) ShowChangeNotSavedAlert();
    else popToRoot();
    return true;
}

void PregnancyOffReasonViewController::popToRoot() {
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}

void PregnancyOffReasonViewController::loadPregnancyDeliveryVC() {
    if (endModeIfNoPregnancy()) return;
    auto form = std::make_shared<MNPregnancyDeliveryViewController>("MNPregnancyDeliveryViewController");
    form->setPregnancy(*MNPregnancyHelper::currentPregnancy());
    if (auto* nav = navigationController()) nav->pushViewController(form, true);
}

void PregnancyOffReasonViewController::loadDatePicker() {
    auto panel = std::make_shared<MNDatePickerView>(Localized("Date Pregnancy Ended"), foundation::Clock::now(), this);
    LimitToRecordDays(panel->datePicker());
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void PregnancyOffReasonViewController::datePickerView(MNDatePickerView&, foundation::Date date) {
    if (endModeIfNoPregnancy()) return;
    // A refusal carries the text to show. It is asked for before anything is written, so a refused
    // date leaves the record as it was.
    if (auto refusal = MNPregnancyHelper::endDateRefusal(*MNPregnancyHelper::currentPregnancy(), date)) {
        ShowAlert("Alert", *refusal);
        return;
    }
    if (!MNPregnancyHelper::turnOffPregnancyDueToMiscarriageOn(date)) {
        ShowChangeNotSavedAlert();
        return;
    }
    popToRoot();
}

void PregnancyOffReasonViewController::datePickerViewDidCancel(MNDatePickerView&) {
    choosingMiscarriageReason_ = 0;
    reasonOffTableView_->reloadData();
}

void PregnancyOffReasonViewController::deletePregnancyLog() {
    if (endModeIfNoPregnancy()) return;
    Period pregnancy = *MNPregnancyHelper::currentPregnancy();
    if (!MNPregnancyHelper::removePregnancyAndRelatedNote(pregnancy)) {
        ShowChangeNotSavedAlert();
        return;
    }
    popToRoot();
}
