/*
 * Takes a new password in a one-row table and sends it to the account service. changePassword()
 * checks the length, covers the view, takes a new run number and starts the request; the answer is
 * queued on the main loop and ends in finished() or failed(), which uncover the view first.
 * Leaving the screen raises the run number and drops the task, so a late answer changes nothing.
 * Leaving for good without a completed change is reported to the delegate as a cancel.
 */
#include "online/MNNewPasswordTableViewController.h"

#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNLoadingView.h"

using foundation::Localized;

namespace {
// Characters as a person counts them, not bytes.
std::size_t characterCount(const std::string& text) {
    // Counts the bytes that do not continue a UTF-8 sequence, those whose top two bits are not 10.
    // An accented e stored as C3 A9 counts once: C3 is counted and A9 is passed over.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
} // namespace

MNNewPasswordTableViewController::MNNewPasswordTableViewController(ui::TableViewStyle style)
    : ui::TableViewController(style) {
    // Made with the controller rather than with the cell, so other methods can read the field
    // before the table has asked for a row. On a frame 320 wide it is 320 - 140 = 180 wide and
    // ends at 300, 20 short of the edge.
    passwordTextField_ = std::make_shared<ui::TextField>(ui::Rect{120, 12, ApplicationFrameSize().width - 140, 21});
    passwordTextField_->setTag(kPasswordTag);
    passwordTextField_->setSecureTextEntry(true);
    passwordTextField_->setAutocapitalizationType(ui::AutocapitalizationType::None);
    passwordTextField_->setAutocorrectionType(ui::AutocorrectionType::No);
    passwordTextField_->setPlaceholder(Localized("Required"));
    passwordTextField_->setDelegate(this);
}

MNNewPasswordTableViewController::~MNNewPasswordTableViewController() { cancelAllNetworkRequests(); }

ui::View& MNNewPasswordTableViewController::progressView() {
    // The size is just a start; changePassword() fits the cover to the view before showing it.
    if (!progressView_) progressView_ = std::make_shared<MNLoadingView>(ui::Rect{0, 0, 320, 480});
    return *progressView_;
}

void MNNewPasswordTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Partner Log In"));
    navigationItem().setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(Localized("Back")));
    doneItem_ = ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Bordered, this,
                                        &MNNewPasswordTableViewController::changePassword);
    doneItem_->setEnabled(false);
    navigationItem().setRightBarButtonItem(doneItem_);
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}

std::shared_ptr<ui::TableViewCell> MNNewPasswordTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    // A reused cell already carries the password field, which is added once, when the cell is
    // made.
    if (auto reused = table.dequeueReusableCell("PasswordCell")) return reused;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "PasswordCell");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(Localized("Password"));
    cell->textLabel()->setFont(ui::Font::boldSystemFont(17));
    cell->contentView().addSubview(passwordTextField_);
    return cell;
}

std::optional<std::string> MNNewPasswordTableViewController::titleForHeader(ui::TableView&, int) {
    return Localized("Create a new password");
}

void MNNewPasswordTableViewController::didSelectRow(ui::TableView&, ui::IndexPath) {
    passwordTextField_->becomeFirstResponder();
}

bool MNNewPasswordTableViewController::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) {
    ui::Weak<MNNewPasswordTableViewController> weak(this);
    // The field asks before it takes the edit and still holds the old text now, so the button is
    // judged after a short delay.
    foundation::dispatchAfter(kEnableDelay, [weak] {
        if (auto* self = weak.get()) self->enableDisableRightBarItem();
    });
    return true;
}

bool MNNewPasswordTableViewController::shouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void MNNewPasswordTableViewController::enableDisableRightBarItem() {
    // One character is enough to turn the button on; the minimum length is checked in
    // changePassword().
    if (doneItem_) doneItem_->setEnabled(!passwordTextField_->text().empty());
}

void MNNewPasswordTableViewController::changePassword() {
    passwordTextField_->resignFirstResponder();
    const std::string password = passwordTextField_->text();
    // Three characters stop here, before the cover is shown, a run is started or anything is sent.
    if (characterCount(password) < kMinimumLength) {
        ShowAlert("", Localized("Password must be at least 4 characters long."));
        return;
    }
    progressView().setFrame(view()->bounds());
    view()->addSubview(progressView_);
    if (doneItem_) doneItem_->setEnabled(false);
    const std::uint64_t run = ++run_;
    ui::Weak<MNNewPasswordTableViewController> weak(this);
    // Puts an answer off to the main loop, so that even one given during the service call is
    // handled after the task has been stored.
    auto later = [weak, run](std::function<void(MNNewPasswordTableViewController&)> step) {
        foundation::dispatchMain([weak, run, step = std::move(step)] {
            if (auto* self = weak.get(); self && self->run_ == run) step(*self);
        });
    };
    setChangePasswordTask(MNAccountService::sharedService().changePassword(
        password, [later](const nlohmann::json&) { later([](MNNewPasswordTableViewController& s) { s.finished(); }); },
        [later](const foundation::Error& error) {
            later([error](MNNewPasswordTableViewController& s) { s.failed(error); });
        }));
}

void MNNewPasswordTableViewController::removeProgressView() {
    if (progressView_) progressView_->removeFromSuperview();
    if (doneItem_) doneItem_->setEnabled(true);
}

void MNNewPasswordTableViewController::finished() {
    // The delegate may pop this screen, letting the stack drop its last hold on it.
    auto keep = shared_from_this();
    removeProgressView();
    // Set before the delegate is called or the stack is popped, because viewDidDisappear() would
    // otherwise report a cancel for a change that succeeded.
    isDone_ = true;
    if (auto* d = delegate()) {
        // With a delegate the navigation is left to it; the pop to the root below is for a screen
        // without one.
        d->newPasswordTableViewControllerDidFinish(*this);
        return;
    }
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}

void MNNewPasswordTableViewController::failed(const foundation::Error& error) {
    auto keep = shared_from_this();
    removeProgressView();
    // Asked first, so that being offline is reported as such whatever the error carries.
    if (!IsInternetReachable()) {
        ShowAlert(Localized("Error"), Localized("No internet connection."));
    } else if (error.userInfo.json().is_object() && error.userInfo.json().contains("password")) {
        // The error data has a password entry, so the message is about the password itself and not
        // about the connection.
        ShowAlert(Localized("Signup Error"), Localized("Password must be at least 4 characters long."));
        // Pops while this screen is on top, so that no other screen is closed in its place.
        // isDone_ is still false, so the delegate then hears of a cancel.
        if (auto* nav = navigationController(); nav && nav->topViewController() == this) nav->popViewController(true);
    } else {
        ShowAlert(Localized("Error"), MNDataShareService::serverProblemMessage());
    }
}

void MNNewPasswordTableViewController::cancelAllNetworkRequests() {
    // Dropping the task does not recall an answer already queued on the main loop; the changed
    // number does.
    ++run_;
    setChangePasswordTask(nullptr);
}

void MNNewPasswordTableViewController::viewDidDisappear(bool animated) {
    ui::TableViewController::viewDidDisappear(animated);
    cancelAllNetworkRequests();
    // A screen merely covered by a pushed one is not moving from its parent and still has its
    // navigation controller, so its request is dropped but no cancel is reported.
    if ((isMovingFromParentViewController() || !navigationController()) && !isDone_) {
        if (auto* d = delegate()) d->newPasswordTableViewControllerDidCancel(*this);
    }
}
