#include "partner/CompanionSettingsTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

void CompanionSettingsTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Settings"));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(foundation::Localized("Home"),
                                                                  ui::BarButtonItemStyle::Bordered, this,
                                                                  &CompanionSettingsTableViewController::done));
}

void CompanionSettingsTableViewController::done() { dismissViewController(true); }
