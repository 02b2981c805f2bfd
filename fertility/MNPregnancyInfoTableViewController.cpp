/*
 * Shows a short menu for one stored pregnancy: open it, or delete it after a confirmation. Loading
 * the view reads the day note and sets isMiscarriage_, which shifts the row numbers through
 * rowOffset(), so the row count, the row texts and the tap handling have to apply the same offset.
 * Deleting runs from the alert to its dismissal callback, which removes the pregnancy through
 * MNPregnancyHelper and leaves the screen when that succeeds.
 */
#include "fertility/MNPregnancyInfoTableViewController.h"

#include "fertility/MNPregnancyDeliveryViewController.h"
#include "fertility/MNPregnancyHelper.h"
#include "fertility/PregnancyModeViewController.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNNote2.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

void MNPregnancyInfoTableViewController::viewDidLoad() {
    setTitle(Localized("Pregnancy"));
    // The note is looked up by the pregnancy's day, so setPregnancy has to be called before the
    // view loads. A day without a note, or a note without a pregnancy record, counts as no
    // miscarriage.
    const std::optional<MNNote2> note = MNNote2::noteOnYYYYMMDD(pregnancy_.yyyymmdd());
    isMiscarriage_ = note && note->pregnancyInfoNote() && note->pregnancyInfoNote()->deliveryStatus() == 1;
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
    tableView()->setAlwaysBounceVertical(true);
}

int MNPregnancyInfoTableViewController::numberOfRows(ui::TableView&, int) {
    // The partner's records are read, not deleted.
    const int rows = MNApplicationConfiguration::isCompanionMode() ? 1 : 2;
    // Normally 2 - 0 = 2 rows; a miscarriage leaves 2 - 1 = 1, the delete row. In companion mode
    // it is 1, the info row, or 1 - 1 = 0 for a miscarriage.
    return rows - rowOffset();
}

std::shared_ptr<ui::TableViewCell> MNPregnancyInfoTableViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("PregnancyInfoID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "PregnancyInfoID");
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    }
    // A reused cell may have shown the other row, so text and colour are set each time; the
    // alignment is common to both and set once at creation.
    const bool info = indexPath.row + rowOffset() == 0;
    cell->textLabel()->setText(Localized(info ? "Pregnancy Info" : "Delete Pregnancy"));
    cell->textLabel()->setTextColor(info ? ui::Color::black() : ui::Color::redColor());
    return cell;
}

void MNPregnancyInfoTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.row + rowOffset() == 0) {
        // Asked at the tap, not when the view loads, so the choice of screen follows the state at
        // that moment.
        if (pregnancy_.isCurrentPregnancy()) loadPregnancyModeVC();
        else loadPregnancyDeliveryVC();
    } else {
        showDeletePeriodAlert();
    }
    table.deselectRow(indexPath, true);
}

void MNPregnancyInfoTableViewController::loadPregnancyModeVC() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<PregnancyModeViewController>("PregnancyModeViewController"), true);
}

void MNPregnancyInfoTableViewController::loadPregnancyDeliveryVC() {
    auto form = std::make_shared<MNPregnancyDeliveryViewController>("MNPregnancyDeliveryViewController");
    form->setPregnancy(pregnancy_);
    if (auto* nav = navigationController()) nav->pushViewController(form, true);
}

void MNPregnancyInfoTableViewController::showDeletePeriodAlert() {
    auto alert = std::make_shared<ui::AlertView>(Localized("Warning"),
                                                 Localized("Would you like to delete the pregnancy note from your log?"),
                                                 this, Localized("Cancel"), std::vector<std::string>{Localized("Delete")});
    // The dismissal callback recognises this alert by its tag.
    alert->setTag(kDeleteAlertTag);
    alert->show();
}

void MNPregnancyInfoTableViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // Index 1 is "Delete", the first button after "Cancel"; another index or another alert's tag
    // changes nothing.
    if (alert.tag() != kDeleteAlertTag || buttonIndex != 1) return;
    // On failure the screen stays open with the pregnancy still stored, so the user can try again.
    if (!MNPregnancyHelper::removePregnancyAndRelatedNote(pregnancy_)) {
        ShowChangeNotSavedAlert();
        return;
    }
    if (auto* nav = navigationController()) nav->popViewController(true);
}
