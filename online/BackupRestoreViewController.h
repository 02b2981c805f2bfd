/*
 * Declares the account screen, which serves as data source and delegate of its table, as delegate
 * of its alert and as delegate of the two account screens it presents. The view pointers are
 * filled in by loadView(), while the header view and the resend button are made on first use.
 * Running requests sit in task holders, so that leaving the screen can end them.
 */
#pragma once
#include <memory>
#include <string>

#include "online/MNLoginViewController.h"
#include "online/MNServiceTaskHolder.h"
#include "online/OnlineAccountInfoViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// A forward declaration is enough here, since the header only holds and returns pointers to it.
class MNLoadingView;

// The settings' "Account": the online account's state, the last online backup and the actions of
// the online backup. It owns no account or backup logic; the services do.
class BackupRestoreViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::AlertViewDelegate,
                                    public OnlineAccountInfoViewControllerDelegate,
                                    public MNLoginViewControllerDelegate {
public:
    // Marks the label inside the header view, so that viewForHeader() can find it again.
    static constexpr int kStatusLabelTag = 5;
    // Tells the question about the backup list apart in didDismissWithButtonIndex().
    static constexpr int kBackupListAlertTag = 2;

    explicit BackupRestoreViewController(std::string interfaceFile = "BackupRestoreViewController");
    ~BackupRestoreViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    // The status line's text for a status ("" where it shows none).
    static std::string statusText(std::uint64_t status);

    // Borrowed pointers, owned by this screen. The first three are null before loadView(); the
    // label exists from construction on.
    ui::View* contentSubview() const { return contentSubview_.get(); }
    ui::TableView* onlineTableView() const { return onlineTableView_.get(); }
    MNLoadingView* progressView() const { return progressView_.get(); }
    ui::Label* lastBackupLabel() const { return lastBackupLabel_.get(); }
    // Makes the view on the first call and returns the same one afterwards, as
    // resendActivationButton() does.
    std::shared_ptr<ui::View> accountStatusView();
    std::shared_ptr<ui::Button> resendActivationButton();
    const std::shared_ptr<MNServiceTask>& getBackupsTask() const { return getBackupsTask_.get(); }
    const std::shared_ptr<MNServiceTask>& resendActivationTask() const { return resendActivationTask_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Safe to repeat is not implied: a call may open the backup list question or an alert besides
    // redrawing. It needs the views of loadView().
    void updateUI();
    void updateLastBackupUI();
    void backupOnline();
    void listBackups();
    void resendActivationLink();
    void loadOnlineAccountInfo();
    void loadLoginVC();
    void loadBackupDescription();
    void loadOnlineRestoreVC();
    void loadEmailPreferencesVC();
    void cleanUpRequests();

    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    // Matches the height of accountStatusView(). The actions section gets the same 30 as a gap,
    // without a view in it.
    std::optional<double> heightForHeader(ui::TableView&, int) override { return 30; }
    std::shared_ptr<ui::View> viewForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    bool onlineAccountInfoViewControllerDidFinish(OnlineAccountInfoViewController&) override;
    bool onlineAccountInfoViewControllerDidLogout(OnlineAccountInfoViewController&) override;
    bool onlineAccountInfoViewControllerDidDeleteAccount(OnlineAccountInfoViewController&) override;
    bool loginViewControllerDidLogin(MNLoginViewController&) override;
    bool loginViewControllerDidLoginButDeclinedInvitation(MNLoginViewController&) override { return true; }
    bool loginViewControllerDidLogout(MNLoginViewController&) override;

private:
    void showProgress(ui::View& over);
    void hideProgress();
    void closePresentedThenPop();

    std::string interfaceFile_;
    // Taken once in the constructor and used for the label, the header view and its text, so these
    // do not follow a later change of the screen's width.
    double width_ = 0;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::TableView> onlineTableView_;
    std::shared_ptr<MNLoadingView> progressView_;
    std::shared_ptr<ui::Label> lastBackupLabel_;
    std::shared_ptr<ui::View> accountStatusView_;
    std::shared_ptr<ui::Button> resendActivationButton_;
    // One holder for each kind of request; cleanUpRequests() sets both to null.
    MNServiceTaskHolder getBackupsTask_;
    MNServiceTaskHolder resendActivationTask_;
    // Dropped first in the destructor, ahead of the requests and the table.
    foundation::ObserverToken statusObserver_;
};
