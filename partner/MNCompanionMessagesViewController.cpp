#include "partner/MNCompanionMessagesViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

void MNCompanionMessagesViewController::viewDidLoad() {
    setTitle(foundation::Localized("Send a Message"));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
        foundation::Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &MNCompanionMessagesViewController::done));
}

void MNCompanionMessagesViewController::done() { dismissViewController(true); }
