/*
 * Lets the user pick the data types to share, then sends the invitation and uploads the data.
 * done() starts sendInvite(); its success reply leads to invitationSent(), which starts the
 * upload, and every end of that upload leads to finish(), which pops to the root screen and posts
 * a notification. A failed invitation goes to invitationFailed() and keeps the screen open. The
 * counter run_ ties the callbacks to the attempt that started them, and cancelAllNetworkRequests()
 * raises it so that late replies do nothing.
 */
#include "partner/DataShareInviteDataTableViewController.h"

#include "online/MNCompanionNotifications.h"
#include "online/MNDataShareService.h"
#include "online/MNPartnerFailureAlert.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "views/MNLoadingView.h"

using foundation::Localized;

// The helper gets its default types here, before the view loads, so an invitation has a selection
// even if no row is touched.
DataShareInviteDataTableViewController::DataShareInviteDataTableViewController(ui::TableViewStyle style)
    : ui::TableViewController(style), helper_(std::make_shared<DataShareTypesTableViewHelper>()) {
    helper_->setEnabledSharedDataTypes(MNDataShareService::defaultEnabledSharedDataTypes());
}

DataShareInviteDataTableViewController::~DataShareInviteDataTableViewController() { cancelAllNetworkRequests(); }

void DataShareInviteDataTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Invite Your Partner"));
    navigationItem().setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(Localized("Back")));
    doneItem_ = ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Done, this,
                                        &DataShareInviteDataTableViewController::done);
    navigationItem().setRightBarButtonItem(doneItem_);
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    // The table gets a bare pointer to the helper, which helper_ keeps alive. Row selection still
    // comes to this class, which forwards it and then updates the Done button.
    tableView()->setDataSource(helper_.get());
}

std::optional<ui::IndexPath> DataShareInviteDataTableViewController::willSelectRow(ui::TableView& table, ui::IndexPath ip) {
    return helper_->willSelectRow(table, ip);
}

void DataShareInviteDataTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    helper_->didSelectRow(table, ip);
    // Checked after the helper has handled the tap: switching off the last enabled type disables
    // Done, and switching one on enables it again.
    if (doneItem_) doneItem_->setEnabled(helper_->hasEnabledAtLeastOneSharedDataType());
}

void DataShareInviteDataTableViewController::done() { sendInvite(); }

void DataShareInviteDataTableViewController::sendInvite() {
    // The types go into a copy, so a second attempt after a failure starts from the same info with
    // the selection of that moment.
    auto info = inviteInfo_;
    info["sharedDataTypes"] = helper_->enabledSharedDataTypesString();
    if (doneItem_) doneItem_->setEnabled(false);
    MNShowLoadingView(loadingView_, *view());

    // The first attempt is run 1. If the screen disappears, run_ becomes 2, and a reply that still
    // carries 1 is dropped.
    const std::uint64_t run = ++run_;
    ui::Weak<DataShareInviteDataTableViewController> weak(this);
    // Moves a reply to the main loop and compares the run there, not on arrival, so a cancel
    // between the two still counts. The weak reference covers a screen that is gone by then.
    auto later = [weak, run](std::function<void(DataShareInviteDataTableViewController&)> step) {
        foundation::dispatchMain([weak, run, step = std::move(step)] {
            if (auto* self = weak.get(); self && self->run_ == run) step(*self);
        });
    };
    setInviteTask(MNDataShareService::sharedService().sendInvitationWithInfo(
        info, [later](const nlohmann::json&) { later([](DataShareInviteDataTableViewController& s) { s.invitationSent(); }); },
        [later](const foundation::Error& error) {
            later([error](DataShareInviteDataTableViewController& s) { s.invitationFailed(error); });
        }));
}

void DataShareInviteDataTableViewController::invitationSent() {
    analytics::AnalyticsClient::first().logEvent("add_datashare");
    analytics::AnalyticsClient::second().logEvent("add_datashare");
    // The invitation stands whatever the upload meets: a failure and a refused clock show the
    // service's own alert and end the screen as a finished upload does.
    const std::uint64_t run = run_;
    ui::Weak<DataShareInviteDataTableViewController> weak(this);
    // One closure serves all three ends of the upload. The run is still that of sendInvite(), so a
    // cancel after the invitation went out also stops this from popping screens.
    auto end = [weak, run] {
        if (auto* self = weak.get(); self && self->run_ == run) self->finish();
    };
    // Set before the call, because a callback that came at once would clear it in finish(), and
    // setting it afterwards would leave it standing.
    uploading_ = true;
    MNDataShareService::sharedService().uploadDataOnCompletion(end, [end](const foundation::Error&) { end(); }, end);
}

// Undoes what sendInvite() did to the screen so the user can press Done again, which takes a new
// run number.
void DataShareInviteDataTableViewController::invitationFailed(const foundation::Error& error) {
    if (doneItem_) doneItem_->setEnabled(true);
    if (loadingView_) loadingView_->removeFromSuperview();
    ShowPartnerRequestFailureAlert(error);
}

void DataShareInviteDataTableViewController::finish() {
    // Popping may let the stack drop the last hold on this screen.
    auto keep = shared_from_this();
    // Cleared before the pop, so that cancelAllNetworkRequests(), run when the view disappears,
    // does not cancel an upload that has already ended.
    uploading_ = false;
    if (doneItem_) doneItem_->setEnabled(true);
    if (loadingView_) loadingView_->removeFromSuperview();
    if (auto* nav = navigationController()) nav->popToRootViewController(false);
    // The notification carries a bare pointer to this screen. keep holds the object until this
    // method returns, so an observer should not store the pointer.
    foundation::NotificationCenter::defaultCenter().post(MNCompanionInvitationSentNotification, nullptr,
                                                         std::any(this));
}

void DataShareInviteDataTableViewController::cancelAllNetworkRequests() {
    // Raised first, so that a callback set off by the two calls below already finds its run
    // outdated.
    ++run_;
    setInviteTask(nullptr);
    // Only an upload this screen started; a background one of the service is left alone.
    if (uploading_) MNDataShareService::sharedService().cancelUploadData();
    uploading_ = false;
}

// Leaving the screen ends the wait for a reply, whichever way it was left. An invitation the
// service has already handled is not taken back by this.
void DataShareInviteDataTableViewController::viewDidDisappear(bool animated) {
    ui::TableViewController::viewDidDisappear(animated);
    cancelAllNetworkRequests();
}
