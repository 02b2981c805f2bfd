#include "fertility/MNPregnancyFaqsTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

void MNPregnancyFaqsTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Resource Center"));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(foundation::Localized("Home"),
                                                                  ui::BarButtonItemStyle::Bordered, this,
                                                                  &MNPregnancyFaqsTableViewController::cancel));
}

void MNPregnancyFaqsTableViewController::cancel() { dismissViewController(true); }
