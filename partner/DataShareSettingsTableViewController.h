/*
 * Declares the partnership page and the state that links its table, its requests and its edit
 * buttons. The table's second section is handed to a helper that owns the choices, while the task
 * holders, uploading_ and run_ together say which work is still this screen's. Whatever starts a
 * request must leave its task in a holder, so that cancelAllNetworkRequests() can drop it.
 */
#pragma once
#include <cstdint>
#include <memory>

#include "online/MNServiceTaskHolder.h"
#include "partner/AccountStateCovers.h"
#include "partner/DataShareTypesTableViewHelper.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/TableViewController.h"

class MNLoadingView;
class MNLoggingInView;
class MNNoInternetView;

// The sharing user's partnership: the partner's address with resending the invitation and
// disabling sharing, and the shared data types, whose change is saved and uploaded at once.
class DataShareSettingsTableViewController : public ui::TableViewController {
public:
    explicit DataShareSettingsTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);
    ~DataShareSettingsTableViewController() override;

    // Changes made directly through the helper do not start editing; that happens in didSelectRow.
    DataShareTypesTableViewHelper& dataShareTypesTableViewHelper() { return *helper_; }
    bool isEditing() const { return isEditing_; }
    // Null until the first change of a type; the screen keeps ownership.
    ui::BarButtonItem* saveItem() const { return saveItem_.get(); }
    MNLoadingView* loadingView() const { return loadingView_.get(); }
    MNLoggingInView& loggingInView() { return covers_.loggingIn(); }
    MNNoInternetView& nointernetView() { return covers_.noInternet(); }
    const std::shared_ptr<MNServiceTask>& resendTask() const { return resendTask_.get(); }
    // Passing null drops the held task, which is how cancelling uses the three setters.
    void setResendTask(std::shared_ptr<MNServiceTask> task) { resendTask_.set(std::move(task)); }
    const std::shared_ptr<MNServiceTask>& disableTask() const { return disableTask_.get(); }
    void setDisableTask(std::shared_ptr<MNServiceTask> task) { disableTask_.set(std::move(task)); }
    const std::shared_ptr<MNServiceTask>& updateTask() const { return updateTask_.get(); }
    void setUpdateTask(std::shared_ptr<MNServiceTask> task) { updateTask_.set(std::move(task)); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Does nothing until the view is loaded, so a status notification may arrive at any time.
    void updateUIWithUserState();
    void resendInvitation();
    void disableSharing();
    void updateSharedDataTypesAndUploadData();
    void save();
    void cancel();
    void addEditBarButtonItems();
    void showInvitationSentAlert();
    void showDisabledSharingAlert();
    // Also runs from the destructor, so it must not call shared_from_this().
    void cancelAllNetworkRequests();
    void didEnterBackground();

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView& table, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForActionsRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath);
    std::optional<ui::IndexPath> willSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

private:
    // Section 0's actions by the partner record's status.
    static bool offersResend();
    void addLoadingView();
    void removeLoadingView();
    void endSave();
    // Runs step on the main loop unless the screen is gone or its requests were cancelled since.
    std::function<void(std::function<void(DataShareSettingsTableViewController&)>)> later();

    std::shared_ptr<DataShareTypesTableViewHelper> helper_;
    MNServiceTaskHolder resendTask_, disableTask_, updateTask_;
    bool isEditing_ = false;
    // True only while an upload started by a save here is running; it keeps the service's own
    // uploads from being cancelled.
    bool uploading_ = false;
    // Raised by each cancellation; an answer that carries an older value is ignored.
    std::uint64_t run_ = 0;
    // Created together with the Cancel button, so code that enables or disables it checks for null
    // first.
    std::shared_ptr<ui::BarButtonItem> saveItem_;
    std::shared_ptr<MNLoadingView> loadingView_;
    AccountStateCovers covers_;
    // Reset at the start of the destructor, before the requests are cancelled.
    foundation::ObserverToken statusObserver_, backgroundObserver_;
};
