#include "charts/MNChartsSummaryViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

void MNChartsSummaryViewController::viewDidLoad() {
    setTitle(foundation::Localized("Charts"));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
        foundation::Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &MNChartsSummaryViewController::home));
}

void MNChartsSummaryViewController::home() { dismissViewController(true); }
