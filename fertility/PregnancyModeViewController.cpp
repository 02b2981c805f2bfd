#include "fertility/PregnancyModeViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

void PregnancyModeViewController::viewDidLoad() {
    setTitle(foundation::Localized("Pregnancy Mode"));
    if (isFromMain_)
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
            foundation::Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &PregnancyModeViewController::cancel));
}

void PregnancyModeViewController::cancel() { dismissViewController(true); }
