#include "calendar/CalendarViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "shell/MenoliaAppDelegate.h"

CalendarViewController::CalendarViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {}

void CalendarViewController::viewDidLoad() {
    setTitle(foundation::Localized("Calendar"));
    // The companion form is the first screen of its mode: there is nothing to go back to.
    if (!isCompanion_)
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
            foundation::Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &CalendarViewController::done));
}

void CalendarViewController::viewDidAppear(bool) {
    if (MenoliaAppDelegate* app = MenoliaAppDelegate::shared()) app->setCurrentNavController(navigationController());
}

void CalendarViewController::done() { dismissViewController(true); }
