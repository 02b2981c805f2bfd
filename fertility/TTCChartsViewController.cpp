#include "fertility/TTCChartsViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

void TTCChartsViewController::viewDidLoad() {
    setTitle(foundation::Localized("TTC Chart"));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
        foundation::Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &TTCChartsViewController::home));
}

void TTCChartsViewController::home() { dismissViewController(true); }
