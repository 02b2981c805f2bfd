#pragma once
#include <string>

#include "platform/ui/TableViewController.h"

class TTCSettingsTableViewController;

// What the screen reports to the screen that opened it; every message is optional.
class TTCSettingsTableViewControllerDelegate : public virtual ui::Object {
public:
    virtual void ttcSettingsTableViewControllerDidFinish(TTCSettingsTableViewController&) {}
    virtual void ttcSettingsTableViewControllerDidRequireLogin(TTCSettingsTableViewController&) {}
};

// So far the frame of the screen: how it is created and its title; its own issue builds the rest.
class TTCSettingsTableViewController : public ui::TableViewController {
public:
    explicit TTCSettingsTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // So far section 1's rows up to the reminders: 1,0 "TTC Method", 1,1 "TTC Notifications" and
    // 1,2 "Intimate Days Alert"; their values are read again each time the screen shows.
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override { return section == 1 ? 3 : 0; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void loadTTCNotifications();
    void loadIntimateDaysAlert();

    TTCSettingsTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<TTCSettingsTableViewControllerDelegate> delegate) { delegate_ = delegate; }
    // Reports to the delegate (the screen's own controls send these when they are built).
    void sendTtcSettingsTableViewControllerDidFinish();
    void sendTtcSettingsTableViewControllerDidRequireLogin();

private:
    ui::Weak<TTCSettingsTableViewControllerDelegate> delegate_;
};
