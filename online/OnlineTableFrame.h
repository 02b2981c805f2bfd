#pragma once
#include <memory>

#include "online/MNAccountService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Object.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class MNLoadingView;

// The frame the account screen and the restore list share: a grey root whose content area, below
// the navigation bar, holds the grouped table; the loading overlay covers the content area while
// a request runs.
struct OnlineTableFrame {
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::View> content;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<MNLoadingView> progress;
};

OnlineTableFrame MakeOnlineTableFrame(ui::TableViewDataSource* source, ui::TableViewDelegate* delegate);
// The content area below `screen`'s bar; the table and the overlay fill it.
void LayOutOnlineTableFrame(ui::ViewController& screen, ui::View& content, ui::TableView& table, ui::View& progress);
// A table outliving its screen no longer asks the screen for rows.
void DetachOnlineTable(ui::TableView* table);

// Refreshes `screen` (its updateUI) on every change of the account's status while its view is
// loaded.
template <class Screen>
[[nodiscard]] foundation::ObserverToken RefreshOnAccountStatusChange(Screen* screen) {
    return foundation::NotificationCenter::defaultCenter().addObserver(
        MNAccountStatusChangedNotification, [weak = ui::Weak<Screen>(screen)](const foundation::Notification&) {
            if (auto* self = weak.get(); self && self->isViewLoaded()) self->updateUI();
        });
}
