#include "health/MNCalorieIntakeGoalTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MNCalorieIntakeGoalTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Calorie Intake Goal"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
