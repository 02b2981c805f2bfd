#pragma once
#include <string>

#include "platform/ui/TableViewController.h"

class MNSettingsAccountSetupTableViewController;

// What the screen reports to the screen that opened it; every message is optional.
class MNSettingsAccountSetupTableViewControllerDelegate : public virtual ui::Object {
public:
    virtual void settingsAccountSetupTableViewControllerDidFinish(MNSettingsAccountSetupTableViewController&) {}
    virtual void settingsAccountSetupTableViewControllerDidDeclineInvitation(MNSettingsAccountSetupTableViewController&) {}
};

// So far the frame of the screen: how it is created and its title; its own issue builds the rest.
class MNSettingsAccountSetupTableViewController : public ui::TableViewController {
public:
    explicit MNSettingsAccountSetupTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    void viewDidLoad() override;

    MNSettingsAccountSetupTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNSettingsAccountSetupTableViewControllerDelegate> delegate) { delegate_ = delegate; }
    // Reports to the delegate (the screen's own controls send these when they are built).
    void sendSettingsAccountSetupTableViewControllerDidFinish();
    void sendSettingsAccountSetupTableViewControllerDidDeclineInvitation();

private:
    ui::Weak<MNSettingsAccountSetupTableViewControllerDelegate> delegate_;
};
