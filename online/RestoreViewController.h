#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNServiceTaskHolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Error.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class RestoreViewController;

// Optional: the default leaves the screen where it is.
class RestoreViewControllerDelegate : public virtual ui::Object {
public:
    virtual void restoreViewControllerDidFinish(RestoreViewController&) {}
};

// The online backups of the signed-in account, newest as the service orders them; a chosen one
// replaces the local records after a confirmation. Pushed from the account screen without a
// delegate (a restore then closes the settings), or presented by the login flow with one.
class RestoreViewController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::AlertViewDelegate {
public:
    static constexpr int kConfirmRestoreAlertTag = 300;
    static constexpr long kDeviceLabelTag = 5;
    static constexpr long kSizeLabelTag = 6;

    RestoreViewController();
    ~RestoreViewController() override;

    RestoreViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<RestoreViewControllerDelegate> delegate) { delegate_ = delegate; }

    ui::View* contentSubview() const { return contentSubview_.get(); }
    ui::TableView* onlineTableView() const { return onlineTableView_.get(); }
    ui::View* progressView() const { return progressView_.get(); }
    ui::Label* errorLabel() const { return errorLabel_.get(); }
    ui::View* loginView() const { return loginView_.get(); }
    ui::Button* loginbutton() const { return loginbutton_.get(); }
    const nlohmann::json& backupListArray() const { return backupListArray_; }
    std::int32_t selectedBackupIndex() const { return selectedBackupIndex_; }

    const std::shared_ptr<MNServiceTask>& getBackupsTask() const { return getBackupsTask_.get(); }
    const std::shared_ptr<MNServiceTask>& getBackupTask() const { return getBackupTask_.get(); }
    const std::shared_ptr<MNServiceTask>& downloadBackupTask() const { return downloadBackupTask_.get(); }
    void setGetBackupsTask(std::shared_ptr<MNServiceTask> task) { getBackupsTask_.set(std::move(task)); }
    void setGetBackupTask(std::shared_ptr<MNServiceTask> task) { getBackupTask_.set(std::move(task)); }
    void setDownloadBackupTask(std::shared_ptr<MNServiceTask> task) { downloadBackupTask_.set(std::move(task)); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void updateUI();
    void listBackups();
    void restoreBackup();
    void restore(const std::string& url);
    void showConfirmRestoreAlert();
    void setErrorMessage(const std::optional<std::string>& message);
    void loginToOnlineBackup();
    void cleanupTasks();
    void done();

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<std::string> titleForFooter(ui::TableView&, int section) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    // The entry the user confirmed: kept with the alert, since the list may be replaced while
    // the alert is up.
    struct ChosenBackup {
        std::int64_t id = 0;
        std::string createdAt;
    };
    void restoreFailed(const foundation::Error& error);
    bool listShown() const;

    ui::Weak<RestoreViewControllerDelegate> delegate_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::TableView> onlineTableView_;
    std::shared_ptr<ui::View> progressView_;
    std::shared_ptr<ui::Label> errorLabel_;
    std::shared_ptr<ui::View> loginView_;
    std::shared_ptr<ui::Button> loginbutton_;
    nlohmann::json backupListArray_ = nlohmann::json::array();
    // Whether a list has arrived: until one has, an empty list is no news of "no backups".
    bool listReceived_ = false;
    std::int32_t selectedBackupIndex_ = -1;
    std::optional<ChosenBackup> confirming_;
    std::optional<ChosenBackup> restoring_;
    MNServiceTaskHolder getBackupsTask_, getBackupTask_, downloadBackupTask_;
    foundation::ObserverToken statusObserver_;
};
