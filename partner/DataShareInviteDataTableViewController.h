/*
 * Declares the screen that collects the shared data types and carries an invitation through
 * sending and upload. The screen before it hands over the invitation details with setInviteInfo(),
 * which has to happen before done() or sendInvite() runs. The request task, run number and upload
 * flag together let the screen drop work it no longer waits for.
 */
#pragma once
#include <memory>

#include <nlohmann/json.hpp>

#include "online/MNServiceTaskHolder.h"
#include "partner/DataShareTypesTableViewHelper.h"
#include "platform/foundation/Error.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/TableViewController.h"

class MNLoadingView;

// Last step: the data types to share; "Done" sends the invitation and uploads the first copy.
class DataShareInviteDataTableViewController : public ui::TableViewController {
public:
    explicit DataShareInviteDataTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);
    ~DataShareInviteDataTableViewController() override;

    const nlohmann::json& inviteInfo() const { return inviteInfo_; }
    void setInviteInfo(nlohmann::json info) { inviteInfo_ = std::move(info); }
    const std::shared_ptr<MNServiceTask>& inviteTask() const { return inviteTask_.get(); }
    void setInviteTask(std::shared_ptr<MNServiceTask> task) { inviteTask_.set(std::move(task)); }
    DataShareTypesTableViewHelper& dataShareTypesTableViewHelper() { return *helper_; }
    // Null until viewDidLoad() has made the button, which is why the implementation tests
    // doneItem_ before using it.
    ui::BarButtonItem* doneItem() const { return doneItem_.get(); }
    MNLoadingView* loadingView() const { return loadingView_.get(); }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void done();
    void sendInvite();
    // May be called with nothing pending: it then just raises run_ and clears the task and flag.
    void cancelAllNetworkRequests();

    std::optional<ui::IndexPath> willSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

private:
    void invitationSent();
    void invitationFailed(const foundation::Error& error);
    void finish();

    // Keeps what the earlier screens gave; sendInvite() adds the types to a copy.
    nlohmann::json inviteInfo_ = nlohmann::json::object();
    MNServiceTaskHolder inviteTask_;
    std::shared_ptr<DataShareTypesTableViewHelper> helper_;
    std::shared_ptr<ui::BarButtonItem> doneItem_;
    std::shared_ptr<MNLoadingView> loadingView_;
    // Number of the current attempt, raised by each send and each cancel. A callback acts only if
    // it still carries this number.
    std::uint64_t run_ = 0;
    // True from the start of this screen's upload until finish() or a cancel, so that a cancel
    // touches no other upload.
    bool uploading_ = false;
};
