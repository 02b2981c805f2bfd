#include "shell/FaqViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void FaqViewController::viewDidLoad() {
    setTitle(foundation::Localized("FAQ"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
