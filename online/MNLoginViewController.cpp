/*
 * Shows the log-in form as a grouped table and turns the flow's endings into closing the screen or
 * letting the user try again. The text fields and footer views are made once in viewDidLoad() and
 * handed to the table when it asks, so typed text does not depend on the cells. The Log In item is
 * enabled only by the field contents or a failed attempt, and tapping it starts the log-in flow.
 * Log-in, log-out and password reset each live in a helper created on first use and cancelled by
 * cleanupRequests(). When a flow ends, the delegate may take over; otherwise the whole presented
 * stack is dismissed.
 */
#include "online/MNLoginViewController.h"

#include "model/UIFunctions.h"
#include "online/EmailRestoreViewController.h"
#include "online/MNBackupSignupViewController.h"
#include "online/MNResetPasswordHandler.h"
#include "online/MNTextFormat.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {
const ui::Color kBlue = ui::Color::rgb(0, 122, 255);
constexpr double kForgotPasswordHeight = 50;
// Used both to build the restore view and to place it in viewDidLayoutSubviews(), so the two stay
// in step.
constexpr double kRestoreHeight = 44;
} // namespace

MNLoginViewController::MNLoginViewController(std::string interfaceFile)
    : ui::TableViewController(ui::TableViewStyle::Grouped), interfaceFile_(std::move(interfaceFile)) {}

// The helpers are shared objects and may outlive this screen, so their requests are cancelled
// before it goes.
MNLoginViewController::~MNLoginViewController() { cleanupRequests(); }

// What the interface file holds: the footer with the forgot-password button and the bottom view
// with the restore button.
void MNLoginViewController::loadInterface() {
    const double width = ApplicationFrameSize().width;
    forgotPasswordView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, kForgotPasswordHeight});
    forgotPasswordView_->setBackgroundColor(ui::Color::clear());
    // Ends 10 points from the right edge: at a width of 320 it runs from 90 to 310. Long
    // translations shrink to half size at the least.
    forgotPasswordButton_ = ui::Button::make(ui::ButtonType::Custom, {width - 230, 8, 220, 30});
    forgotPasswordButton_->titleLabel().setFont(ui::Font::systemFont(15));
    forgotPasswordButton_->titleLabel().setAdjustsFontSizeToFitWidth(true);
    forgotPasswordButton_->titleLabel().setMinimumScaleFactor(0.5);
    forgotPasswordButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    forgotPasswordButton_->setTitleColor(kBlue);
    forgotPasswordButton_->setTitleColor(kBlue.withAlpha(0.3), ui::ControlState::Highlighted);
    forgotPasswordButton_->addTarget(this, &MNLoginViewController::forgotPassword, ui::ControlEvent::TouchUpInside);
    forgotPasswordView_->addSubview(forgotPasswordButton_);

    restoreEmailView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, kRestoreHeight});
    restoreEmailView_->setBackgroundColor(ui::Color::clear());
    restoreEmailButton_ = ui::Button::make(ui::ButtonType::Custom, {10, 0, width - 20, kRestoreHeight});
    restoreEmailButton_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    restoreEmailButton_->titleLabel().setFont(ui::Font::systemFont(15));
    restoreEmailButton_->setTitleColor(ui::Color::black());
    restoreEmailButton_->setTitleColor(ui::Color::black().withAlpha(0.3), ui::ControlState::Highlighted);
    restoreEmailButton_->addTarget(this, &MNLoginViewController::restoreEmail, ui::ControlEvent::TouchUpInside);
    restoreEmailView_->addSubview(restoreEmailButton_);
}

// loadInterface() has to come first, because the titles set further down go to buttons it creates.
// The base class call comes before any use of the table.
void MNLoginViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    loadInterface();
    setTitle(partnerLogin_ ? Localized("Partner Log In") : Localized("Log In"));
    loginItem_ = ui::BarButtonItem::make(Localized(partnerLogin_ ? "Next" : "Log In"), ui::BarButtonItemStyle::Bordered,
                                         this, &MNLoginViewController::startLoginFlow);
    loginItem_->setEnabled(false);
    navigationItem().setRightBarButtonItem(loginItem_);
    // The partner form gets no Cancel item of its own; the left side of the bar is left as it is.
    if (!partnerLogin_)
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(Localized("Cancel"), ui::BarButtonItemStyle::Bordered,
                                                                      this, &MNLoginViewController::cancel));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // The background view is removed so that the plain colour set next can show.
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));

    // Leaves 120 points for the label and 20 at the right: a width of 320 gives fields 180 wide.
    const double fieldWidth = ApplicationFrameSize().width - 140;
    emailTextField_ = std::make_shared<ui::TextField>(ui::Rect{120, 10, fieldWidth, 21});
    emailTextField_->setTag(kEmailTag);
    emailTextField_->setKeyboardType(ui::KeyboardType::EmailAddress);
    emailTextField_->setPlaceholder(MNBackupSignupViewController::kSampleEmail);
    emailTextField_->setAdjustsFontSizeToFitWidth(true);
    emailTextField_->setMinimumFontSize(8);
    // Address and password given before loading are put in here. The call to
    // enableDisableRightBarItem() at the end then enables the item at once if both are filled.
    emailTextField_->setText(email_);
    passwordTextField_ = std::make_shared<ui::TextField>(ui::Rect{120, 10, fieldWidth, 21});
    passwordTextField_->setTag(kPasswordTag);
    passwordTextField_->setSecureTextEntry(true);
    passwordTextField_->setPlaceholder(Localized("Required"));
    passwordTextField_->setText(password_);
    for (auto* field : {emailTextField_.get(), passwordTextField_.get()}) {
        field->setAutocapitalizationType(ui::AutocapitalizationType::None);
        field->setAutocorrectionType(ui::AutocorrectionType::No);
        field->setDelegate(this);
    }

    forgotPasswordButton_->setTitle(Localized("Forgot your password?"));
    // The arrow is added by the format, outside the translated text, giving "Restore from a backup
    // email >". The view gets its final frame only in viewDidLayoutSubviews().
    if (showRestoreEmailOption_) {
        restoreEmailButton_->setTitle(FillFormat("%@ >", {Localized("Restore from a backup email")}));
        restoreEmailButton_->titleLabel().setAdjustsFontSizeToFitWidth(true);
        tableView()->addSubview(restoreEmailView_);
    }
    enableDisableRightBarItem();
}

void MNLoginViewController::viewDidLayoutSubviews() {
    ui::TableViewController::viewDidLayoutSubviews();
    if (!showRestoreEmailOption_ || !restoreEmailView_) return;
    // Kept at the bottom of the visible table, above the home indicator.
    auto table = tableView();
    // The table's bounds move with scrolling, so the view is placed from their lower edge. With
    // bounds starting at 100, a height of 500 and a bottom inset of 34, that edge is 600, bottom
    // is 566 and the view starts at 522.
    const ui::Rect b = table->bounds();
    const double bottom = b.maxY() - table->safeAreaInsets().bottom;
    restoreEmailView_->setFrame({0, bottom - kRestoreHeight, b.width, kRestoreHeight});
    // Cells added later would otherwise lie over the button.
    table->bringSubviewToFront(restoreEmailView_.get());
}

std::shared_ptr<ui::TableViewCell> MNLoginViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    // Each kind of row has its own identifier, so a reused cell already holds the right label and
    // field and is returned unchanged. A shared identifier could bring back the password field in
    // the email row.
    const char* identifier = ip.section == 1 ? "LogoutCell" : ip.row == 0 ? "EmailCell" : "PasswordCell";
    if (auto reused = table.dequeueReusableCell(identifier)) return reused;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    if (ip.section == 1) {
        cell->textLabel()->setText(Localized("Log Out"));
        return cell;
    }
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto* label = cell->textLabel();
    label->setText(Localized(ip.row == 0 ? "Email" : "Password"));
    label->setFont(ui::Font::boldSystemFont(17));
    label->setAdjustsFontSizeToFitWidth(true);
    // The field belongs to this controller and the cell only displays it, so the log-in reads the
    // text from the member and not from a cell.
    cell->setAccessoryView(ip.row == 0 ? emailTextField_ : passwordTextField_);
    return cell;
}

// The section is ignored, so in partner mode every section gets this header.
std::optional<std::string> MNLoginViewController::titleForHeader(ui::TableView&, int) {
    if (partnerLogin_) return Localized("Login with credentials from your email invite");
    return std::nullopt;
}

// Section 0 takes its height from the forgot-password view. The 20 for other sections matches the
// empty view made in viewForFooter(); change both together.
std::optional<double> MNLoginViewController::heightForFooter(ui::TableView&, int section) {
    if (section == 0) return forgotPasswordView_->frame().height;
    return 20;
}

std::shared_ptr<ui::View> MNLoginViewController::viewForFooter(ui::TableView&, int section) {
    if (section == 0) return forgotPasswordView_;
    return std::make_shared<ui::View>(ui::Rect{0, 0, ApplicationFrameSize().width, 20});
}

// Section 1 is the log-out row; rows of section 0 only move the cursor into their field. The
// log-out handler is given the navigation controller once, when it is created.
void MNLoginViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 1) {
        table.deselectRow(ip, true);
        if (!logoutHandler_) {
            logoutHandler_ = std::make_shared<MNLogoutHandler>();
            logoutHandler_->setDelegate(this);
            logoutHandler_->setNavigationController(navigationController());
        }
        logoutHandler_->logout();
        return;
    }
    // A tap beside the field (on its label) still means typing into it.
    if (auto* field = ip.row == 0 ? emailTextField_.get() : passwordTextField_.get()) field->becomeFirstResponder();
}

// Asked before the edit is applied, so the field still has its old text. After typing the first
// letter it would still read as empty, which is why the check runs after kEnableDelay. The weak
// reference covers a screen closed in between. Every edit is accepted.
bool MNLoginViewController::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) {
    ui::Weak<MNLoginViewController> weak(this);
    foundation::dispatchAfter(kEnableDelay, [weak] {
        if (auto* self = weak.get()) self->enableDisableRightBarItem();
    });
    return true;
}

// Return in the email field moves on to the password; in the password field it only closes the
// keyboard and does not start the log-in.
bool MNLoginViewController::shouldReturn(ui::TextField& field) {
    if (&field == emailTextField_.get())
        passwordTextField_->becomeFirstResponder();
    else
        field.resignFirstResponder();
    return true;
}

// Asks only that both fields have some text; the form of the address is not checked here. The
// guard lets it be called before viewDidLoad() has made the controls.
void MNLoginViewController::enableDisableRightBarItem() {
    if (!loginItem_ || !emailTextField_ || !passwordTextField_) return;
    loginItem_->setEnabled(!emailTextField_->text().empty() && !passwordTextField_->text().empty());
}

// The flow is kept for further attempts, and its options are copied only when it is created. Set
// showBackupList_ and showBackupSchedule_ before the first tap, as later changes do not reach it.
void MNLoginViewController::startLoginFlow() {
    if (!loginFlow_) {
        loginFlow_ = std::make_shared<MNLoginFlow>();
        loginFlow_->setNavigationController(navigationController());
        loginFlow_->setShowBackupList(showBackupList_);
        loginFlow_->setShowBackupSchedule(showBackupSchedule_);
        loginFlow_->setDelegate(this);
    }
    emailTextField_->resignFirstResponder();
    passwordTextField_->resignFirstResponder();
    // Prevents a second tap during the request. loginFlowDidFail() enables the item again, and so
    // does editing a field; a start made that way makes the flow drop the earlier answer.
    loginItem_->setEnabled(false);
    loginFlow_->startWithEmail(emailTextField_->text(), passwordTextField_->text());
}

void MNLoginViewController::cancel() { dismissViewController(true); }

// Passes on whatever is in the email field, which may be empty; the handler gets that text as it
// stands.
void MNLoginViewController::forgotPassword() {
    if (!resetPasswordHandler_) resetPasswordHandler_ = std::make_shared<MNResetPasswordHandler>();
    resetPasswordHandler_->resetPasswordOf(emailTextField_ ? emailTextField_->text() : std::string(), view());
}

void MNLoginViewController::restoreEmail() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<EmailRestoreViewController>("EmailRestoreViewController"), true);
}

// Helpers that were never used are still null and are skipped. They are kept after the cancel, so
// this can be called repeatedly.
void MNLoginViewController::cleanupRequests() {
    if (loginFlow_) loginFlow_->cancel();
    if (logoutHandler_) logoutHandler_->cancel();
    if (resetPasswordHandler_) resetPasswordHandler_->cancel();
}

// The stack the form was presented in (the welcome screen's, or its own) goes away whole.
void MNLoginViewController::closeStack() {
    // Dismissing through the navigation controller takes the screens beneath this one along. Only
    // a form shown without one dismisses itself.
    if (auto* nav = navigationController())
        nav->dismissViewController(true);
    else
        dismissViewController(true);
}

// A delegate that returns true takes over what happens next, and the form stays until it acts.
// With false, or with no delegate, the stack is closed here. The declined invitation and the
// log-out below follow the same rule.
void MNLoginViewController::loginFlowDidFinish(MNLoginFlow&) {
    auto* d = delegate();
    if (!d || !d->loginViewControllerDidLogin(*this)) closeStack();
}

// The texts are left in place, so the user can correct them and try again.
void MNLoginViewController::loginFlowDidFail(MNLoginFlow&) {
    if (loginItem_) loginItem_->setEnabled(true);
}

void MNLoginViewController::loginFlowDidDeclineInvitation(MNLoginFlow&) {
    auto* d = delegate();
    if (!d || !d->loginViewControllerDidLoginButDeclinedInvitation(*this)) closeStack();
}

// The form stays open but starts afresh: both fields are emptied, and the recheck then disables
// the log-in item until they are filled again.
void MNLoginViewController::loginFlowDidCancelDeclineInvitation(MNLoginFlow&) {
    emailTextField_->setText("");
    passwordTextField_->setText("");
    enableDisableRightBarItem();
}

void MNLoginViewController::logoutHandlerDidFinish(MNLogoutHandler&) {
    auto* d = delegate();
    if (!d || !d->loginViewControllerDidLogout(*this)) closeStack();
}
