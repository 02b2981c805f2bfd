#include "fertility/TTCSettingsTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void TTCSettingsTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Trying to Conceive"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}

void TTCSettingsTableViewController::sendTtcSettingsTableViewControllerDidFinish() {
    if (auto* d = delegate_.get()) d->ttcSettingsTableViewControllerDidFinish(*this);
}

void TTCSettingsTableViewController::sendTtcSettingsTableViewControllerDidRequireLogin() {
    if (auto* d = delegate_.get()) d->ttcSettingsTableViewControllerDidRequireLogin(*this);
}
