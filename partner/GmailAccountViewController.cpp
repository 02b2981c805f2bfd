/*
 * Builds the login screen of the contacts sync and turns the sync on once the service has taken
 * the login. save() checks the name and the connection, hands the account to the application's
 * shared manager and shows the status box while it waits. The manager answers through one of the
 * two delegate methods, which hide the box and write SyncOptionKey. That setting becomes true only
 * when the check succeeded and the keychain also took the password.
 */
#include "partner/GmailAccountViewController.h"

#include <algorithm>

#include "model/Environment.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "partner/GContactsAccount.h"
#include "partner/GContactsSyncScreens.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"

using foundation::Localized;

namespace {
std::shared_ptr<ui::TextField> loginField(const std::string& placeholder) {
    auto field = std::make_shared<ui::TextField>();
    field->setFont(ui::Font::systemFont(17));
    field->setBackgroundColor(ui::Color::whiteColor());
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    // Capitalizing and correcting are off because a login must reach the service exactly as typed.
    field->setAutocapitalizationType(ui::AutocapitalizationType::None);
    field->setAutocorrectionType(ui::AutocorrectionType::No);
    field->setPlaceholder(placeholder);
    return field;
}
} // namespace

std::string GmailAccountViewController::enabledMessage() {
    return Localized("You will find a new contact in your Gmail addressbook called Menolia Sync.  DO NOT delete or "
                     "modify it. \n Have your partner download Menolia Companion for Men and enter the same Google "
                     "login you used here.  Menolia Companion will sync your period start dates with your app.");
}

void GmailAccountViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    promptLabel_ = GContactsSyncLabel(Localized("Enter google username and password:"), 17);
    root->addSubview(promptLabel_);
    // An account stored earlier fills both fields, so the user can check it again without
    // retyping.
    const GContactsAccount account = GContactsAccount::load();
    usernameField_ = loginField(Localized("Google/Gmail username"));
    usernameField_->setKeyboardType(ui::KeyboardType::EmailAddress);
    usernameField_->setText(account.username);
    usernameField_->setAccessibilityLabel(Localized("Username"));
    root->addSubview(usernameField_);
    passwordField_ = loginField(Localized("Google/Gmail password"));
    passwordField_->setSecureTextEntry(true);
    passwordField_->setText(account.password);
    passwordField_->setAccessibilityLabel(Localized("Password"));
    root->addSubview(passwordField_);

    statusView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 80});
    statusView_->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.7));
    statusView_->setCornerRadius(10);
    statusSpinner_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
    statusView_->addSubview(statusSpinner_);
    statusLabel_ = GContactsSyncLabel(Localized("Verifying..."), 15);
    statusLabel_->setTextColor(ui::Color::whiteColor());
    statusLabel_->setTextAlignment(ui::TextAlignment::Center);
    statusView_->addSubview(statusLabel_);
    // Hidden until save() starts a check; both delegate methods hide it again.
    statusView_->setHidden(true);
    root->addSubview(statusView_);
    setView(root);
}

void GmailAccountViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::groupTableBackground());
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Save"), ui::BarButtonItemStyle::Done, this, &GmailAccountViewController::save));
}

void GmailAccountViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    usernameField_->becomeFirstResponder();
}

void GmailAccountViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    const double width = std::max(0.0, b.width - 40);
    // y is the top of the username field, 16 below the prompt. The password field starts 52 lower,
    // which leaves a gap of 12 under the 40 high field, and the status box starts 28 below the
    // password field.
    double y = GContactsSyncPlaceLabel(*promptLabel_, 20, topLayoutGuideLength() + 24, width) + 16;
    usernameField_->setFrame({20, y, width, 40});
    passwordField_->setFrame({20, y + 52, width, 40});
    statusView_->setFrame({(b.width - 200) / 2, y + 120, 200, 80});
    // Centered in the 200 wide box: 82 + 36 + 82.
    statusSpinner_->setFrame({82, 12, 36, 36});
    statusLabel_->setFrame({10, 50, 180, 22});
}

void GmailAccountViewController::save() {
    const std::string username = usernameField_->text();
    // The helper has already shown the reason when it returns false.
    if (!GContactsSyncCanVerify(username)) return;
    auto* app = GContactsSyncHolder::current();
    // Tested before the box is shown, since without a manager no reply would come to hide it.
    if (!app || !app->contactManager()) return;
    statusView_->setHidden(false);
    statusSpinner_->startAnimating();
    auto& d = foundation::UserDefaults::standard();
    // Saved before the check, so the name stays in the settings even when the login is refused.
    d.setString(usernameKey, username);
    d.synchronize();
    auto& manager = *app->contactManager();
    // The manager checks the account it holds, so name and password must be set before the request
    // starts.
    manager.setUsername(username);
    manager.setPassword(passwordField_->text());
    manager.verifyCredentials(this);
}

void GmailAccountViewController::syncManagerDidFinishVerification(GContactsSyncManager& manager) {
    statusSpinner_->stopAnimating();
    statusView_->setHidden(true);
    auto& d = foundation::UserDefaults::standard();
    // Written whether or not the keychain takes the password.
    d.setInteger(CompanionPushPullKey, 0);
    // The password goes to the keychain; a keychain that refuses it leaves the sync off.
    const bool stored = GContactsAccount::store(manager.username(), manager.password());
    d.setBool(SyncOptionKey, stored);
    d.synchronize();
    if (!stored) {
        ShowAlert("Error", "The password could not be stored.");
        // The screen stays open here, so the user can press Save again.
        return;
    }
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
    ShowAlert("Sync Enabled", enabledMessage());
}

void GmailAccountViewController::syncManagerDidFailToVerify(GContactsSyncManager&, const foundation::Error&) {
    auto& d = foundation::UserDefaults::standard();
    // A failed check turns the sync off even if it was on before.
    d.setBool(SyncOptionKey, false);
    d.synchronize();
    statusSpinner_->stopAnimating();
    statusView_->setHidden(true);
    ShowAlert("Authentication Failed", "Please enter correct username and password.");
}
