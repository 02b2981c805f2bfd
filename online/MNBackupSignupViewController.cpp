/*
 * Runs the sign-up form: three text fields in a table, a footer with terms and links, and an
 * overlay while the request is under way. Typing enables the Next button after a pause, next()
 * checks the passwords, and signup() sends the request, whose answer ends in signupFinished or
 * signupFailed. Each request carries the value of run_ at its start, and raising run_ makes every
 * earlier answer stale. Success pushes the confirmation screen, whose finish is passed on to this
 * form's delegate. The delegate may also take over cancelling and the move to log-in; otherwise
 * the form dismisses itself.
 */
#include "online/MNBackupSignupViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNServiceConfiguration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "views/QVBlogViewController.h"

using foundation::Localized;
using json = nlohmann::json;

namespace {

const ui::Color kLinkBlue = ui::Color::rgb(0, 122, 255);

// A member read as a list of texts: anything else reads as an empty list.
std::vector<std::string> messagesOf(const json& errors, const char* key) {
    std::vector<std::string> out;
    const auto it = errors.find(key);
    if (it == errors.end() || !it->is_array()) return out;
    for (const auto& m : *it) {
        // One entry that is no text discards the whole list, including the texts already read, so
        // callers see either a complete list or none.
        if (!m.is_string()) return {};
        out.push_back(m.get<std::string>());
    }
    return out;
}

// Works byte by byte and so keeps the length, which infoLabel() relies on when it uses positions
// found in the lowercased text on the original.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// Counts the UTF-16 units of a UTF-8 text from its lead bytes. One to three bytes make one unit
// and four bytes make a surrogate pair: "aé" is 3 bytes and 2 units, a single emoji of 4 bytes is
// 2 units. The text is expected to be valid UTF-8.
std::size_t UTF16Length(const std::string& text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

// Turns the server's field errors into one alert. The first match in the order email, password,
// confirmation, device wins, so errors for both email and password show only the email's. Without
// an object, or without a known field, the general server problem is shown under the title
// "Error". signupFailed compares the title, so a change of titles here changes what happens there.
SignupErrorAlert SignupErrorAlertFor(const json& fieldErrors, const std::string& serverProblem) {
    const std::string title = Localized("Signup Error");
    if (!fieldErrors.is_object()) return {Localized("Error"), serverProblem};
    if (fieldErrors.contains("email")) {
        const auto messages = messagesOf(fieldErrors, "email");
        // An email error without readable messages still counts as a sign-up error, but has no
        // text to show.
        if (messages.empty()) return {title, ""};
        // Only the first message is compared, ignoring case: "Has already been taken" gives the
        // text about a taken account, anything else the one about an invalid email.
        if (lowercased(messages.front()) == "has already been taken")
            return {title, Localized("Email account has already been taken.")};
        return {title, Localized("The email is invalid.")};
    }
    if (fieldErrors.contains("password")) return {title, Localized("Password must be at least 4 characters long.")};
    if (fieldErrors.contains("password_confirmation")) return {title, Localized("Password confirmation can't be blank.")};
    if (fieldErrors.contains("device_id")) return {title, ""};
    return {Localized("Error"), serverProblem};
}

MNBackupSignupViewController::MNBackupSignupViewController(ui::TableViewStyle style) : ui::TableViewController(style) {
    emailTextField_ = makeField(kEmailTag);
    emailTextField_->setKeyboardType(ui::KeyboardType::EmailAddress);
    emailTextField_->setPlaceholder(kSampleEmail);
    emailTextField_->setAdjustsFontSizeToFitWidth(true);
    emailTextField_->setMinimumFontSize(8);
    passwordTextField_ = makeField(kPasswordTag);
    passwordTextField_->setSecureTextEntry(true);
    passwordTextField_->setPlaceholder(Localized("Required"));
    passwordConfirmTextField_ = makeField(kPasswordConfirmTag);
    passwordConfirmTextField_->setSecureTextEntry(true);
    passwordConfirmTextField_->setPlaceholder(Localized("Required"));

    // The size is only a start value; signup() and viewDidLayoutSubviews() fit the overlay to the
    // view.
    progressView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
    progressView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    progressView_->setBackgroundColor(ui::Color::black().withAlpha(0.5));
    spinner_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::WhiteLarge);
    const auto size = spinner_->bounds().size();
    // Centred across and rounded down to whole points: a spinner 37 wide in a frame 320 wide
    // starts at 141, not 141.5.
    spinner_->setFrame({std::floor((ApplicationFrameSize().width - size.width) / 2), 221, size.width, size.height});
    spinner_->startAnimating();
    progressView_->addSubview(spinner_);

    // The observer holds the form weakly, so the notification center does not keep it alive, and a
    // notification arriving after its end does nothing.
    ui::Weak<MNBackupSignupViewController> weak(this);
    backgroundObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::ApplicationDidEnterBackgroundNotification, [weak](const foundation::Notification&) {
            if (auto* self = weak.get()) self->cancelAllNetworkRequests();
        });
}

MNBackupSignupViewController::~MNBackupSignupViewController() {
    // Raised before the task is dropped, so an answer already waiting on the main loop no longer
    // matches.
    ++run_;
    signupTask_.set(nullptr);
}

std::shared_ptr<ui::TextField> MNBackupSignupViewController::makeField(int tag) {
    // The field starts at 120, where the row's label (20 plus 100 wide) ends, and leaves 20 points
    // at the right edge: 180 wide in a frame of 320.
    auto field = std::make_shared<ui::TextField>(ui::Rect{120, 12, ApplicationFrameSize().width - 140, 21});
    field->setTag(tag);
    field->setAutocapitalizationType(ui::AutocapitalizationType::None);
    field->setAutocorrectionType(ui::AutocorrectionType::No);
    field->setDelegate(this);
    return field;
}

void MNBackupSignupViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Sign Up"));
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make(Localized("Cancel"), ui::BarButtonItemStyle::Plain, this, &MNBackupSignupViewController::cancel));
    nextItem_ = ui::BarButtonItem::make(Localized("Next"), ui::BarButtonItemStyle::Plain, this, &MNBackupSignupViewController::next);
    // All fields start empty, so Next stays off until enableDisableRightBarItem finds text in each
    // of them.
    nextItem_->setEnabled(false);
    navigationItem().setRightBarButtonItem(nextItem_);
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    tableView()->setTableFooterView(footerView());
}

void MNBackupSignupViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
}

void MNBackupSignupViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    // This also runs when the confirmation or a terms page is pushed over the form. signupFinished
    // has let go of its task by then, so a completed sign-up is not affected.
    cancelAllNetworkRequests();
}

void MNBackupSignupViewController::viewDidLayoutSubviews() {
    ui::TableViewController::viewDidLayoutSubviews();
    progressView_->setFrame(view()->bounds());
}

// Builds the footer text once and returns the same label afterwards, so its width and height stay
// those of the first call.
ui::LinkLabel& MNBackupSignupViewController::infoLabel() {
    if (infoLabel_) return *infoLabel_;
    const std::string login = Localized("Log in here.");
    const std::string text = Localized(
                                 "Please use your real email address. We will be sending you a confirmation email to "
                                 "activate your account. We will keep your email private.") +
                             "\n\n" +
                             Localized("By creating an account you are agreeing to our terms of service and privacy policy.") +
                             "\n\n" +
                             Localized("You must be 13 years old or older to sign up for a Menolia account. If you reside "
                                       "in the European Union, you must be 16 years or older.") +
                             "\n\n" + Localized("Already have an account?") + " " + login;
    const ui::Font font = ui::Font::systemFont(15);
    // Before layout the table may have no width yet, and the application frame stands in for it.
    // The 40 points are a margin of 20 on each side: 320 leaves 280 for the text.
    const double width = (tableView()->bounds().width > 0 ? tableView()->bounds().width : ApplicationFrameSize().width) - 40;
    const double height = TextSizeForLinkLabel(text, font, 1000, width).height + 1;
    infoLabel_ = std::make_shared<ui::LinkLabel>(ui::Rect{20, 0, width, height});
    infoLabel_->setDetectsLinks(true);
    infoLabel_->setTextColor(ui::Color::gray());
    infoLabel_->setFont(font);
    infoLabel_->setNumberOfLines(1000);
    infoLabel_->setBackgroundColor(ui::Color::clear());
    gfx::TextAttributes linkStyle;
    linkStyle.color = kLinkBlue;
    linkStyle.underline = true;
    infoLabel_->setLinkAttributes(linkStyle);
    infoLabel_->setDelegate(this);

    gfx::TextAttributes base;
    base.font = font;
    base.color = ui::Color::gray();
    gfx::AttributedString attributed(text, base);
    gfx::TextAttributes bold;
    bold.font = ui::Font::boldSystemFont(font.pointSize());
    const std::string lower = lowercased(text);
    const std::pair<std::string, std::string> links[] = {
        {login, "login://"}, {Localized("terms of service"), "terms://"}, {Localized("privacy policy"), "privacy://"}};
    std::vector<std::pair<std::string, gfx::TextRange>> found;
    for (const auto& [shown, url] : links) {
        // The phrases are looked up in the finished text, ignoring case, because their place
        // depends on the translation. A phrase that the translated sentence words differently gets
        // no link. An empty phrase would match at position 0 and is skipped.
        const auto at = lower.find(lowercased(shown));
        if (shown.empty() || at == std::string::npos) continue;
        const gfx::TextRange range{at, shown.size()};
        attributed.addAttributes(range, bold);
        found.emplace_back(url, range);
    }
    infoLabel_->setAttributedText(attributed);
    // Links are added after the text is set, so each range refers to text the label already holds.
    for (const auto& [url, range] : found) infoLabel_->addLink(url, range);
    return *infoLabel_;
}

std::shared_ptr<ui::View> MNBackupSignupViewController::footerView() {
    if (footerView_) return footerView_;
    // Must come before addSubview: this call creates infoLabel_, and its frame gives the footer
    // its height.
    auto& label = infoLabel();
    const double width = tableView()->bounds().width > 0 ? tableView()->bounds().width : ApplicationFrameSize().width;
    footerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, label.frame().maxY()});
    footerView_->setBackgroundColor(ui::Color::clear());
    footerView_->addSubview(infoLabel_);
    return footerView_;
}

int MNBackupSignupViewController::numberOfRows(ui::TableView&, int) { return 3; }

std::shared_ptr<ui::TableViewCell> MNBackupSignupViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    struct Row {
        const char* identifier;
        const char* label;
        double minimumScale;
    };
    // Each row has its own identifier, so a reused cell comes back with its own label and text
    // field in it. A shared identifier could put the password field into the email row.
    static const Row rows[] = {
        {"EmailCell", "Email", 0.5}, {"PasswordCell", "Password", 0.6}, {"PasswordConfirmCell", "Confirm", 0.6}};
    const Row& row = rows[std::clamp(ip.row, 0, 2)];
    if (auto reused = table.dequeueReusableCell(row.identifier)) return reused;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, row.identifier);
    cell->setAccessoryType(ui::TableViewCellAccessory::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto label = std::make_shared<ui::Label>(ui::Rect{20, 12, 100, 21});
    label->setFont(ui::Font::boldSystemFont(17));
    label->setTextColor(ui::Color::black());
    label->setBackgroundColor(ui::Color::clear());
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(row.minimumScale);
    label->setTag(10);
    label->setText(Localized(row.label));
    cell->contentView().addSubview(label);
    const std::shared_ptr<ui::TextField> fields[] = {emailTextField_, passwordTextField_, passwordConfirmTextField_};
    cell->contentView().addSubview(fields[std::clamp(ip.row, 0, 2)]);
    return cell;
}

// A tap beside a field (on its label) still means typing into it.
void MNBackupSignupViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, false);
    ui::TextField* fields[] = {emailTextField_.get(), passwordTextField_.get(), passwordConfirmTextField_.get()};
    if (ip.row >= 0 && ip.row < 3) fields[ip.row]->becomeFirstResponder();
}

// Waits for a pause in typing before it looks at the fields. This is asked before the change is
// applied, so reading the text here would still give the old one. Each change raises changeCount_
// and only the check holding the latest number acts: after three quick keys numbered 1, 2 and 3,
// only the third updates the button.
bool MNBackupSignupViewController::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) {
    const std::uint64_t change = ++changeCount_;
    ui::Weak<MNBackupSignupViewController> weak(this);
    foundation::dispatchAfter(kNextDelay, [weak, change] {
        if (auto* self = weak.get(); self && self->changeCount_ == change) self->enableDisableRightBarItem();
    });
    return true;
}

// Return moves from email to password to confirmation, and on the last field it closes the
// keyboard.
bool MNBackupSignupViewController::shouldReturn(ui::TextField& field) {
    if (&field == emailTextField_.get())
        passwordTextField_->becomeFirstResponder();
    else if (&field == passwordTextField_.get())
        passwordConfirmTextField_->becomeFirstResponder();
    else
        field.resignFirstResponder();
    return true;
}

void MNBackupSignupViewController::enableDisableRightBarItem() {
    // The button exists only once viewDidLoad has run.
    if (!nextItem_) return;
    nextItem_->setEnabled(!emailTextField_->text().empty() && !passwordTextField_->text().empty() &&
                          !passwordConfirmTextField_->text().empty());
}

// Checks the form locally before anything is sent. The mismatch is tested first, so "abc" against
// "abd" reports the mismatch and not the length.
void MNBackupSignupViewController::next() {
    for (auto* field : {emailTextField_.get(), passwordTextField_.get(), passwordConfirmTextField_.get()})
        field->resignFirstResponder();
    if (passwordTextField_->text() != passwordConfirmTextField_->text()) {
        ShowAlert(Localized("Password Mismatch"), Localized("Please re-enter your password"));
        return;
    }
    // Length is measured in UTF-16 units, not bytes: "ééé" is 6 bytes but 3 units and is refused,
    // while two emoji make 4 units and pass.
    if (UTF16Length(passwordTextField_->text()) < 4) {
        ShowAlert("", Localized("Password must be at least 4 characters long."));
        return;
    }
    signup();
}

json MNBackupSignupViewController::otherUserInfo() {
    json info = json::object();
    const std::vector<std::string> languages = foundation::Locale::preferredLanguages();
    // Keeps the first two bytes of the most preferred language: "en-US" is sent as "en". Without
    // any language the key is left out.
    if (!languages.empty()) info["userLanguage"] = languages.front().substr(0, 2);
    return info;
}

// Disables Next and covers the form before the request starts, so that it is not sent twice. The
// overlay comes off in signupFinished or signupFailed.
void MNBackupSignupViewController::signup() {
    if (nextItem_) nextItem_->setEnabled(false);
    progressView_->setFrame(view()->frame());
    view()->addSubview(progressView_);
    const std::uint64_t run = ++run_;
    ui::Weak<MNBackupSignupViewController> weak(this);
    setSignupTask(MNAccountService::sharedService().signupWithEmail(
        emailTextField_->text(), passwordTextField_->text(), otherUserInfo(),
        [weak, run](const json&) {
            // The answer is handled in a later turn of the main loop, and the form may be gone or
            // the request cancelled by then. So the weak reference and the run number are checked
            // inside the dispatched block, not before it.
            foundation::dispatchMain([weak, run] {
                if (auto* self = weak.get(); self && self->run_ == run) self->signupFinished();
            });
        },
        [weak, run](const foundation::Error& error) {
            // The user info is copied into the block, because the error is only a reference and
            // the block runs after this callback has returned.
            foundation::dispatchMain([weak, run, info = error.userInfo.json()] {
                if (auto* self = weak.get(); self && self->run_ == run) self->signupFailed(info);
            });
        }));
}

void MNBackupSignupViewController::signupFinished() {
    signupTask_.set(nullptr);
    if (nextItem_) nextItem_->setEnabled(true);
    progressView_->removeFromSuperview();
    loadConfirmationVC();
}

// Restores the form first and then picks one alert. A missing connection outranks whatever the
// error carried; otherwise its user info is read as the field errors.
void MNBackupSignupViewController::signupFailed(const json& fieldErrors) {
    signupTask_.set(nullptr);
    if (nextItem_) nextItem_->setEnabled(true);
    progressView_->removeFromSuperview();
    if (!IsInternetReachable()) {
        ShowAlert(Localized("Error"), Localized("No internet connection."));
        return;
    }
    const auto alert = SignupErrorAlertFor(fieldErrors, NetworkFailureMessage());
    ShowAlert(alert.title, alert.message);
    // The form is the root of its stack, so this leaves it in place.
    if (alert.title == Localized("Signup Error"))
        if (auto* nav = navigationController()) nav->popViewController(true);
}

void MNBackupSignupViewController::loadConfirmationVC() {
    auto confirmation = std::make_shared<OnlineBackupConfirmationViewController>();
    // The confirmation reports back here only when this form has a delegate to pass the finish on
    // to.
    if (delegate()) confirmation->setDelegate(this);
    if (auto* nav = navigationController()) nav->pushViewController(confirmation, true);
}

// Returns the delegate's own answer, or false when there is none.
bool MNBackupSignupViewController::onlineBackupConfirmationViewControllerDidFinish(OnlineBackupConfirmationViewController&) {
    auto* d = delegate();
    return d && d->backupSignupViewControllerDidFinish(*this);
}

void MNBackupSignupViewController::cancelAllNetworkRequests() {
    // A cancelled request reports nothing: the form keeps its overlay until it is left.
    ++run_;
    signupTask_.set(nullptr);
}

void MNBackupSignupViewController::closeSelf() { dismissViewController(true); }

void MNBackupSignupViewController::cancel() {
    auto* d = delegate();
    // True from the delegate means it has dealt with the cancel itself. On false, or without a
    // delegate, the form closes itself.
    if (!d || !d->backupSignupViewControllerDidCancel(*this)) closeSelf();
}

void MNBackupSignupViewController::didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) {
    const std::string site = MNServiceConfiguration::installedOrProduction()->webSite();
    // rfind with position 0 tests whether the address starts with the text. The schemes are the
    // ones infoLabel() gives its links; an address with another scheme does nothing here.
    if (url.rfind("login:", 0) == 0) {
        auto* d = delegate();
        if (!d || !d->backupSignupViewControllerDidSelectLogin(*this)) closeSelf();
    } else if (url.rfind("terms:", 0) == 0) {
        auto page = std::make_shared<QVBlogViewController>("QVBlogViewController");
        page->setURLString(site + "/support/eula");
        page->setTitle(Localized("Terms of Service"));
        if (auto* nav = navigationController()) nav->pushViewController(page, true);
    } else if (url.rfind("privacy:", 0) == 0) {
        auto page = std::make_shared<QVBlogViewController>("QVBlogViewController");
        page->setURLString(site + "/support/privacy-policy/");
        if (auto* nav = navigationController()) nav->pushViewController(page, true);
        page->setTitle("Privacy Policy");
    }
}
