#include "health/MNSleepTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MNSleepTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Sleep"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
}
