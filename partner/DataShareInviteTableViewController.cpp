#include "partner/DataShareInviteTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void DataShareInviteTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Data Share with Partner"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}

void DataShareInviteTableViewController::sendDataShareInviteTableViewControllerDidRequireLogin() {
    if (auto* d = delegate_.get()) d->dataShareInviteTableViewControllerDidRequireLogin(*this);
}
