#include "health/MNSleepGoalTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MNSleepGoalTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Sleep Goal"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
