/*
 * Lets the sharing user resend the invitation, stop sharing or change the shared data types. Taps
 * in section 1 change a working copy in the helper, and the first change brings up Save and
 * Cancel. Saving is a chain: the account service takes the new types, the user it returns becomes
 * the current one, and then the data is uploaded. Answers pass through later(), which ties them to
 * the value of run_ at the time of the request, so cancelAllNetworkRequests() silences pending
 * ones by raising that number.
 */
#include "partner/DataShareSettingsTableViewController.h"

#include "online/MNAccountService.h"
#include "online/MNDataShareService.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNPartnerFailureAlert.h"
#include "online/MNTextFormat.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNLoadingView.h"
#include "views/MNLoggingInView.h"
#include "views/MNNoInternetView.h"

using foundation::Localized;

namespace {
MNAccountService& account() { return MNAccountService::sharedService(); }
MNDataShareService& dataShare() { return MNDataShareService::sharedService(); }
const ui::Color kActionBlue = ui::Color::rgb(0, 122, 255);

// There is no delegate, so nothing waits for the user's answer.
void showOK(const std::string& title) {
    std::make_shared<ui::AlertView>(title, "", nullptr, std::nullopt, std::vector<std::string>{Localized("OK")})->show();
}
} // namespace

// The helper is filled once, here, from the current user. Both observers hold the screen weakly,
// so being registered does not keep it alive.
DataShareSettingsTableViewController::DataShareSettingsTableViewController(ui::TableViewStyle style)
    : ui::TableViewController(style), helper_(std::make_shared<DataShareTypesTableViewHelper>()) {
    const auto user = account().currentUserInfo();
    // Without a current user the map is empty, and an absent type reads as off.
    helper_->setEnabledSharedDataTypes(user ? user->enabledSharedDataTypes() : std::map<std::string, bool>{});
    auto& center = foundation::NotificationCenter::defaultCenter();
    ui::Weak<DataShareSettingsTableViewController> self(this);
    backgroundObserver_ = center.addObserver(ui::ApplicationDidEnterBackgroundNotification, [self](const auto&) {
        if (auto* s = self.get()) s->didEnterBackground();
    });
    statusObserver_ = center.addObserver(MNAccountStatusChangedNotification, [self](const auto&) {
        if (auto* s = self.get()) s->updateUIWithUserState();
    });
}

// The observers go first, so that no notification can reach the screen while it is being torn
// down. The cancelling then stops an upload this screen began.
DataShareSettingsTableViewController::~DataShareSettingsTableViewController() {
    statusObserver_.reset();
    backgroundObserver_.reset();
    cancelAllNetworkRequests();
}

void DataShareSettingsTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Data Share with Partner"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
    // Status changes before the view was loaded were ignored, so the state is caught up with here.
    updateUIWithUserState();
}

// Redraws the checkmarks from the helper's working copy; section 0 is not reloaded here.
void DataShareSettingsTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    tableView()->reloadSections({1}, ui::TableViewRowAnimation::Automatic);
}

// Leaving the screen gives up its requests, but the unsaved choices stay in the helper.
void DataShareSettingsTableViewController::viewDidDisappear(bool animated) {
    ui::TableViewController::viewDidDisappear(animated);
    cancelAllNetworkRequests();
}

void DataShareSettingsTableViewController::viewDidLayoutSubviews() {
    ui::TableViewController::viewDidLayoutSubviews();
    covers_.layOut(*this);
}

// A cover that takes charge of the status ends the work here. Otherwise an active account uncovers
// the page, and any other status leaves it, as there is no partnership to show.
void DataShareSettingsTableViewController::updateUIWithUserState() {
    if (!isViewLoaded()) return;
    const auto status = account().accountStatus();
    if (covers_.cover(status, *this)) return;
    if (status == MNAccountStatusActive) {
        covers_.remove();
    } else if (auto* nav = navigationController()) {
        nav->popViewController(true);
    }
}

// Resending is offered for a missing record and for every status but 2. This decides both the
// number of rows in section 0 and what they mean: with it, row 0 resends and row 1 disables;
// without it, row 0 disables. Row count, cell text and tap handling must all ask here to stay in
// step.
bool DataShareSettingsTableViewController::offersResend() {
    const auto companion = account().companionInfo();
    return !companion || companion->status != 2;
}

int DataShareSettingsTableViewController::numberOfRows(ui::TableView& table, int section) {
    if (section == 1) return helper_->numberOfRows(table, 0);
    return offersResend() ? 2 : 1;
}

std::optional<std::string> DataShareSettingsTableViewController::titleForHeader(ui::TableView& table, int section) {
    if (section == 1) return helper_->titleForHeader(table, 0);
    const auto companion = account().companionInfo();
    return FillFormat(Localized("You are sharing your data with %@"), {companion ? companion->email : ""});
}

// The helper gets the path with section 1 unchanged. It looks only at the row, but reloads that
// same path after a tap, so a path translated to section 0 would refresh the wrong row.
std::shared_ptr<ui::TableViewCell> DataShareSettingsTableViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 1) return helper_->cellForRow(table, ip);
    return tableViewCellForActionsRowAtIndexPath(table, ip);
}

std::shared_ptr<ui::TableViewCell> DataShareSettingsTableViewController::tableViewCellForActionsRowAtIndexPath(
    ui::TableView&, ui::IndexPath ip) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "ActionCell");
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    const bool resend = offersResend() && ip.row == 0;
    cell->textLabel()->setText(Localized(resend ? "Resend Invitation" : "Disable Sharing"));
    cell->textLabel()->setTextColor(resend ? kActionBlue : ui::Color::redColor());
    return cell;
}

// Section 1 leaves the decision to the helper, which refuses row 0; the actions of section 0 can
// all be selected.
std::optional<ui::IndexPath> DataShareSettingsTableViewController::willSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 1) {
        if (!helper_->willSelectRow(table, ip)) return std::nullopt;
    }
    return ip;
}

void DataShareSettingsTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.section == 0) {
        if (offersResend() && ip.row == 0)
            resendInvitation();
        else
            disableSharing();
        return;
    }
    // An outdated partner service would refuse what the new types make.
    if (dataShare().needsServiceUpdate()) return;
    // A copy from before the tap shows whether the helper changed anything; a tap it ignored must
    // not start editing.
    auto before = helper_->mutableEnabledSharedDataTypes();
    helper_->didSelectRow(table, ip);
    if (helper_->mutableEnabledSharedDataTypes() == before) return;
    // Editing is never switched off again, so the buttons are added once, and they stay even if a
    // second tap restores the saved choice.
    if (!isEditing_) {
        isEditing_ = true;
        addEditBarButtonItems();
    }
    // Save needs at least one type that is on. Row 0 cannot be toggled, so this turns false only
    // when that type is off as well.
    if (saveItem_) saveItem_->setEnabled(helper_->hasEnabledAtLeastOneSharedDataType());
}

// Save is kept in a member because its enabled state follows the choices and the requests; Cancel
// needs no later access.
void DataShareSettingsTableViewController::addEditBarButtonItems() {
    saveItem_ = ui::BarButtonItem::make(Localized("Save"), ui::BarButtonItemStyle::Done, this,
                                        &DataShareSettingsTableViewController::save);
    navigationItem().setRightBarButtonItem(saveItem_, true);
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(Localized("Cancel"), ui::BarButtonItemStyle::Bordered,
                                                                  this, &DataShareSettingsTableViewController::cancel),
                                          true);
}

// If run_ is 4 when a request starts and leaving the screen makes it 5, the late answer still
// carries 4 and its step is dropped. Call this before starting the request whose answers it will
// carry.
std::function<void(std::function<void(DataShareSettingsTableViewController&)>)> DataShareSettingsTableViewController::later() {
    const std::uint64_t run = run_;
    ui::Weak<DataShareSettingsTableViewController> weak(this);
    return [weak, run](std::function<void(DataShareSettingsTableViewController&)> step) {
        // The comparison is made on the main loop just before the step runs, so cancelling after
        // the answer arrived but before its turn also counts.
        foundation::dispatchMain([weak, run, step = std::move(step)] {
            if (auto* self = weak.get(); self && self->run_ == run) step(*self);
        });
    };
}

void DataShareSettingsTableViewController::addLoadingView() {
    MNShowLoadingView(loadingView_, *view());
}

// Only takes the view off the screen; the pointer stays set, so a non-null loadingView() does not
// mean that it is showing.
void DataShareSettingsTableViewController::removeLoadingView() {
    if (loadingView_) loadingView_->removeFromSuperview();
}

void DataShareSettingsTableViewController::resendInvitation() {
    addLoadingView();
    auto step = later();
    setResendTask(dataShare().resendInvitationOnCompletion(
        [step](const nlohmann::json&) {
            step([](DataShareSettingsTableViewController& s) {
                s.removeLoadingView();
                s.showInvitationSentAlert();
            });
        },
        [step](const foundation::Error& error) {
            step([error](DataShareSettingsTableViewController& s) {
                s.removeLoadingView();
                ShowPartnerRequestFailureAlert(error);
            });
        }));
}

// On success the whole stack returns to its root, since the partnership this page describes is
// over. On failure the page stays and the user can try again.
void DataShareSettingsTableViewController::disableSharing() {
    addLoadingView();
    auto step = later();
    setDisableTask(dataShare().disableSharingOnCompletion(
        [step](const nlohmann::json&) {
            step([](DataShareSettingsTableViewController& s) {
                // Popping may release the last owner of the screen, and the step holds just a
                // plain reference, so this keeps it alive to the end.
                auto keep = s.shared_from_this();
                s.removeLoadingView();
                s.showDisabledSharingAlert();
                if (auto* nav = s.navigationController()) nav->popToRootViewController(true);
            });
        },
        [step](const foundation::Error& error) {
            step([error](DataShareSettingsTableViewController& s) {
                s.removeLoadingView();
                ShowPartnerRequestFailureAlert(error);
            });
        }));
}

void DataShareSettingsTableViewController::showInvitationSentAlert() { showOK(Localized("Invitation sent")); }

void DataShareSettingsTableViewController::showDisabledSharingAlert() { showOK(Localized("Sharing is disabled.")); }

void DataShareSettingsTableViewController::save() { updateSharedDataTypesAndUploadData(); }

// The screen holds itself for the same reason as in disableSharing(). The requests are dropped
// before the pop, so none of their answers can act on a screen that is leaving.
void DataShareSettingsTableViewController::cancel() {
    auto keep = shared_from_this();
    cancelAllNetworkRequests();
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Save is disabled and the loading view shown until endSave() or a cancellation undoes both.
void DataShareSettingsTableViewController::updateSharedDataTypesAndUploadData() {
    addLoadingView();
    if (saveItem_) saveItem_->setEnabled(false);
    auto step = later();
    setUpdateTask(account().updateUserSharedDataTypes(
        helper_->enabledSharedDataTypesString(),
        [step](const MNUserInfo& user) {
            step([user](DataShareSettingsTableViewController& s) {
                account().setCurrentUserInfo(user);
                // The partner's copy still holds the old types until one made now is uploaded:
                // an upload that fails or is cancelled leaves the change for the next one.
                dataShare().dataHasChanged();
                // An upload already under way may carry the old types, so it is stopped before the
                // new one begins.
                dataShare().cancelUploadData();
                // Marks the coming upload as this screen's own, which allows
                // cancelAllNetworkRequests() to stop it.
                s.uploading_ = true;
                auto next = s.later();
                // A refused clock ends the save as a failed upload does: the service has shown
                // its clock alert and the user may try again.
                auto failed = [next] { next([](DataShareSettingsTableViewController& t) { t.endSave(); }); };
                dataShare().uploadDataOnCompletion(
                    [next] {
                        // Only a finished upload leaves the page. A failed one keeps it open,
                        // although the account already holds the new types.
                        next([](DataShareSettingsTableViewController& t) {
                            auto keep = t.shared_from_this();
                            t.endSave();
                            if (auto* nav = t.navigationController()) nav->popToRootViewController(true);
                        });
                    },
                    [failed](const foundation::Error&) { failed(); }, failed);
            });
        },
        [step](const foundation::Error&) {
            // The types were not accepted, so neither the current user nor the upload has been
            // touched, and the choices remain for another try.
            step([](DataShareSettingsTableViewController& s) {
                s.endSave();
                ShowNetworkFailureAlert();
            });
        }));
}

// Clearing uploading_ matters as much as the display: left set, a later cancellation would stop an
// upload that belongs to the service.
void DataShareSettingsTableViewController::endSave() {
    uploading_ = false;
    removeLoadingView();
    if (saveItem_) saveItem_->setEnabled(true);
}

// Raising run_ comes first, so that answers already queued are void before anything else is
// dropped.
void DataShareSettingsTableViewController::cancelAllNetworkRequests() {
    ++run_;
    // Only an upload this screen started; a background one of the service is left alone.
    if (uploading_) dataShare().cancelUploadData();
    uploading_ = false;
    setResendTask(nullptr);
    setDisableTask(nullptr);
    setUpdateTask(nullptr);
    // Nothing answers the dropped requests: the screen is usable again when it comes back.
    removeLoadingView();
    // Goes back to the rule for the choices, as a save may have left the button disabled.
    if (saveItem_) saveItem_->setEnabled(helper_->hasEnabledAtLeastOneSharedDataType());
}

// The saving, resending and disabling requests are still dropped here; only the upload goes on.
void DataShareSettingsTableViewController::didEnterBackground() {
    // The service's stop has already taken this screen's upload over: it uploads the pending
    // change in the background, and that upload must not be cancelled here.
    uploading_ = false;
    cancelAllNetworkRequests();
}
