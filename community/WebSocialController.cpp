#include "community/WebSocialController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

void WebSocialController::viewDidLoad() {
    setTitle(foundation::Localized("Social"));
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make(foundation::Localized("Home"), ui::BarButtonItemStyle::Plain, this, &WebSocialController::home));
}

void WebSocialController::home() {
    foundation::NotificationCenter::defaultCenter().post(MNWebSocialDismissedNotification);
    dismissViewController(true);
}
