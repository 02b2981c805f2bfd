#pragma once
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewController.h"

class MNTextHeaderView;
namespace ui {
class Switch;
}

class TTCSettingsTableViewController;

// What the screen reports to the screen that opened it; every message is optional. Without a
// delegate the screen closes itself instead.
class TTCSettingsTableViewControllerDelegate : public virtual ui::Object {
public:
    virtual void ttcSettingsTableViewControllerDidFinish(TTCSettingsTableViewController&) {}
    virtual void ttcSettingsTableViewControllerDidRequireLogin(TTCSettingsTableViewController&) {}
};

// "Trying to Conceive": switches TTC mode on and off (signed in, pregnancy mode off) and opens
// the TTC settings. Every value shown is read again from the services when the table reloads,
// which it does each time the screen is about to show.
class TTCSettingsTableViewController : public ui::TableViewController, public ui::AlertViewDelegate {
public:
    static constexpr int ModeSwitchTag = 300;
    static constexpr int HomePageTipsSwitchTag = 301;
    static constexpr int SignInAlertTag = 400;
    static constexpr int FirstTimeAlertTag = 401;

    explicit TTCSettingsTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override { return section == 0 ? 2 : 5; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void switchValueChanged(ui::Switch& control);
    void done();
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

    void loadLearnMore();
    void loadTTCMethods();
    void loadTTCNotifications();
    void loadIntimateDaysAlert();
    void loadPredictUsingLutealLength();

    TTCSettingsTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<TTCSettingsTableViewControllerDelegate> delegate) { delegate_ = delegate; }
    bool isPresented() const { return isPresented_; }
    void setIsPresented(bool presented) { isPresented_ = presented; }
    bool disableSigninOption() const { return disableSigninOption_; }
    void setDisableSigninOption(bool disable) { disableSigninOption_ = disable; }
    // The table header, made on first use.
    MNTextHeaderView& headerView();

    // Reports to the delegate.
    void sendTtcSettingsTableViewControllerDidFinish();
    void sendTtcSettingsTableViewControllerDidRequireLogin();

private:
    void turnModeOn();
    void showAlert(const std::string& message, const std::vector<std::string>& buttons, int tag);
    std::shared_ptr<ui::TableViewCell> switchCell(const std::string& text, int tag, bool on);

    ui::Weak<TTCSettingsTableViewControllerDelegate> delegate_;
    bool isPresented_ = false;
    bool disableSigninOption_ = false;
    std::shared_ptr<MNTextHeaderView> headerView_;
};
