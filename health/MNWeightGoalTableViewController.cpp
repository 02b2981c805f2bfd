#include "health/MNWeightGoalTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MNWeightGoalTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Goal Weight"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
