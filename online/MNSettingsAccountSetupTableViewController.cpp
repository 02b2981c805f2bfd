#include "online/MNSettingsAccountSetupTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MNSettingsAccountSetupTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Account"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}

void MNSettingsAccountSetupTableViewController::sendSettingsAccountSetupTableViewControllerDidFinish() {
    if (auto* d = delegate_.get()) d->settingsAccountSetupTableViewControllerDidFinish(*this);
}

void MNSettingsAccountSetupTableViewController::sendSettingsAccountSetupTableViewControllerDidDeclineInvitation() {
    if (auto* d = delegate_.get()) d->settingsAccountSetupTableViewControllerDidDeclineInvitation(*this);
}
