/*
 * Declares a table form that takes an address and a password and holds three helpers for the work
 * behind it: a login flow, a logout handler and a password reset handler. The controller acts as
 * delegate to its text fields, the login flow and the logout handler, so their reports come back
 * to it through the overrides below. The helpers and views are held by shared pointer, the
 * screen's own delegate weakly. The option flags and prefilled texts are plain stored values, and
 * setting one here changes no view by itself.
 */
#pragma once
#include <memory>
#include <string>

#include "online/MNLoginFlow.h"
#include "online/MNLogoutHandler.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

// The delegate class takes the controller by reference before the controller is defined, so its
// name has to be known first.
class MNLoginViewController;
// A declared name is enough for the shared pointer member, so users of this header do not pull in
// the reset handler.
class MNResetPasswordHandler;

// What the login form reports to the screen that opened it; every message is optional.
class MNLoginViewControllerDelegate : public virtual ui::Object {
public:
    // Each answers whether the delegate took the report; a form whose report is not taken closes
    // itself where the form would.
    virtual bool loginViewControllerDidLogin(MNLoginViewController&) { return false; }
    // The defaults answer false, so a delegate that overrides just one report still leaves the
    // others as not taken.
    virtual bool loginViewControllerDidLoginButDeclinedInvitation(MNLoginViewController&) { return false; }
    virtual bool loginViewControllerDidLogout(MNLoginViewController&) { return false; }
};

// The log-in of the online account: address and password, the password reset, an optional way to
// the restore-from-mail instructions and an optional log-out. In partner mode it logs in the
// companion account of an e-mail invitation.
class MNLoginViewController : public ui::TableViewController,
                              public ui::TextFieldDelegate,
                              public MNLoginFlowDelegate,
                              public MNLogoutHandlerDelegate {
public:
    static constexpr int kEmailTag = 100;
    // MNNewPasswordTableViewController gives its password field the same 300, so a lookup by tag
    // has to start from the view of the screen that is meant.
    static constexpr int kPasswordTag = 300;
    static constexpr double kEnableDelay = 0.3;

    explicit MNLoginViewController(std::string interfaceFile = "MNLoginViewController");
    ~MNLoginViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    bool partnerLogin() const { return partnerLogin_; }
    void setPartnerLogin(bool on) { partnerLogin_ = on; }
    bool showBackupList() const { return showBackupList_; }
    void setShowBackupList(bool on) { showBackupList_ = on; }
    bool showBackupSchedule() const { return showBackupSchedule_; }
    void setShowBackupSchedule(bool on) { showBackupSchedule_ = on; }
    bool showRestoreEmailOption() const { return showRestoreEmailOption_; }
    void setShowRestoreEmailOption(bool on) { showRestoreEmailOption_ = on; }
    bool showLogoutOption() const { return showLogoutOption_; }
    void setShowLogoutOption(bool on) { showLogoutOption_ = on; }
    const std::string& email() const { return email_; }
    // Stores the text and nothing more; a field that already exists is not changed from here.
    void setEmail(const std::string& email) { email_ = email; }
    const std::string& password() const { return password_; }
    void setPassword(const std::string& password) { password_ = password; }
    // Null when no delegate was set or when it has gone, since the reference is weak. Test the
    // result before each use.
    MNLoginViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNLoginViewControllerDelegate> delegate) { delegate_ = delegate; }

    // This accessor and those below lend a bare pointer without a share in the object. The result
    // is null until the member is filled and must not outlast the controller's own hold.
    MNLoginFlow* loginFlow() const { return loginFlow_.get(); }
    MNLogoutHandler* logoutHandler() const { return logoutHandler_.get(); }
    MNResetPasswordHandler* resetPasswordHandler() const { return resetPasswordHandler_.get(); }
    ui::TextField* emailTextField() const { return emailTextField_.get(); }
    ui::TextField* passwordTextField() const { return passwordTextField_.get(); }
    ui::View* forgotPasswordView() const { return forgotPasswordView_.get(); }
    ui::Button* forgotPasswordButton() const { return forgotPasswordButton_.get(); }
    ui::View* restoreEmailView() const { return restoreEmailView_.get(); }
    ui::Button* restoreEmailButton() const { return restoreEmailButton_.get(); }
    ui::BarButtonItem* loginItem() const { return loginItem_.get(); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void startLoginFlow();
    void cancel();
    void forgotPassword();
    void restoreEmail();
    void enableDisableRightBarItem();
    void cleanupRequests();

    // Reads the flag whenever the table asks, so a change of showLogoutOption_ after the table has
    // loaded is seen after a reload.
    int numberOfSections(ui::TableView&) override { return showLogoutOption_ ? 2 : 1; }
    // Section 0 has the address and password rows and section 1 the single log-out row: 2 + 1 = 3
    // rows with the log-out shown, 2 without it.
    int numberOfRows(ui::TableView&, int section) override { return section == 0 ? 2 : 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldChangeCharacters(ui::TextField&, ui::TextRange range, const std::string& replacement) override;
    bool shouldReturn(ui::TextField& field) override;

    void loginFlowDidFinish(MNLoginFlow&) override;
    void loginFlowDidFail(MNLoginFlow&) override;
    void loginFlowDidDeclineInvitation(MNLoginFlow&) override;
    void loginFlowDidCancelDeclineInvitation(MNLoginFlow&) override;
    // The failure report is not overridden and falls to the empty default; the handler takes its
    // cover off and shows the alert by itself.
    void logoutHandlerDidFinish(MNLogoutHandler&) override;

private:
    void loadInterface();
    void closeStack();

    std::string interfaceFile_;
    bool partnerLogin_ = false;
    bool showBackupList_ = false;
    bool showBackupSchedule_ = false;
    bool showRestoreEmailOption_ = false;
    bool showLogoutOption_ = false;
    std::string email_;
    std::string password_;
    // Weak, so that this form and the screen that opened it do not keep each other alive.
    ui::Weak<MNLoginViewControllerDelegate> delegate_;
    std::shared_ptr<ui::TextField> emailTextField_;
    std::shared_ptr<ui::TextField> passwordTextField_;
    std::shared_ptr<ui::View> forgotPasswordView_;
    std::shared_ptr<ui::Button> forgotPasswordButton_;
    std::shared_ptr<ui::View> restoreEmailView_;
    std::shared_ptr<ui::Button> restoreEmailButton_;
    std::shared_ptr<ui::BarButtonItem> loginItem_;
    std::shared_ptr<MNLoginFlow> loginFlow_;
    // Has to stay held until the handler reports, because its destructor cancels a running
    // log-out.
    std::shared_ptr<MNLogoutHandler> logoutHandler_;
    std::shared_ptr<MNResetPasswordHandler> resetPasswordHandler_;
};
