#pragma once
#include <string>

#include "platform/ui/TableViewController.h"

class MNAccountSetupAlertTableViewController;

// What the screen reports to the screen that opened it; every message is optional.
class MNAccountSetupAlertTableViewControllerDelegate : public virtual ui::Object {
public:
    virtual void accountSetupAlertTableViewControllerDidFinish(MNAccountSetupAlertTableViewController&) {}
    virtual void accountSetupAlertTableViewControllerDidDeclineInvitation(MNAccountSetupAlertTableViewController&) {}
};

// So far the frame of the screen: how it is created and its title; its own issue builds the rest.
class MNAccountSetupAlertTableViewController : public ui::TableViewController {
public:
    explicit MNAccountSetupAlertTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    void viewDidLoad() override;

    MNAccountSetupAlertTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNAccountSetupAlertTableViewControllerDelegate> delegate) { delegate_ = delegate; }
    // Reports to the delegate (the screen's own controls send these when they are built).
    void sendAccountSetupAlertTableViewControllerDidFinish();
    void sendAccountSetupAlertTableViewControllerDidDeclineInvitation();

private:
    ui::Weak<MNAccountSetupAlertTableViewControllerDelegate> delegate_;
};
