#pragma once
#include <string>

#include "platform/ui/TableViewController.h"

class DataShareInviteTableViewController;

// What the screen reports to the screen that opened it; every message is optional.
class DataShareInviteTableViewControllerDelegate : public virtual ui::Object {
public:
    virtual void dataShareInviteTableViewControllerDidRequireLogin(DataShareInviteTableViewController&) {}
};

// So far the frame of the screen: how it is created and its title; its own issue builds the rest.
class DataShareInviteTableViewController : public ui::TableViewController {
public:
    explicit DataShareInviteTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    void viewDidLoad() override;

    DataShareInviteTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<DataShareInviteTableViewControllerDelegate> delegate) { delegate_ = delegate; }
    // Reports to the delegate (the screen's own controls send these when they are built).
    void sendDataShareInviteTableViewControllerDidRequireLogin();

private:
    ui::Weak<DataShareInviteTableViewControllerDelegate> delegate_;
};
