/*
 * Builds and drives the account screen as a table whose contents follow the account service's
 * current status: credentials alone, credentials with log-out and deletion, or the activation
 * notice with its two actions. viewWillAppear fetches the stored email and password, the table
 * callbacks show them, and didSelectRow turns a tap into a pushed screen, a confirmation alert or
 * a service request. Requests share one pattern: showProgress, a task kept in its holder, and
 * callbacks that reach the screen through a weak reference. Leaving the screen drops them through
 * cleanupRequests. Layout and the two keyboard handlers share keyboardHeight_ to size the table.
 */
#include "online/OnlineAccountInfoViewController.h"

#include <algorithm>

#include "model/UIFunctions.h"
#include "online/JSONUtilities.h"
#include "online/MNAccountService.h"
#include "online/MNBackupSignupViewController.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNServiceErrorAlert.h"
#include "online/MNTextFormat.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNLoadingView.h"
#include "views/MNTextHeaderView.h"

using foundation::Localized;

namespace {
const ui::Color kBlue = ui::Color::rgb(0, 122, 255);

// Asked afresh at each use and not kept by the screen, so the sections, cells and taps go by the
// status of that moment.
std::uint64_t status() { return MNAccountService::sharedService().accountStatus(); }

// The text under "response" "email" of a reply, or "".
std::string replyEmail(const nlohmann::json& reply) {
    // Only a string is taken. A number or null under "email" gives "", where get<std::string>()
    // would throw on the wrong type.
    const auto& email = mnjson::member(mnjson::member(reply, "response"), "email");
    return email.is_string() ? email.get<std::string>() : std::string();
}

// The null delegate keeps the dismissal of these alerts away from didDismissWithButtonIndex, which
// is there for the delete question.
void showPlainAlert(const std::string& message) {
    std::make_shared<ui::AlertView>("", message, nullptr, Localized("OK"), std::vector<std::string>{})->show();
}
} // namespace

OnlineAccountInfoViewController::OnlineAccountInfoViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    // The table follows the keyboard for the screen's whole life, also under a pushed screen.
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The handlers hold a weak reference, so a keyboard notice that comes after the screen is gone
    // finds null and does nothing.
    ui::Weak<OnlineAccountInfoViewController> weak(this);
    keyboardShowObserver_ = center.addObserver(ui::KeyboardWillShowNotification, [weak](const foundation::Notification& n) {
        if (auto* self = weak.get()) self->keyboardWillShow(n);
    });
    keyboardHideObserver_ = center.addObserver(ui::KeyboardWillHideNotification, [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->keyboardWillHide();
    });
}

OnlineAccountInfoViewController::~OnlineAccountInfoViewController() {
    // Requests are dropped first, while the members they use still exist. The table is null when
    // loadView never ran; otherwise it is told to forget this object, since someone else may still
    // hold the table.
    cleanupRequests();
    if (loginTableView_) {
        loginTableView_->setDataSource(nullptr);
        loginTableView_->setDelegate(nullptr);
    }
}

// The interface file: a content view under the bar holding the login view with its table, and
// the progress overlay laid over it while a request runs.
void OnlineAccountInfoViewController::loadView() {
    const auto frame = ApplicationFrameSize();
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, frame.width, frame.height});
    root->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    contentView_ = std::make_shared<ui::View>(root->bounds());
    root->addSubview(contentView_);
    loginView_ = std::make_shared<ui::View>(contentView_->bounds());
    contentView_->addSubview(loginView_);
    loginTableView_ = std::make_shared<ui::TableView>(loginView_->bounds(), ui::TableViewStyle::Grouped);
    loginTableView_->setBackgroundView(nullptr);
    loginTableView_->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    loginTableView_->setDataSource(this);
    loginTableView_->setDelegate(this);
    loginView_->addSubview(loginTableView_);
    // Made here but not added to any view: showProgress lays it over the content and hideProgress
    // takes it off again.
    progressView_ = std::make_shared<MNLoadingView>(contentView_->bounds());
    setView(root);
}

void OnlineAccountInfoViewController::viewDidLoad() {
    setTitle(Localized("Account"));
    // isPushed_ is read just this once, so a host has to set it before the view loads. A pushed
    // screen gets no Cancel button.
    if (!isPushed_)
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(Localized("Cancel"), ui::BarButtonItemStyle::Plain,
                                                                      this, &OnlineAccountInfoViewController::cancel));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // viewDidLayoutSubviews already moves the content below the top bar; an automatic inset would
    // count that space a second time.
    loginTableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    loginTableView_->setAlwaysBounceVertical(true);
}

void OnlineAccountInfoViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto& defaults = foundation::UserDefaults::standard();
    // Both values are read again at every appearance, so a change made while another screen was on
    // top shows on return. The reload must follow, because the cells copy the text when they are
    // built.
    emailAddress_ = defaults.stringForKey(onlineBackupEmailKey);
    password_ = MNAccountService::sharedService().storedPassword();
    loginTableView_->reloadData();
}

// Sizes go from the outside in: content below the bar, login view and overlay filling it, table
// shortened by the keyboard. With a view 568 high, a top guide of 64 and a keyboard covering 216,
// the content is 504 high and the table 288. The max calls keep a height from going negative.
void OnlineAccountInfoViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    const double top = topLayoutGuideLength();
    contentView_->setFrame({0, top, b.width, std::max(0.0, b.height - top)});
    loginView_->setFrame(contentView_->bounds());
    progressView_->setFrame(contentView_->bounds());
    ui::Rect table = loginView_->bounds();
    table.height = std::max(0.0, table.height - keyboardHeight_);
    loginTableView_->setFrame(table);
    if (status() == MNAccountStatusWaitingForActivation) {
        // Compared first, so that repeated layout passes do not set the same header again.
        if (loginTableView_->tableHeaderView().get() != inactiveHeaderView().get())
            loginTableView_->setTableHeaderView(inactiveHeaderView());
    } else if (loginTableView_->tableHeaderView()) {
        // Reached once the account is no longer waiting for activation; the notice then has to go
        // from a table that still carries it.
        loginTableView_->setTableHeaderView(nullptr);
    }
}

void OnlineAccountInfoViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Runs also when another screen is merely pushed on top, so a request does not outlast the
    // screen's time in view.
    cleanupRequests();
    if (!hideNavigationBarOnPop_) return;
    auto* nav = navigationController();
    if (!nav) return;
    const auto& stack = nav->viewControllers();
    // The bar is hidden only if this screen has left the stack. Under a pushed screen it is still
    // among the controllers, and the bar stays.
    if (std::none_of(stack.begin(), stack.end(), [this](const auto& c) { return c.get() == this; }))
        nav->setNavigationBarHidden(true, true);
}

void OnlineAccountInfoViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // Repeated to catch a request begun between the two disappearance calls.
    cleanupRequests();
}

std::shared_ptr<MNTextHeaderView> OnlineAccountInfoViewController::inactiveHeaderView() {
    if (inactiveHeaderView_) return inactiveHeaderView_;
    // Built once: the day count is that of the first showing.
    std::string days = Localized("Your activation link will expire in %d days.");
    // The "%d" is filled by hand, as FillFormat is used here for "%@" places. With 5 days left the
    // text reads "Your activation link will expire in 5 days."; a translation without "%d" is left
    // as it is.
    if (const auto at = days.find("%d"); at != std::string::npos)
        days.replace(at, 2, std::to_string(MNAccountService::sharedService().daysLeftBeforeExpiry()));
    const std::string text = FillFormat(
        "%@ %@\n\n%@",
        {Localized("Your account has not yet been activated. This means that your app data is not being backed up. "
                   "Please find your activation email in your email inbox and click on the activation link."),
         days,
         Localized("If your email has been misspelled, please click on your email address below to log out and create "
                   "a new account.")});
    // The getter is public and may be called before the view exists, so the application frame's
    // width stands in until then.
    const double width = isViewLoaded() ? view()->bounds().width : ApplicationFrameSize().width;
    inactiveHeaderView_ = std::make_shared<MNTextHeaderView>(ui::Rect{0, 0, width, 0}, text);
    return inactiveHeaderView_;
}

// numberOfRows answers 2 for every section. An active account therefore has four rows, credentials
// in section 0 and actions in section 1, and every other status has two.
int OnlineAccountInfoViewController::numberOfSections(ui::TableView&) {
    return status() == MNAccountStatusActive ? 2 : 1;
}

std::optional<std::string> OnlineAccountInfoViewController::titleForHeader(ui::TableView&, int section) {
    if (section == 1) return Localized("Account Features");
    return std::nullopt;
}

std::optional<double> OnlineAccountInfoViewController::heightForHeader(ui::TableView&, int section) {
    // The activation notice sits above this section as the table's header view, so the section's
    // own header shrinks from 20 to 1.
    if (section == 0 && status() == MNAccountStatusWaitingForActivation) return 1;
    return 20;
}

// Email and password cells have separate reuse identifiers, so the label, tag and keyboard
// settings made at creation stay right on reuse. Only the field's text is set on each call.
std::shared_ptr<ui::TableViewCell> OnlineAccountInfoViewController::credentialCell(ui::TableView& table, bool email) {
    const char* identifier = email ? "EmailIdentifier" : "PasswordIdentifier";
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setAccessoryType(ui::TableViewCellAccessory::None);
        auto label = std::make_shared<ui::Label>(ui::Rect{20, 12, 100, 21});
        label->setFont(ui::Font::boldSystemFont(17));
        label->setTextColor(ui::Color::black());
        label->setBackgroundColor(ui::Color::clear());
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(email ? 0.5 : 0.6);
        label->setText(Localized(email ? "Email" : "Password"));
        cell->contentView().addSubview(label);
        // The field starts at 120 and leaves 20 free at the right: in a table 320 wide it is 180
        // wide and ends at 300. The width is fixed when the cell is made, and max keeps it from
        // going below zero in a narrow table.
        auto field = std::make_shared<ui::TextField>(ui::Rect{120, 12, std::max(0.0, table.bounds().width - 140), 21});
        // The tag is how a reused cell's field is found again below, so the numbers here and in
        // viewWithTag must agree.
        field->setTag(email ? 100 : 200);
        field->setAutocapitalizationType(ui::AutocapitalizationType::None);
        field->setAutocorrectionType(ui::AutocorrectionType::No);
        // The credentials are for reading only; a disabled field takes no typing.
        field->setEnabled(false);
        if (email) {
            field->setKeyboardType(ui::KeyboardType::EmailAddress);
            field->setPlaceholder(MNBackupSignupViewController::kSampleEmail);
        } else {
            field->setSecureTextEntry(true);
            field->setPlaceholder(Localized("Required"));
        }
        cell->contentView().addSubview(field);
    }
    // The cast gives null if the tag finds no text field, and the text is then simply not set.
    if (auto field = std::dynamic_pointer_cast<ui::TextField>(cell->contentView().viewWithTag(email ? 100 : 200)))
        field->setText(email ? emailAddress_ : password_);
    return cell;
}

std::shared_ptr<ui::TableViewCell> OnlineAccountInfoViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    const auto current = status();
    // The two rows share one identifier, so a cell made for one may come back for the other. Each
    // branch therefore sets the title, colour, accessory and detail text in full, even when the
    // value is empty.
    if (current == MNAccountStatusWaitingForActivation) {
        auto cell = table.dequeueReusableCell("InactiveActionsID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "InactiveActionsID");
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
        if (ip.row == 0) {
            cell->textLabel()->setText(Localized("Account"));
            cell->textLabel()->setTextColor(ui::Color::black());
            cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
            cell->detailTextLabel()->setText(emailAddress_);
        } else {
            cell->textLabel()->setText(Localized("Resend Activation Email"));
            cell->textLabel()->setTextColor(kBlue);
            cell->setAccessoryType(ui::TableViewCellAccessory::None);
            cell->detailTextLabel()->setText("");
        }
        return cell;
    }
    // Section 1 exists only for an active account. Its rows differ in their title alone, so that
    // is all a reused cell needs.
    if (current == MNAccountStatusActive && ip.section == 1) {
        auto cell = table.dequeueReusableCell("AccountFeaturesID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "AccountFeaturesID");
        cell->textLabel()->setText(Localized(ip.row == 0 ? "Log Out" : "Delete Account"));
        return cell;
    }
    // Comes here for section 0 of an active account and for both rows of any status other than
    // active or waiting. Row 0 is the email, row 1 the password.
    return credentialCell(table, ip.row == 0);
}

void OnlineAccountInfoViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    const auto current = status();
    if (current == MNAccountStatusWaitingForActivation) {
        // Must match the row order in cellForRow: 0 is the account row, the other one the resend.
        ip.row == 0 ? pushAccountSignup() : resendActivation();
    } else if (current == MNAccountStatusActive && ip.section == 1) {
        if (ip.row == 1) {
            deleteAccount();
            return;
        }
        // Made at the first log-out and kept for later ones, with the navigation controller of
        // that moment. Its end is reported to logoutHandlerDidFinish.
        if (!logoutHandler_) {
            logoutHandler_ = std::make_shared<MNLogoutHandler>();
            logoutHandler_->setDelegate(this);
            logoutHandler_->setNavigationController(navigationController());
        }
        logoutHandler_->logout();
    }
}

void OnlineAccountInfoViewController::showProgress() {
    // The overlay and the content view are made in loadView, so there is nothing to show before
    // it.
    if (!isViewLoaded()) return;
    progressView_->setFrame(contentView_->bounds());
    contentView_->addSubview(progressView_);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
}

// The overlay object itself is kept, ready for the next request.
void OnlineAccountInfoViewController::hideProgress() { progressView_->removeFromSuperview(); }

void OnlineAccountInfoViewController::closeSelf() { dismissViewController(true); }

void OnlineAccountInfoViewController::cancel() {
    auto* d = delegate();
    // The host is asked first; without a host, or when it answers false, the screen dismisses
    // itself.
    if (!d || !d->onlineAccountInfoViewControllerDidCancel(*this)) closeSelf();
}

void OnlineAccountInfoViewController::pushAccountSignup() {
    auto setup = std::make_shared<MNAccountSetupTableViewController>(ui::TableViewStyle::Grouped);
    setup->setMessage(Localized("If your email has been misspelled, create your account again."));
    setup->setShowRestoreEmailOption(false);
    setup->setHideNavigationBarOnDisappear(false);
    setup->setHideLoginOption(true);
    // With this screen as its delegate, the end of the sign-up arrives in
    // accountSetupTableViewControllerDidFinish, which passes it to the host.
    setup->setDelegate(this);
    if (auto* nav = navigationController()) {
        nav->pushViewController(setup, true);
        nav->setNavigationBarHidden(false, true);
    }
}

void OnlineAccountInfoViewController::resendActivation() {
    showProgress();
    ui::Weak<OnlineAccountInfoViewController> weak(this);
    resendActivationTask_.set(MNAccountService::sharedService().resendActivationWithEmail(
        emailAddress_,
        [weak](const nlohmann::json& reply) {
            // The screen may be gone by the time the reply comes, so the weak reference is tested
            // before anything is touched. The failure callback does the same.
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            // The address shown is the one in the server's reply, not emailAddress_; a reply
            // without one leaves its place empty.
            showPlainAlert(FillFormat(Localized("Please check your email %@ for the activation link."), {replyEmail(reply)}));
        },
        [weak](const foundation::Error&) {
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            ShowNetworkFailureAlert();
        }));
}

void OnlineAccountInfoViewController::changeLoginEmail() {
    showProgress();
    ui::Weak<OnlineAccountInfoViewController> weak(this);
    // Works like resendActivation but with its own holder, so that starting one request does not
    // replace the other's task.
    changeLoginTask_.set(MNAccountService::sharedService().changeLoginForEmail(
        emailAddress_,
        [weak](const nlohmann::json& reply) {
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            showPlainAlert(FillFormat(Localized("Please check your email %@ for instructions to change your login email."),
                                      {replyEmail(reply)}));
        },
        [weak](const foundation::Error&) {
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            ShowNetworkFailureAlert();
        }));
}

void OnlineAccountInfoViewController::deleteAccount() {
    auto alert = std::make_shared<ui::AlertView>(Localized("Delete Account"),
                                                 Localized("Your account and all online backups will be deleted."), this,
                                                 Localized("Cancel"), std::vector<std::string>{Localized("OK")});
    // didDismissWithButtonIndex knows the question by this tag; nothing is deleted until OK is
    // pressed.
    alert->setTag(kDeleteAlertTag);
    alert->show();
}

void OnlineAccountInfoViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // Index 1 is OK, the one button listed after Cancel. Any other index or tag leaves the account
    // alone.
    if (alert.tag() == kDeleteAlertTag && buttonIndex == 1) deleteNow();
}

void OnlineAccountInfoViewController::deleteNow() {
    showProgress();
    ui::Weak<OnlineAccountInfoViewController> weak(this);
    deleteTask_.set(MNAccountService::sharedService().deleteAccountOnCompletion(
        [weak](const nlohmann::json&) {
            auto* self = weak.get();
            if (!self) return;
            // The copies in memory are cleared before the host is told, so a host that reads
            // emailAddress() or password() in its callback gets empty strings.
            self->emailAddress_.clear();
            self->password_.clear();
            auto* d = self->delegate();
            if (!d || !d->onlineAccountInfoViewControllerDidDeleteAccount(*self)) self->closeSelf();
        },
        [weak](const foundation::Error&) {
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            self->showServiceErrorAlert();
        }));
}

void OnlineAccountInfoViewController::showServiceErrorAlert() { ShowServiceErrorAlert(); }

// Called from both disappearance steps and the destructor, so it has to work with nothing running
// and several times in a row. The log-out handler is cancelled but kept.
void OnlineAccountInfoViewController::cleanupRequests() {
    resendActivationTask_.set(nullptr);
    deleteTask_.set(nullptr);
    changeLoginTask_.set(nullptr);
    if (logoutHandler_) logoutHandler_->cancel();
}

void OnlineAccountInfoViewController::logoutHandlerDidFinish(MNLogoutHandler&) {
    // The host's answer is not used here: unlike cancel or a deletion, a log-out does not make the
    // screen close itself.
    if (auto* d = delegate()) d->onlineAccountInfoViewControllerDidLogout(*this);
}

bool OnlineAccountInfoViewController::accountSetupTableViewControllerDidFinish(MNAccountSetupTableViewController&) {
    auto* d = delegate();
    // Without a host that takes the message, the stack goes back to its root. The set-up screen is
    // told true in both cases, as the end has been dealt with here.
    if (!d || !d->onlineAccountInfoViewControllerDidFinish(*this))
        if (auto* nav = navigationController()) nav->popToRootViewController(true);
    return true;
}

void OnlineAccountInfoViewController::keyboardWillShow(const foundation::Notification& n) {
    // The observers run from construction on, so a keyboard may appear before the view is loaded.
    if (!isViewLoaded()) return;
    const ui::Rect end = ui::Keyboard::frameFromJSON(n.userInfo.json().value(ui::KeyboardFrameEndKey, nlohmann::json()));
    const double top = loginView_->convertFromWindow({end.x, end.y}).y;
    // The keyboard's top edge is first turned into the login view's coordinates. If that view is
    // 504 high and starts at 64 in the window, a keyboard at 352 has its top at 288 and covers 504
    // - 288 = 216. A keyboard wholly below the view gives 0. The value is kept so that later
    // layout passes leave the same room.
    keyboardHeight_ = std::max(0.0, loginView_->bounds().height - top);
    ui::Animation::animate(kKeyboardAnimation, [this] {
        ui::Rect f = loginView_->bounds();
        f.height = std::max(0.0, f.height - keyboardHeight_);
        loginTableView_->setFrame(f);
    });
}

void OnlineAccountInfoViewController::keyboardWillHide() {
    if (!isViewLoaded()) return;
    // Reset before the animation, so that a layout pass from now on gives the table its full
    // height.
    keyboardHeight_ = 0;
    ui::Animation::animate(kKeyboardAnimation, [this] { loginTableView_->setFrame(loginView_->bounds()); });
}
