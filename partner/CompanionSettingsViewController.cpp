/*
 * Shows three rows: the passcode switch, the switch that leaves the contacts sync, and a help
 * page. The two switches are made once in loadView and lent to the cells, so their position does
 * not depend on a cell being rebuilt. Each appearance sets them again from the app and the stored
 * settings. A change by the user runs enablePasscode or activateSync, which may open a further
 * screen or put the switch back.
 */
#include "partner/CompanionSettingsViewController.h"

#include <algorithm>

#include "model/SettingKeys.h"
#include "partner/CompanionAboutViewController.h"
#include "partner/GContactsDatabaseSwitch.h"
#include "partner/GmailAccountViewController.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "views/AppServices.h"

using foundation::Localized;

void CompanionSettingsViewController::loadView() {
    // The sizes are only a starting frame; viewDidLayoutSubviews fits the table to the real
    // bounds.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    table_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, 375, 647}, ui::TableViewStyle::Grouped);
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
    passcodeSwitch_ = std::make_shared<ui::Switch>();
    passcodeSwitch_->setAccessibilityLabel(Localized("Passcode"));
    passcodeSwitch_->addTarget(this, &CompanionSettingsViewController::enablePasscode, ui::ControlEvent::ValueChanged);
    disableSwitch_ = std::make_shared<ui::Switch>();
    disableSwitch_->setAccessibilityLabel(Localized("Disable Sync"));
    disableSwitch_->addTarget(this, &CompanionSettingsViewController::activateSync, ui::ControlEvent::ValueChanged);
    setView(root);
}

void CompanionSettingsViewController::viewDidLoad() {
    setTitle(Localized("Settings"));
}

void CompanionSettingsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    const auto& d = foundation::UserDefaults::standard();
    passcodeSwitch_->setOn(AppServices::current()->passcodeLockOn(), false);
    // The switch says "disable" while the setting says "sync on", so the value is inverted: a true
    // SyncOptionKey shows the switch off.
    disableSwitch_->setOn(!d.boolForKey(SyncOptionKey), false);
}

void CompanionSettingsViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    table_->setFrame(view()->bounds());
}

std::shared_ptr<ui::TableViewCell> CompanionSettingsViewController::cellForRow(ui::TableView&, ui::IndexPath indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "CompanionSettingsCell");
    switch (indexPath.row) {
    case 0:
        cell->textLabel()->setText(Localized("Passcode"));
        cell->setAccessoryView(passcodeSwitch_);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        break;
    case 1:
        cell->textLabel()->setText(Localized("Disable Sync"));
        cell->setAccessoryView(disableSwitch_);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        break;
    default:
        cell->textLabel()->setText(Localized("Help"));
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        break;
    }
    return cell;
}

std::optional<ui::IndexPath> CompanionSettingsViewController::willSelectRow(ui::TableView&, ui::IndexPath indexPath) {
    // Only the help row can be selected, so didSelectRow opens the help page without looking at
    // the row.
    if (indexPath.row != 2) return std::nullopt;
    return indexPath;
}

void CompanionSettingsViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<CompanionAboutViewController>(), true);
}

void CompanionSettingsViewController::enablePasscode() {
    auto* app = AppServices::current();
    // The switch already has its new position here. Off takes effect at once; on only opens the
    // setup, and the next appearance shows whether the lock is really set.
    if (!passcodeSwitch_->isOn()) {
        app->switchPasscodeOff();
        return;
    }
    if (auto* nav = navigationController()) app->showPasscodeSetup(*nav);
}

void CompanionSettingsViewController::activateSync() {
    auto* nav = navigationController();
    // Off means the sync is wanted again, so the account screen opens; no setting is written here.
    if (!disableSwitch_->isOn()) {
        if (nav) nav->pushViewController(std::make_shared<GmailAccountViewController>("GmailAccountViewController"), true);
        return;
    }
    // The two settings are written in the callback handed to the database switch, not ahead of it.
    const bool switched = GContactsSwitchDatabase([] {
        auto& d = foundation::UserDefaults::standard();
        d.setInteger(CompanionPushPullKey, 0);
        d.setBool(SyncOptionKey, false);
    });
    // The user has already moved the switch to on, so a failed change moves it back and the main
    // screen is not opened.
    if (!switched) {
        disableSwitch_->setOn(false, true);
        return;
    }
    if (nav) AppServices::current()->showMainScreen(*nav);
}
