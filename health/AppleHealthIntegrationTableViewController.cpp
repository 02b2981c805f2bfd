#include "health/AppleHealthIntegrationTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void AppleHealthIntegrationTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Apple Health"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
