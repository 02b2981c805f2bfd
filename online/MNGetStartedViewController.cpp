/*
 * Builds the welcome screen in code and routes the user from it to account setup or to the partner
 * log-in. loadView creates the views and viewDidLoad then fills in their texts, so the second
 * relies on the pointers set by the first. A tap on the button or on the footer link pushes the
 * next controller with this object as its delegate. The delegate callbacks end the flow: success
 * dismisses through the navigation controller, a declined invitation pops back to this screen.
 */
#include "online/MNGetStartedViewController.h"

#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

using foundation::Localized;

namespace {
// The button's three looks: at rest, while a finger is down, and once getStarted has run.
const ui::Color kButtonColor = ui::Color::rgb(232, 44, 96);
const ui::Color kButtonHighlight = ui::Color::rgb(251, 72, 122);
const ui::Color kButtonPressed = ui::Color::rgb(169, 13, 52);
const ui::Color kLinkColor = ui::Color::rgb(0, 122, 255);
constexpr const char* kPartnerLoginScheme = "partnerlogin";
} // namespace

// The interface file: the picture over the upper part, the name and subtitle, the button and the
// partner link under it.
void MNGetStartedViewController::loadView() {
    const ui::Size frame = ApplicationFrameSize();
    const double w = frame.width, h = frame.height;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, w, h});
    root->setBackgroundColor(ui::Color::whiteColor());

    // The views below hang from this height, while the button and footer are measured from the
    // bottom edge. With h = 667 the picture ends at 320, the title starts at 344, the subtitle
    // covers 390 to 438, the button 477 to 527 and the footer 542 to 602.
    const double artHeight = std::round(h * 0.48);
    artworkView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, w, artHeight});
    artworkView_->setImage(ui::Image::named("get_started_art"));
    artworkView_->setContentMode(ui::ContentMode::AspectFill);
    artworkView_->setClipsToBounds(true);
    root->addSubview(artworkView_);

    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{20, artHeight + 24, w - 40, 40});
    titleLabel_->setFont(ui::Font::boldSystemFont(32));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setTextColor(ui::Color::rgb(60, 60, 67));
    titleLabel_->setText("Menolia");
    root->addSubview(titleLabel_);

    subtitleLabel_ = std::make_shared<ui::Label>(ui::Rect{20, artHeight + 70, w - 40, 48});
    subtitleLabel_->setFont(ui::Font::systemFont(18));
    subtitleLabel_->setTextAlignment(ui::TextAlignment::Center);
    subtitleLabel_->setTextColor(ui::Color::gray());
    subtitleLabel_->setNumberOfLines(2);
    root->addSubview(subtitleLabel_);

    getStartedButton_ = ui::Button::make(ui::ButtonType::Custom, {40, h - 190, w - 80, 50});
    getStartedButton_->setBackgroundColor(kButtonColor);
    getStartedButton_->setTitleColor(ui::Color::whiteColor());
    getStartedButton_->titleLabel().setFont(ui::Font::boldSystemFont(19));
    // Runs on release inside the button; viewDidLoad adds the touch-down half.
    getStartedButton_->addTarget(this, &MNGetStartedViewController::getStarted, ui::ControlEvent::TouchUpInside);
    root->addSubview(getStartedButton_);

    footerLabel_ = std::make_shared<ui::LinkLabel>(ui::Rect{30, h - 125, w - 60, 60});
    footerLabel_->setFont(ui::Font::systemFont(14));
    footerLabel_->setTextColor(ui::Color::darkGray());
    footerLabel_->setTextAlignment(ui::TextAlignment::Center);
    footerLabel_->setNumberOfLines(3);
    root->addSubview(footerLabel_);
    setView(root);
}

void MNGetStartedViewController::viewDidLoad() {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    getStartedButton_->setCornerRadius(kButtonCornerRadius);
    getStartedButton_->setClipsToBounds(true);
    subtitleLabel_->setText(Localized("The easiest way to track your health!"));
    getStartedButton_->setTitle(Localized("Let's Get Started!"));
    getStartedButton_->addTarget(this, &MNGetStartedViewController::buttonHighlight, ui::ControlEvent::TouchDown);

    // Kept in a variable because the label shows it and the link's range is searched in the same
    // string.
    const std::string text =
        Localized("If you've been invited to Menolia by your partner to view her notes, click here.");
    footerLabel_->setDelegate(this);
    ui::TextAttributes link;
    link.color = kLinkColor;
    link.underline = true;
    footerLabel_->setLinkAttributes(link);
    footerLabel_->setText(text);
    // The range is counted in the shown text, so it is looked up rather than fixed: in the English
    // sentence the phrase starts at 69 and is 10 long. A text without the phrase gets no link.
    if (const auto at = text.find("click here"); at != std::string::npos)
        footerLabel_->addLink("partnerlogin://", {at, std::string("click here").size()});
    // Hidden rather than left out, so footerLabel() still returns a label under other locales.
    footerLabel_->setHidden(!IsEnglishLocale());
}

// Undoes what the pushed screens changed: loadAccountSignup and loadPartnerLoginVC both show the
// navigation bar, so it has to be hidden again on each return, not just once in viewDidLoad.
void MNGetStartedViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
}

// The counterpart of viewWillAppear: the Default status bar style lasts only while this screen is
// up.
void MNGetStartedViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

void MNGetStartedViewController::buttonHighlight() { getStartedButton_->setBackgroundColor(kButtonHighlight); }

void MNGetStartedViewController::getStarted() {
    getStartedButton_->setBackgroundColor(kButtonPressed);
    loadAccountSignup();
}

void MNGetStartedViewController::loadAccountSignup() {
    auto setup = std::make_shared<MNAccountSetupTableViewController>(ui::TableViewStyle::Grouped);
    setup->setMessage(MNAccountSetupTableViewController::getStartedMessage());
    setup->setShowRestoreEmailOption(true);
    setup->setHideNavigationBarOnDisappear(true);
    setup->setShowSkipStepOption(true);
    setup->setShowBackupList(true);
    setup->setDisabledAnimationOnFinish(true);
    // The setup's outcome comes back through the accountSetup callbacks below.
    setup->setDelegate(this);
    if (auto* nav = navigationController()) {
        nav->pushViewController(setup, true);
        // This screen keeps the bar hidden, so the pushed one needs it switched back on.
        nav->setNavigationBarHidden(false, true);
    }
}

void MNGetStartedViewController::loadPartnerLoginVC() {
    auto form = std::make_shared<MNLoginViewController>("MNLoginViewController");
    form->setPartnerLogin(true);
    form->setDelegate(this);
    if (auto* nav = navigationController()) {
        nav->pushViewController(form, true);
        nav->setNavigationBarHidden(false, true);
    }
}

void MNGetStartedViewController::didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) {
    if (url.rfind(std::string(kPartnerLoginScheme) + ":", 0) == 0) loadPartnerLoginVC();
}

// Takes every controller above this one off the stack, however deep the flow had gone.
void MNGetStartedViewController::popBackToSelf() {
    if (auto* nav = navigationController()) nav->popToViewController(this, true);
}

bool MNGetStartedViewController::loginViewControllerDidLogin(MNLoginViewController&) {
    // Dismisses through the navigation controller rather than popping, so the user does not come
    // back to this screen.
    if (auto* nav = navigationController()) nav->dismissViewController(true);
    return true;
}

bool MNGetStartedViewController::loginViewControllerDidLoginButDeclinedInvitation(MNLoginViewController&) {
    // The invitation was turned down, so the user returns here and can still choose the account
    // setup.
    popBackToSelf();
    return true;
}

bool MNGetStartedViewController::accountSetupTableViewControllerDidFinish(MNAccountSetupTableViewController&) {
    if (auto* nav = navigationController()) nav->dismissViewController(true);
    return true;
}

bool MNGetStartedViewController::accountSetupTableViewControllerDidDeclineInvitation(MNAccountSetupTableViewController&) {
    popBackToSelf();
    return true;
}
