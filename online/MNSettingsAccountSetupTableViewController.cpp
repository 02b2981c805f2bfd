/*
 * Runs a sign-in form as a table of three sections: the two text fields, the sign-in row and the
 * sign-up row. The fields are made when the table first asks for their cells and are kept in
 * members, which are null until then. Typing leads, after a short delay, to a reload of the
 * sign-in row, whose look follows fieldsFilled(). Tapping that row starts the login flow, whose
 * callbacks either go on to the delegate or empty the fields. Leaving the screen cancels the flow.
 */
#include "online/MNSettingsAccountSetupTableViewController.h"

#include "model/UIFunctions.h"
#include "online/MNResetPasswordHandler.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {
// Marks text that can be tapped; the sign-in row is light gray instead until both fields are
// filled.
const ui::Color kBlue = ui::Color::rgb(0, 122, 255);
}

MNSettingsAccountSetupTableViewController::MNSettingsAccountSetupTableViewController(ui::TableViewStyle style)
    : ui::TableViewController(style) {}

// A flow that still runs is cancelled here as well, so this does not depend on viewWillDisappear
// having been called.
MNSettingsAccountSetupTableViewController::~MNSettingsAccountSetupTableViewController() { cleanupRequests(); }

void MNSettingsAccountSetupTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Account"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}

void MNSettingsAccountSetupTableViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    cleanupRequests();
}

// The delegate is held weakly and looked up at the moment of the report; when it is gone, the
// report is dropped.
void MNSettingsAccountSetupTableViewController::sendSettingsAccountSetupTableViewControllerDidFinish() {
    if (auto* d = delegate_.get()) d->settingsAccountSetupTableViewControllerDidFinish(*this);
}

void MNSettingsAccountSetupTableViewController::sendSettingsAccountSetupTableViewControllerDidDeclineInvitation() {
    if (auto* d = delegate_.get()) d->settingsAccountSetupTableViewControllerDidDeclineInvitation(*this);
}

// Any character counts as filled, even a space; the form of the address is not checked. Before the
// field cells are built the answer is false, so true also promises that both members can be
// dereferenced, which didSelectRow and startLoginFlow rely on.
bool MNSettingsAccountSetupTableViewController::fieldsFilled() const {
    return emailTextField_ && passwordTextField_ && !emailTextField_->text().empty() &&
           !passwordTextField_->text().empty();
}

std::shared_ptr<ui::TableViewCell> MNSettingsAccountSetupTableViewController::fieldCell(ui::TableView& table, bool email) {
    const char* identifier = email ? "EmailIdentifier" : "PasswordIdentifier";
    // Each field has an identifier of its own, so a reused cell already holds the right label and
    // field with the text typed so far, and is returned untouched.
    if (auto reused = table.dequeueReusableCell(identifier)) return reused;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    cell->setAccessoryType(ui::TableViewCellAccessory::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto label = std::make_shared<ui::Label>(ui::Rect{20, 12, 100, 21});
    label->setFont(ui::Font::boldSystemFont(17));
    label->setTextColor(ui::Color::black());
    label->setBackgroundColor(ui::Color::clear());
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    label->setTag(email ? 10 : 20);
    label->setText(Localized(email ? "Account" : "Password"));
    cell->contentView().addSubview(label);

    // The field begins where the label ends, at 20 + 100 = 120, and leaves 20 free on the right:
    // in a table 320 wide it is 320 - 140 = 180 wide.
    auto field = std::make_shared<ui::TextField>(ui::Rect{120, 12, table.bounds().width - 140, 21});
    field->setAutocapitalizationType(ui::AutocapitalizationType::None);
    field->setAutocorrectionType(ui::AutocorrectionType::No);
    // Brings edits to shouldChangeCharacters and the return key to shouldReturn.
    field->setDelegate(this);
    if (email) {
        field->setTag(kEmailTag);
        field->setKeyboardType(ui::KeyboardType::EmailAddress);
        field->setPlaceholder(MNBackupSignupViewController::kSampleEmail);
        emailTextField_ = field;
    } else {
        field->setTag(kPasswordTag);
        field->setSecureTextEntry(true);
        field->setPlaceholder(Localized("Required"));
        passwordTextField_ = field;
    }
    cell->contentView().addSubview(field);
    return cell;
}

std::shared_ptr<ui::TableViewCell> MNSettingsAccountSetupTableViewController::cellForRow(ui::TableView& table,
                                                                                        ui::IndexPath ip) {
    if (ip.section == 0) return fieldCell(table, ip.row == 0);
    const bool signIn = ip.section == 1;
    // Separate identifiers keep the changing colour and selection style of the sign-in row from
    // turning up in the sign-up row, whose selection style is not set here.
    const char* identifier = signIn ? "SignInID" : "SignUpID";
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    auto* label = cell->textLabel();
    if (signIn) {
        label->setText(Localized("Sign In"));
        // Colour and style are set for both cases on every pass, since a reused cell keeps the
        // look it had before.
        const bool ready = fieldsFilled();
        label->setTextColor(ready ? kBlue : ui::Color::lightGray());
        cell->setSelectionStyle(ready ? ui::TableViewCellSelectionStyle::Gray : ui::TableViewCellSelectionStyle::None);
    } else {
        label->setText(Localized("Get a Free Menolia Account"));
        label->setTextColor(kBlue);
        label->setAdjustsFontSizeToFitWidth(true);
    }
    return cell;
}

// Built on the first request and then kept, because heightForFooter and viewForFooter both ask for
// it and the height has to be that of the view shown. The width is the application frame's at that
// first request and is not worked out again.
std::shared_ptr<ui::View> MNSettingsAccountSetupTableViewController::settingsSignInFooterView() {
    if (settingsSignInFooterView_) return settingsSignInFooterView_;
    const double width = ApplicationFrameSize().width;
    const std::string text = Localized(
        "Sign in to your Menolia Account to backup your data to the cloud or to restore from a previously created "
        "backup. Once signed in, Menolia will start to securely and automatically backing up your data to the cloud.");
    const ui::Font font = ui::Font::systemFont(15);
    // The text may use the width less 15 on either side. The measured height sets the label's
    // frame and, through it, the place of the button and the height of the footer.
    const auto size = TextSizeForLinkLabel(text, font, 100, width - 30);
    auto label = std::make_shared<ui::LinkLabel>(ui::Rect{15, 10, size.width, size.height});
    label->setFont(font);
    label->setTextColor(ui::Color::gray());
    label->setBackgroundColor(ui::Color::clear());
    label->setNumberOfLines(100);
    label->setText(text);

    // Ends flush with the right edge: in a width of 320 the button reaches from 90 to 320.
    auto button = ui::Button::make(ui::ButtonType::Custom, {width - 230, label->frame().maxY() + 15, 230, 19});
    button->setTitle(Localized("Forgot your password?"));
    button->titleLabel().setFont(font);
    button->titleLabel().setTextAlignment(ui::TextAlignment::Center);
    button->titleLabel().setAdjustsFontSizeToFitWidth(true);
    button->titleLabel().setMinimumScaleFactor(0.5);
    button->setTitleColor(kBlue);
    button->setTitleColor(kBlue.withAlpha(0.3), ui::ControlState::Highlighted);
    button->setTitleColor(kBlue.withAlpha(0.3), ui::ControlState::Selected);
    button->addTarget(this, &MNSettingsAccountSetupTableViewController::forgotPassword, ui::ControlEvent::TouchUpInside);

    // With a label 90 high, the label ends at 100, the button reaches from 115 to 134, and the
    // footer is 144 high, or 194 on a tall screen.
    const double height = button->frame().maxY() + (IsTallScreen() ? 60 : 10);
    settingsSignInFooterView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, height});
    settingsSignInFooterView_->setBackgroundColor(ui::Color::clear());
    settingsSignInFooterView_->addSubview(label);
    settingsSignInFooterView_->addSubview(button);
    return settingsSignInFooterView_;
}

std::optional<double> MNSettingsAccountSetupTableViewController::heightForFooter(ui::TableView&, int section) {
    // Asking for the height builds the footer if need be, so it does not matter which of the two
    // footer methods is called first.
    if (section == 1) return settingsSignInFooterView()->frame().height;
    return 20;
}

std::shared_ptr<ui::View> MNSettingsAccountSetupTableViewController::viewForFooter(ui::TableView&, int section) {
    if (section == 1) return settingsSignInFooterView();
    // An empty spacer as tall as the 20 that heightForFooter gives for these sections; the two
    // numbers must change together.
    return std::make_shared<ui::View>(ui::Rect{0, 0, ApplicationFrameSize().width, 20});
}

void MNSettingsAccountSetupTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.section == 0) {
        // A tap beside the field (on its label) still means typing into it.
        if (auto* field = ip.row == 0 ? emailTextField_.get() : passwordTextField_.get()) field->becomeFirstResponder();
    } else if (ip.section == 1 && fieldsFilled()) {
        // fieldsFilled() has just shown that both fields exist. While one is empty, a tap on this
        // row does nothing beyond the deselection.
        emailTextField_->resignFirstResponder();
        passwordTextField_->resignFirstResponder();
        startLoginFlow();
    } else if (ip.section == 2) {
        loadSignupVC();
    }
}

// The edit takes effect only after this returns true, so the new text cannot be tested yet. Each
// edit in either field takes the next number and schedules a check 0.4 seconds later, and a check
// does something only if its number is still the latest. Edits at 0, 0.2 and 0.3 seconds take 1, 2
// and 3; the checks for 1 and 2 find 3 and stop, and the one at 0.7 seconds refreshes the row.
bool MNSettingsAccountSetupTableViewController::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) {
    const std::uint64_t change = ++changeCount_;
    // The screen may be released during the delay; the weak reference then gives null and the
    // check ends.
    ui::Weak<MNSettingsAccountSetupTableViewController> weak(this);
    foundation::dispatchAfter(kSignInDelay, [weak, change] {
        if (auto* self = weak.get(); self && self->changeCount_ == change) self->enableDisableRightBarItem();
    });
    return true;
}

// Return in the address field moves on to the password; in the password field it only ends the
// typing and does not sign in.
bool MNSettingsAccountSetupTableViewController::shouldReturn(ui::TextField& field) {
    if (&field == emailTextField_.get() && passwordTextField_)
        passwordTextField_->becomeFirstResponder();
    else
        field.resignFirstResponder();
    return true;
}

// No bar item is touched: the reload makes cellForRow ask fieldsFilled() again. Only the sign-in
// row is reloaded, so the cells with the text fields are not rebuilt while the user types.
void MNSettingsAccountSetupTableViewController::enableDisableRightBarItem() {
    tableView()->reloadRows({{1, 0}}, ui::TableViewRowAnimation::None);
}

// Both fields must exist, which didSelectRow makes sure of. The flow is created and set up at the
// first attempt and used again for later ones, also after a cancel, so only the two texts are
// handed over anew.
void MNSettingsAccountSetupTableViewController::startLoginFlow() {
    if (!loginFlow_) {
        loginFlow_ = std::make_shared<MNLoginFlow>();
        loginFlow_->setNavigationController(navigationController());
        loginFlow_->setShowBackupList(true);
        loginFlow_->setShowBackupSchedule(true);
        loginFlow_->setDelegate(this);
    }
    loginFlow_->startWithEmail(emailTextField_->text(), passwordTextField_->text());
}

// The sign-up form gets a navigation controller of its own and is presented over this screen,
// which hears of its end in backupSignupViewControllerDidFinish.
void MNSettingsAccountSetupTableViewController::loadSignupVC() {
    auto form = std::make_shared<MNBackupSignupViewController>(ui::TableViewStyle::Grouped);
    form->setDelegate(this);
    presentViewController(std::make_shared<ui::NavigationController>(form), true);
}

void MNSettingsAccountSetupTableViewController::forgotPassword() {
    // Held in a member so that the handler outlives this call and serves later taps too.
    if (!resetPasswordHandler_) resetPasswordHandler_ = std::make_shared<MNResetPasswordHandler>();
    // The address goes over as typed, or as an empty text while its field does not exist.
    resetPasswordHandler_->resetPasswordOf(emailTextField_ ? emailTextField_->text() : std::string(), view());
}

// Cancels the flow but keeps the object, so that startLoginFlow can start it again. A password
// reset is left alone.
void MNSettingsAccountSetupTableViewController::cleanupRequests() {
    // A screen the flow presents over the form lands here too; the flow's later steps still run.
    if (loginFlow_) loginFlow_->cancel();
}

void MNSettingsAccountSetupTableViewController::loginFlowDidFinish(MNLoginFlow&) {
    sendSettingsAccountSetupTableViewControllerDidFinish();
}

void MNSettingsAccountSetupTableViewController::loginFlowDidDeclineInvitation(MNLoginFlow&) {
    sendSettingsAccountSetupTableViewControllerDidDeclineInvitation();
}

// Unlike the two callbacks above, this one reports nothing to the delegate: the form stays open
// with its fields emptied.
void MNSettingsAccountSetupTableViewController::loginFlowDidCancelDeclineInvitation(MNLoginFlow&) {
    if (emailTextField_) emailTextField_->setText("");
    if (passwordTextField_) passwordTextField_->setText("");
}

// Without a delegate there is nobody to report to, so the form is not dismissed and the result is
// false.
bool MNSettingsAccountSetupTableViewController::backupSignupViewControllerDidFinish(MNBackupSignupViewController&) {
    auto* d = delegate();
    if (!d) return false;
    ui::Weak<MNSettingsAccountSetupTableViewController> weak(this);
    // The report waits until the form is dismissed, so the delegate can change screens with
    // nothing presented over this one. The weak reference covers the release of this screen in
    // between.
    dismissViewController(false, [weak] {
        if (auto* self = weak.get()) self->sendSettingsAccountSetupTableViewControllerDidFinish();
    });
    return true;
}
