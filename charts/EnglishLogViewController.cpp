#include "charts/EnglishLogViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

void EnglishLogViewController::viewDidLoad() {
    setTitle(foundation::Localized("Period Log"));
    if (!isPushed_)
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
            foundation::Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &EnglishLogViewController::done));
}

void EnglishLogViewController::done() { dismissViewController(true); }
