/*
 * Declares the account screen and the messages it sends its host. The host sets the options and a
 * weakly held delegate, then shows the screen; most messages let the host take over by answering
 * true, and otherwise the screen falls back on its own way of closing. The screen is itself the
 * delegate of its table, its delete alert, the log-out handler and the set-up screen it pushes, so
 * their results all come back to this one object. The views exist only after loadView, and the
 * credentials are filled in when the screen appears.
 */
#pragma once
#include <memory>
#include <string>

#include "online/MNAccountSetupTableViewController.h"
#include "online/MNLogoutHandler.h"
#include "online/MNServiceTaskHolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

// Named ahead because the header only holds pointers to them; the source file includes their
// definitions.
class MNLoadingView;
class MNTextHeaderView;
class OnlineAccountInfoViewController;

// What the account screen reports to its host; every message is optional and answers whether
// the host took it.
class OnlineAccountInfoViewControllerDelegate : public virtual ui::Object {
public:
    // Sent when the pushed set-up screen finishes. On false, the navigation stack is popped to its
    // root.
    virtual bool onlineAccountInfoViewControllerDidFinish(OnlineAccountInfoViewController&) { return false; }
    // On false, the screen dismisses itself.
    virtual bool onlineAccountInfoViewControllerDidCancel(OnlineAccountInfoViewController&) { return false; }
    // The answer has no effect on the screen, which stays as it is; a host that wants it gone
    // after a log-out has to see to that.
    virtual bool onlineAccountInfoViewControllerDidLogout(OnlineAccountInfoViewController&) { return false; }
    // Comes after the service has confirmed the deletion and the screen's copies of the
    // credentials are cleared. On false, the screen dismisses itself.
    virtual bool onlineAccountInfoViewControllerDidDeleteAccount(OnlineAccountInfoViewController&) { return false; }
    // For hosts; the screen never sends it.
    virtual bool onlineAccountInfoViewControllerDidDeclineInvitation(OnlineAccountInfoViewController&) { return false; }
};

// The signed-in online account: the stored credentials read-only and, by the account's status,
// log-out and deletion, or the activation notice with the way to a new account and the resend.
class OnlineAccountInfoViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public ui::AlertViewDelegate,
                                        public MNLogoutHandlerDelegate,
                                        public MNAccountSetupTableViewControllerDelegate {
public:
    // Marks the alert whose OK deletes the account.
    static constexpr int kDeleteAlertTag = 1;
    // Passed as the duration for both the shrinking and the growing of the table.
    static constexpr double kKeyboardAnimation = 0.3;

    // The name is only stored and handed back by interfaceFile(); the views are built in code by
    // loadView.
    explicit OnlineAccountInfoViewController(std::string interfaceFile = "OnlineAccountInfoViewController");
    ~OnlineAccountInfoViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    const std::string& emailAddress() const { return emailAddress_; }
    const std::string& password() const { return password_; }
    bool isPushed() const { return isPushed_; }
    // Takes effect only before the view loads, when the Cancel button is decided.
    void setIsPushed(bool on) { isPushed_ = on; }
    bool hideNavigationBarOnPop() const { return hideNavigationBarOnPop_; }
    // Read each time the screen is about to disappear, so it may still be changed while the screen
    // is showing.
    void setHideNavigationBarOnPop(bool on) { hideNavigationBarOnPop_ = on; }
    OnlineAccountInfoViewControllerDelegate* delegate() const { return delegate_.get(); }
    // Held weakly: the host must be kept alive elsewhere. Once it is gone, delegate() gives null
    // and the screen acts as if no host had been set.
    void setDelegate(ui::Weak<OnlineAccountInfoViewControllerDelegate> delegate) { delegate_ = delegate; }

    // This and the next two are null until loadView has run, and the screen keeps ownership.
    ui::TableView* loginTableView() const { return loginTableView_.get(); }
    ui::View* contentView() const { return contentView_.get(); }
    MNLoadingView* progressView() const { return progressView_.get(); }
    // Builds the notice on the first call, so it is more than a plain getter.
    std::shared_ptr<MNTextHeaderView> inactiveHeaderView();
    // Null until Log Out is first chosen.
    MNLogoutHandler* logoutHandler() const { return logoutHandler_.get(); }
    const std::shared_ptr<MNServiceTask>& resendActivationTask() const { return resendActivationTask_.get(); }
    const std::shared_ptr<MNServiceTask>& deleteTask() const { return deleteTask_.get(); }
    const std::shared_ptr<MNServiceTask>& changeLoginTask() const { return changeLoginTask_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void cancel();
    void pushAccountSignup();
    void resendActivation();
    void changeLoginEmail();
    void deleteAccount();
    // Sends the deletion at once, without asking; deleteAccount is the way in that asks first.
    void deleteNow();
    void showServiceErrorAlert();
    void cleanupRequests();

    int numberOfSections(ui::TableView&) override;
    // cellForRow and didSelectRow rely on there being just rows 0 and 1, and treat whatever is not
    // the row they test for as the other.
    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForFooter(ui::TableView&, int) override { return 50; }
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    void logoutHandlerDidFinish(MNLogoutHandler&) override;
    bool accountSetupTableViewControllerDidFinish(MNAccountSetupTableViewController&) override;

private:
    // With `email` true it makes the email row, otherwise the password row with hidden characters.
    std::shared_ptr<ui::TableViewCell> credentialCell(ui::TableView& table, bool email);
    void showProgress();
    void hideProgress();
    void keyboardWillShow(const foundation::Notification& n);
    void keyboardWillHide();
    void closeSelf();

    std::string interfaceFile_;
    // Copies of the stored credentials, read again at each appearance and emptied after a
    // deletion.
    std::string emailAddress_;
    std::string password_;
    bool isPushed_ = false;
    bool hideNavigationBarOnPop_ = false;
    ui::Weak<OnlineAccountInfoViewControllerDelegate> delegate_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> loginView_;
    std::shared_ptr<ui::TableView> loginTableView_;
    std::shared_ptr<MNLoadingView> progressView_;
    std::shared_ptr<MNTextHeaderView> inactiveHeaderView_;
    std::shared_ptr<MNLogoutHandler> logoutHandler_;
    // One holder for each kind of request; cleanupRequests sets all three to null.
    MNServiceTaskHolder resendActivationTask_;
    MNServiceTaskHolder deleteTask_;
    MNServiceTaskHolder changeLoginTask_;
    // How much of the login view the keyboard covers, not the keyboard's full height; 0 while it
    // is hidden.
    double keyboardHeight_ = 0;
    foundation::ObserverToken keyboardShowObserver_;
    foundation::ObserverToken keyboardHideObserver_;
};
