#include "shell/SettingsViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

void SettingsViewController::viewDidLoad() {
    setTitle(foundation::Localized("Settings"));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
        foundation::Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &SettingsViewController::cancel));
}

void SettingsViewController::cancel() { dismissViewController(true); }
