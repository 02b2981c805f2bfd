#include "health/MNStepsGoalTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MNStepsGoalTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Steps Goal"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
