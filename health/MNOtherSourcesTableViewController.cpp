/*
 * Lists up to three import sources for one lifestyle kind and turns two of them on or off. The
 * switches keep no state of their own: cellForRow reads them from the health store and tracker
 * services, and switchValueChanged passes a change on to the matching service. Tracker changes,
 * and switching the health store on, cover the view with an overlay that stays until a status
 * notification arrives. The notification handler removes it and reloads the table, so the switches
 * then show what the services report.
 */
#include "health/MNOtherSourcesTableViewController.h"

#include "health/MNHealthKitIntegrationService.h"
#include "health/MNListHeader.h"
#include "health/MNOtherAppsImportTableViewController.h"
#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "platform/foundation/Strings.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNLoadingView.h"

using foundation::Localized;
using Kind = MNFitbitService::Kind;

namespace {

// Each kind listens to its own health store notification; anything other than exercise, nutrition
// or sleep falls to the step one, as in the switch readers below.
const char* healthNotification(Kind kind) {
    switch (kind) {
    case MNFitbitService::Exercise: return MNHealthKitExerciseImportStatusChangedNotification;
    case MNFitbitService::Nutrition: return MNHealthKitNutritionImportStatusChangedNotification;
    case MNFitbitService::Sleep: return MNHealthKitSleepImportStatusChangedNotification;
    default: return MNHealthKitStepImportStatusChangedNotification;
    }
}

} // namespace

void MNOtherSourcesTableViewController::viewDidLoad() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The tokens go with the screen: it observes from loading until it is released.
    healthObserver_ = center.addObserver(healthNotification(kind_),
                                         [this](const foundation::Notification&) { importStatusChangedNotification(); });
    // Unlike the health store's, this name does not depend on the kind, and the handler does not
    // check which kind changed.
    trackerObserver_ = center.addObserver(MNFitbitImportStatusChangedNotification,
                                          [this](const foundation::Notification&) { importStatusChangedNotification(); });
    // Read once here: the row count, the row mapping and the selection all depend on it, so they
    // have to see the same value while the table is shown.
    supportHealthKit_ = IsSystemVersion9OrLater() && healthstore::HealthStore::isHealthDataAvailable();
    headerView();
    SetUpListWithHeader(*tableView(), headerView_);
}

MNTextHeaderView& MNOtherSourcesTableViewController::headerView() {
    if (!headerView_) {
        headerView_ = MakeListHeader(Localized("You can import your data from the following sources."));
    }
    return *headerView_;
}

int MNOtherSourcesTableViewController::numberOfRows(ui::TableView&, int) { return supportHealthKit_ ? 3 : 1; }

bool MNOtherSourcesTableViewController::healthStoreSwitch() const {
    auto& service = MNHealthKitIntegrationService::sharedService();
    switch (kind_) {
    case MNFitbitService::Exercise: return service.enabledExerciseImport();
    case MNFitbitService::Nutrition: return service.enabledNutritionImport();
    case MNFitbitService::Sleep: return service.enabledSleepImport();
    default: return service.enabledStepsImport();
    }
}

bool MNOtherSourcesTableViewController::trackerSwitch() const {
    auto& service = MNFitbitService::sharedService();
    switch (kind_) {
    case MNFitbitService::Exercise: return service.enabledExerciseImport();
    case MNFitbitService::Nutrition: return service.enabledNutritionImport();
    case MNFitbitService::Sleep: return service.enabledSleepImport();
    default: return service.enabledStepImport();
    }
}

std::shared_ptr<ui::TableViewCell> MNOtherSourcesTableViewController::cellForRow(ui::TableView& table,
                                                                                 ui::IndexPath indexPath) {
    // From here on rows are numbered as if all three were there: 0 health store, 1 tracker, 2
    // other apps. Without health data the table's only row, 0, becomes 1, the tracker.
    const int row = supportHealthKit_ ? indexPath.row : indexPath.row + 1;
    // A fresh cell each time, not a reused one, so every reload builds a new switch set from the
    // service's state.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "OtherSourceCell");
    if (row == 2) {
        cell->textLabel()->setText(Localized("Other Apps"));
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        return cell;
    }
    auto control = std::make_shared<ui::Switch>();
    // The tag is how switchValueChanged tells the two switches apart, as both call it.
    control->setTag(row == 0 ? HealthAppSwitchTag : FitbitSwitchTag);
    control->setOn(row == 0 ? healthStoreSwitch() : trackerSwitch());
    control->addTarget(this, &MNOtherSourcesTableViewController::switchValueChanged, ui::ControlEvent::ValueChanged);
    cell->textLabel()->setText(Localized(row == 0 ? "Health App" : "Fitbit"));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryView(control);
    return cell;
}

void MNOtherSourcesTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (supportHealthKit_ && indexPath.row == 2) loadOtherAppsImportVC();
    table.deselectRow(indexPath, true);
}

void MNOtherSourcesTableViewController::loadOtherAppsImportVC() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<MNOtherAppsImportTableViewController>(), true);
}

void MNOtherSourcesTableViewController::putUpOverlay() {
    // At most one overlay is up. Overwriting the pointer without this would leave the earlier one
    // on the view with nothing here to remove it by.
    if (loadingView_) loadingView_->removeFromSuperview();
    loadingView_ = std::make_shared<MNLoadingView>(view()->bounds());
    view()->addSubview(loadingView_);
}

void MNOtherSourcesTableViewController::switchValueChanged(ui::Switch& control) {
    const bool on = control.isOn();
    if (control.tag() == HealthAppSwitchTag) {
        auto& service = MNHealthKitIntegrationService::sharedService();
        // Put up before the service is called, so that an outcome posted during the call still
        // finds the overlay to remove. Switching off puts none up.
        if (on) putUpOverlay();
        switch (kind_) {
        case MNFitbitService::Exercise: on ? service.enableExerciseImport() : service.disableExerciseImport(); break;
        case MNFitbitService::Nutrition: on ? service.enableNutritionImport() : service.disableNutritionImport(); break;
        case MNFitbitService::Sleep: on ? service.enableSleepImport() : service.disableSleepImport(); break;
        default: on ? service.enableStepsImport() : service.disableStepsImport(); break;
        }
        return;
    }
    auto& service = MNFitbitService::sharedService();
    // Switching on needs an active account. The user has already moved the switch, so the reload
    // builds it anew from the service's state. Switching off skips this check.
    if (on && MNAccountService::sharedService().accountStatus() != MNAccountStatusActive) {
        service.showSignInRequiredAlert();
        tableView()->reloadData();
        return;
    }
    putUpOverlay();
    if (on) service.enableImport(kind_);
    else service.disableImport(kind_);
}

void MNOtherSourcesTableViewController::importStatusChangedNotification() {
    if (loadingView_) loadingView_->removeFromSuperview();
    loadingView_.reset();
    tableView()->reloadData();
}
