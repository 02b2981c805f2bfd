#include "partner/DataShareInvitedTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void DataShareInvitedTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Data Share with Partner"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
