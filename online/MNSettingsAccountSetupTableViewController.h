/*
 * Declares the sign-in form of the settings and the delegate that hears how it ended. The form
 * supplies its own table and also receives the events of its text fields, the login flow and the
 * sign-up form, so they all meet in one object. It owns fields, footer, flow and reset handler,
 * which are null until first needed, and refers to its delegate weakly.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "online/MNBackupSignupViewController.h"
#include "online/MNLoginFlow.h"
#include "platform/ui/Button.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

// The class is used here only through a shared pointer, so its full definition is needed in the
// source file alone.
class MNResetPasswordHandler;
class MNSettingsAccountSetupTableViewController;

// What the screen reports to the screen that opened it; every message is optional.
class MNSettingsAccountSetupTableViewControllerDelegate : public virtual ui::Object {
public:
    // Sent when the login flow finishes, and also after the sign-up form has finished and been
    // dismissed.
    virtual void settingsAccountSetupTableViewControllerDidFinish(MNSettingsAccountSetupTableViewController&) {}
    // Sent by way of the login flow only; a decline that is cancelled stays within the form.
    virtual void settingsAccountSetupTableViewControllerDidDeclineInvitation(MNSettingsAccountSetupTableViewController&) {}
};

// The sign-in form reached from the settings: address and password, "Sign In" once both are
// filled, the password reset, and the way to a new account.
class MNSettingsAccountSetupTableViewController : public ui::TableViewController,
                                                  public ui::TextFieldDelegate,
                                                  public MNLoginFlowDelegate,
                                                  public MNBackupSignupViewControllerDelegate {
public:
    // Tags of the two text fields; their labels carry 10 and 20 instead.
    static constexpr int kEmailTag = 100;
    static constexpr int kPasswordTag = 200;
    // Seconds without further typing before the sign-in row is refreshed.
    static constexpr double kSignInDelay = 0.4;

    explicit MNSettingsAccountSetupTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);
    ~MNSettingsAccountSetupTableViewController() override;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // Null when none was set or when it no longer exists.
    MNSettingsAccountSetupTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    // Does not keep the delegate alive; its owner has to.
    void setDelegate(ui::Weak<MNSettingsAccountSetupTableViewControllerDelegate> delegate) { delegate_ = delegate; }
    // Reports to the delegate.
    void sendSettingsAccountSetupTableViewControllerDidFinish();
    void sendSettingsAccountSetupTableViewControllerDidDeclineInvitation();

    // Null until the table has asked for the cell of the row; the screen keeps the ownership.
    ui::TextField* emailTextField() const { return emailTextField_.get(); }
    ui::TextField* passwordTextField() const { return passwordTextField_.get(); }
    // Null until the first sign-in attempt.
    MNLoginFlow* loginFlow() const { return loginFlow_.get(); }
    std::shared_ptr<ui::View> settingsSignInFooterView();
    bool fieldsFilled() const;

    void startLoginFlow();
    void loadSignupVC();
    void forgotPassword();
    void enableDisableRightBarItem();
    void cleanupRequests();

    // Fields, sign-in and sign-up, in this order; cellForRow, didSelectRow and the footer methods
    // test for these section numbers.
    int numberOfSections(ui::TableView&) override { return 3; }
    int numberOfRows(ui::TableView&, int section) override { return section == 0 ? 2 : 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldChangeCharacters(ui::TextField&, ui::TextRange range, const std::string& replacement) override;
    bool shouldReturn(ui::TextField& field) override;

    void loginFlowDidFinish(MNLoginFlow&) override;
    void loginFlowDidDeclineInvitation(MNLoginFlow&) override;
    void loginFlowDidCancelDeclineInvitation(MNLoginFlow&) override;
    // True when this screen dismisses the form itself, false when it has no delegate.
    bool backupSignupViewControllerDidFinish(MNBackupSignupViewController&) override;

private:
    // Making a new cell also sets the matching field member.
    std::shared_ptr<ui::TableViewCell> fieldCell(ui::TableView& table, bool email);

    ui::Weak<MNSettingsAccountSetupTableViewControllerDelegate> delegate_;
    std::shared_ptr<ui::TextField> emailTextField_;
    std::shared_ptr<ui::TextField> passwordTextField_;
    // The footer of section 1, built once.
    std::shared_ptr<ui::View> settingsSignInFooterView_;
    std::shared_ptr<MNLoginFlow> loginFlow_;
    std::shared_ptr<MNResetPasswordHandler> resetPasswordHandler_;
    // Number of the latest edit in either field; a delayed refresh runs only if its own number
    // still equals it.
    std::uint64_t changeCount_ = 0;
};
