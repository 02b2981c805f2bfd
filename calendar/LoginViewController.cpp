/*
 * Collects the account name and password for step 1 and moves on to step 2 once they are verified.
 * next starts the check through GContactsSyncManager, which answers through one of two callbacks:
 * success fills the shared GContactsSignIn and pushes PushPullViewController, failure shows an
 * alert and switches the stored sync option off. A pair that matches the one already in the
 * sign-in skips the check. Step 2 receives the same GContactsSignIn object, so it is filled before
 * the push.
 */
#include "calendar/LoginViewController.h"

#include <algorithm>

#include "calendar/PushPullViewController.h"
#include "model/Environment.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "partner/GContactsAccount.h"
#include "partner/GContactsSyncScreens.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    // Passing both end iterators makes names of different lengths unequal. The casts are needed
    // because std::tolower is undefined for negative values other than EOF, and a plain char can
    // be negative.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}
} // namespace

void LoginViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    contentSubview_ = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    root->addSubview(contentSubview_);
    stepLabel_ = GContactsSyncLabel(Localized("Step 1: Input the same Google/Gmail login and password here and into "
                                              "your significant other's Menolia app."),
                                    16);
    contentSubview_->addSubview(stepLabel_);
    table_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, 375, 120}, ui::TableViewStyle::Grouped);
    table_->setDataSource(this);
    table_->setDelegate(this);
    table_->setScrollEnabled(false);
    contentSubview_->addSubview(table_);

    // The fields start out with the stored account, so it can be verified again without retyping.
    const GContactsAccount account = GContactsAccount::load();
    auto field = [this](const std::string& placeholder) {
        auto f = std::make_shared<ui::TextField>(ui::Rect{15, 11, 330, 22});
        f->setFont(ui::Font::systemFont(17));
        f->setPlaceholder(placeholder);
        // The text is checked as typed, so the keyboard must not alter it: an automatic capital
        // would make a different password.
        f->setAutocapitalizationType(ui::AutocapitalizationType::None);
        f->setAutocorrectionType(ui::AutocorrectionType::No);
        f->setDelegate(this);
        return f;
    };
    usernameField_ = field(Localized("Google/Gmail username"));
    usernameField_->setKeyboardType(ui::KeyboardType::URL);
    usernameField_->setText(account.username);
    usernameField_->setAccessibilityLabel(Localized("Username"));
    passwordField_ = field(Localized("Google/Gmail password"));
    passwordField_->setSecureTextEntry(true);
    passwordField_->setText(account.password);
    passwordField_->setAccessibilityLabel(Localized("Password"));
    activity_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
    activity_->setHidesWhenStopped(true);
    setView(root);
}

void LoginViewController::viewDidLoad() {
    setTitle(Localized("Step 1"));
    view()->setBackgroundColor(ui::Color::groupTableBackground());
    table_->setBackgroundColor(ui::Color::groupTableBackground());
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Next"), ui::BarButtonItemStyle::Done, this, &LoginViewController::next));
    // The spinner sits in the navigation bar, outside this screen's own view, which is why it gets
    // a fixed frame here and not in viewDidLayoutSubviews. Without a navigation controller it is
    // not shown.
    if (auto* nav = navigationController()) {
        activity_->setFrame({240, 12, 20, 20});
        nav->navigationBar().addSubview(activity_);
    }
}

void LoginViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    const double top = topLayoutGuideLength();
    contentSubview_->setFrame({0, top, b.width, std::max(0.0, b.height - top)});
    // The label is placed first because its wrapped height decides where the table starts. Both
    // use the coordinates of the content view, which already begins below the top bar.
    const double y = GContactsSyncPlaceLabel(*stepLabel_, 20, 20, std::max(0.0, b.width - 40)) + 4;
    table_->setFrame({0, y, b.width, 130});
    usernameField_->setFrame({15, 11, std::max(0.0, b.width - 60), 22});
    passwordField_->setFrame({15, 11, std::max(0.0, b.width - 60), 22});
}

std::shared_ptr<ui::TableViewCell> LoginViewController::cellForRow(ui::TableView&, ui::IndexPath indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "LoginCell");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The controller holds the two fields and a cell just hosts one, so typed text survives when
    // the table asks for a new cell. Row 0 gets the name, any other row the password.
    cell->contentView().addSubview(indexPath.row == 0 ? usernameField_ : passwordField_);
    return cell;
}

bool LoginViewController::shouldReturn(ui::TextField& field) {
    // Return closes the keyboard without starting the check; that is left to the Next button.
    field.resignFirstResponder();
    return true;
}

void LoginViewController::next() {
    const std::string username = usernameField_->text(), password = passwordField_->text();
    if (!GContactsSyncCanVerify(username)) return;
    auto& signIn = *signIn_;
    // Verified before: the name as the service takes it, the password exactly.
    if (signIn.loginName && signIn.password && sameIgnoringCase(username, *signIn.loginName) &&
        password == *signIn.password) {
        // The success callback, which otherwise sets this, does not run on this path. The sign-in
        // also keeps the spelling verified earlier: after "Ann", a retyped "ann" goes on as "Ann".
        signIn.activateSync = true;
        pushStep2();
        return;
    }
    activity_->startAnimating();
    // Made on the first attempt and kept as a member, so it outlives this call while the answer is
    // pending and serves later attempts too.
    if (!manager_) manager_ = std::make_unique<GContactsSyncManager>();
    manager_->setUsername(username);
    manager_->setPassword(password);
    manager_->verifyCredentials(this);
}

void LoginViewController::pushStep2() {
    // A back button takes its title from the screen underneath, so it is set on this screen's item
    // and not on the pushed one.
    navigationItem().setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(Localized("Back")));
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<PushPullViewController>(signIn_), true);
}

void LoginViewController::syncManagerDidFinishVerification(GContactsSyncManager& manager) {
    activity_->stopAnimating();
    auto& signIn = *signIn_;
    signIn.forgetPassword();
    // Name and password are taken from the manager, not from the fields, which may have been
    // edited since the check began.
    signIn.loginName = manager.username();
    signIn.password = manager.password();
    // Saving step 3 turns the sync on, as its text promises.
    signIn.activateSync = true;
    pushStep2();
}

void LoginViewController::syncManagerDidFailToVerify(GContactsSyncManager&, const foundation::Error&) {
    activity_->stopAnimating();
    ShowAlert("Authentication failed", "Please enter correct username and password.");
    auto& d = foundation::UserDefaults::standard();
    // Just the stored option is switched off; the shared sign-in keeps whatever it held before the
    // attempt.
    d.setBool(SyncOptionKey, false);
    d.synchronize();
}
