#include "health/MNExercisesTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MNExercisesTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Exercise"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
}
