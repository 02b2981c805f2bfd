#pragma once
#include <memory>
#include <string>

#include "online/MNBackupSignupViewController.h"
#include "online/MNSettingsAccountSetupTableViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"

class MNAccountSetupAlertTableViewController;

// What the screen reports to the screen that opened it; every message is optional.
class MNAccountSetupAlertTableViewControllerDelegate : public virtual ui::Object {
public:
    virtual void accountSetupAlertTableViewControllerDidFinish(MNAccountSetupAlertTableViewController&) {}
    virtual void accountSetupAlertTableViewControllerDidCancel(MNAccountSetupAlertTableViewController&) {}
    virtual void accountSetupAlertTableViewControllerDidDeclineInvitation(MNAccountSetupAlertTableViewController&) {}
};

// The banner-like first row: the app's icon and name, "Account Alert" and two paragraphs. It
// sizes itself to its paragraphs.
class MNAccountAlertInfoTableViewCell : public ui::TableViewCell {
public:
    // The width the paragraphs wrap at, as laid out for the narrowest screen.
    static constexpr double kMessageWidth = 290;

    // Builds the cell with its outlets, as its interface file lays it out.
    static std::shared_ptr<MNAccountAlertInfoTableViewCell> make(const std::string& reuseIdentifier);
    explicit MNAccountAlertInfoTableViewCell(const std::string& reuseIdentifier);

    ui::Label* messageLabel1() const { return messageLabel1_.get(); }
    ui::Label* messageLabel2() const { return messageLabel2_.get(); }
    ui::ImageView* iconImage() const { return iconImage_.get(); }
    ui::Label* accountAlertLabel() const { return accountAlertLabel_.get(); }
    ui::Label* appLabel() const { return appLabel_.get(); }

    ui::Size sizeThatFits(ui::Size size) const override;
    void layoutSubviews() override;

private:
    void awakeFromInterfaceFile();

    std::shared_ptr<ui::Label> messageLabel1_;
    std::shared_ptr<ui::Label> messageLabel2_;
    std::shared_ptr<ui::ImageView> iconImage_;
    std::shared_ptr<ui::Label> accountAlertLabel_;
    std::shared_ptr<ui::Label> appLabel_;
};

// Warns a user without an online account that nothing is backed up, and offers to sign up or
// to log in.
class MNAccountSetupAlertTableViewController : public ui::TableViewController,
                                              public MNBackupSignupViewControllerDelegate,
                                              public MNSettingsAccountSetupTableViewControllerDelegate {
public:
    static constexpr const char* kActionIdentifier = "AccountAlertSetupActionID";
    static constexpr const char* kInfoIdentifier = "AccountAlertSetupInfoID";

    explicit MNAccountSetupAlertTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;

    MNAccountSetupAlertTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNAccountSetupAlertTableViewControllerDelegate> delegate) { delegate_ = delegate; }
    // Reports to the delegate.
    void sendAccountSetupAlertTableViewControllerDidFinish();
    void sendAccountSetupAlertTableViewControllerDidDeclineInvitation();

    void loadSignupVC();
    void loadSignInVC();

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override { return section == 0 ? 1 : 2; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) override { return indexPath.section != 0; }
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    bool backupSignupViewControllerDidFinish(MNBackupSignupViewController&) override;
    bool backupSignupViewControllerDidSelectLogin(MNBackupSignupViewController&) override;
    void settingsAccountSetupTableViewControllerDidFinish(MNSettingsAccountSetupTableViewController&) override;
    void settingsAccountSetupTableViewControllerDidDeclineInvitation(MNSettingsAccountSetupTableViewController&) override;

private:
    ui::Weak<MNAccountSetupAlertTableViewControllerDelegate> delegate_;
};
