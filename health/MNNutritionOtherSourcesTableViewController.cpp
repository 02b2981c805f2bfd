/*
 * Sets the title and the grouped background once the view has loaded, and leaves everything else
 * to the base class.
 */
#include "health/MNNutritionOtherSourcesTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MNNutritionOtherSourcesTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Other Sources"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
}
