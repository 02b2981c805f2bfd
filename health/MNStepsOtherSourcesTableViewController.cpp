/*
 * Gives the shared import sources screen its title and grouped background when the view loads.
 */
#include "health/MNStepsOtherSourcesTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MNStepsOtherSourcesTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Other Sources"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
}
