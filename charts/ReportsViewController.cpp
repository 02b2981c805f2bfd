#include "charts/ReportsViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void ReportsViewController::viewDidLoad() {
    setTitle(foundation::Localized("Reports"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
