/*
 * Puts up a table without rows whose header text tells the user how to let other apps' data in;
 * the header is built on first use and handed over once the view has loaded.
 */
#include "health/MNOtherAppsImportTableViewController.h"

#include "health/MNListHeader.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

using foundation::Localized;

void MNOtherAppsImportTableViewController::viewDidLoad() {
    headerView();
    SetUpListWithHeader(*tableView(), headerView_);
}

MNTextHeaderView& MNOtherAppsImportTableViewController::headerView() {
    if (!headerView_) {
        headerView_ = MakeListHeader(Localized("To import data from your other apps to Menolia, enable Health App in the "
                                               "apps you would like to import from."));
    }
    return *headerView_;
}
