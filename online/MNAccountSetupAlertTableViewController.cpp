#include "online/MNAccountSetupAlertTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MNAccountSetupAlertTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Account"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}

void MNAccountSetupAlertTableViewController::sendAccountSetupAlertTableViewControllerDidFinish() {
    if (auto* d = delegate_.get()) d->accountSetupAlertTableViewControllerDidFinish(*this);
}

void MNAccountSetupAlertTableViewController::sendAccountSetupAlertTableViewControllerDidDeclineInvitation() {
    if (auto* d = delegate_.get()) d->accountSetupAlertTableViewControllerDidDeclineInvitation(*this);
}
