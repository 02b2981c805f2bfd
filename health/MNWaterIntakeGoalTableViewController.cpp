#include "health/MNWaterIntakeGoalTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MNWaterIntakeGoalTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Water Intake Goal"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
