/*
 * Holds a page's first visit behind a gate and a white cover until the web session has signed in.
 * Loading the view registers two observers and checks the account status, which may close the
 * gate. The appearance events then either reach the base class or are only recorded as skipped.
 * The sign-in notice opens the gate and replays a skipped appearance, and rendering the page
 * removes the cover and ends both observations. Disappearing opens the gate for good, since those
 * observers are registered only when the view loads.
 */
#include "community/web/WebSocialVisitableViewController.h"

#include <algorithm>

#include "community/web/WebSocialNotifications.h"
#include "online/MNAccountService.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

namespace {

// White over the whole screen: the spinner across the middle, the title label 10 points above.
class LoadingCover : public ui::View {
public:
    std::shared_ptr<ui::ActivityIndicator> spinner;
    std::shared_ptr<ui::Label> label;

    // The spinner is placed first because the label's position is taken from its frame. With a
    // height of 600, a spinner of 20 sits at y 290, and a label of 21 goes to 290 - 10 - 21 = 259.
    void layoutSubviews() override {
        ui::Rect b = bounds();
        if (spinner) {
            double h = spinner->sizeThatFits({b.width, b.height}).height;
            spinner->setFrame({0, b.height / 2 - h / 2, b.width, h});
        }
        if (label && spinner) {
            // The line height is the lower limit, so an empty title still takes up one line.
            double h = std::max(label->sizeThatFits({b.width, b.height}).height, label->font().lineHeight());
            label->setFrame({0, spinner->frame().y - 10 - h, b.width, h});
        }
    }
};

} // namespace

WebSocialVisitableViewController::WebSocialVisitableViewController(std::string url)
    : web::VisitableViewController(std::move(url)) {}

// The observer callbacks capture a bare this, so no observation may outlive the screen.
WebSocialVisitableViewController::~WebSocialVisitableViewController() { stopObserving(); }

// ---- Loading view ----

std::shared_ptr<ui::Label> WebSocialVisitableViewController::loadingTitleLabel() {
    if (!loadingTitleLabel_) {
        loadingTitleLabel_ = std::make_shared<ui::Label>(ui::Rect{});
        loadingTitleLabel_->setBackgroundColor(ui::Color::whiteColor());
        loadingTitleLabel_->setTextAlignment(ui::TextAlignment::Center);
        loadingTitleLabel_->setFont(ui::Font::boldSystemFont(17));
    }
    return loadingTitleLabel_;
}

std::shared_ptr<ui::View> WebSocialVisitableViewController::loadingView() {
    if (!loadingView_) {
        auto cover = std::make_shared<LoadingCover>();
        cover->setBackgroundColor(ui::Color::whiteColor());
        cover->spinner = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
        cover->spinner->startAnimating();
        cover->label = loadingTitleLabel();
        cover->addSubview(cover->spinner);
        cover->addSubview(cover->label);
        loadingView_ = cover;
    }
    return loadingView_;
}

void WebSocialVisitableViewController::showLoadingView() {
    // Each showing starts with an empty title, so a caller that wants text must set it after this
    // call.
    loadingTitleLabel()->setText("");
    loadingView()->setHidden(false);
}

void WebSocialVisitableViewController::hideLoadingView() { loadingView()->setHidden(true); }

// ---- The gate ----

void WebSocialVisitableViewController::applyAccountStatus() {
    // An active account passes only if hasAuthenticated_ is set; one that is logging in is held
    // either way. The other branch just removes the cover: allowVisit_ keeps its value until the
    // sign-in notice or the disappearance sets it to true.
    if (accountStatus_ == MNAccountStatusLoggingIn || (accountStatus_ == MNAccountStatusActive && !hasAuthenticated_)) {
        allowVisit_ = false;
        showLoadingView();
    } else {
        hideLoadingView();
    }
}

void WebSocialVisitableViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(ui::Color::whiteColor());
    auto page = visitableView();
    auto cover = loadingView();
    page->setFrame(root->bounds());
    cover->setFrame(root->bounds());
    page->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    cover->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->addSubview(page);
    // Added after the page so that it lies on top of it.
    root->addSubview(cover);
    auto& center = foundation::NotificationCenter::defaultCenter();
    statusObservation_ = center.addObserver(MNAccountStatusChangedNotification, [this](const foundation::Notification& n) {
        accountStatusChangedWithNotification(n);
    });
    authenticationObservation_ = center.addObserver(MNWebSocialHasAuthenticated, [this](const foundation::Notification& n) {
        webSocialHasAuthenticatedWithNotification(n);
    });
    // A status set before the view loaded reached no observer here, so it is applied once by hand,
    // before the first appearance.
    applyAccountStatus();
}

void WebSocialVisitableViewController::viewWillAppear(bool animated) {
    if (goingIn_) {
        // A closed gate keeps the event from the base class. goingIn_ stays true, so the replay
        // after sign-in takes this same branch, this time with the gate open.
        if (allowVisit_) web::VisitableViewController::viewWillAppear(animated);
        else skippedVisit_ = true;
        return;
    }
    // On a resume the base class is not told, and the flag is left set because viewDidAppear still
    // needs it.
    if (!comingFromBackground_) web::VisitableViewController::viewWillAppear(animated);
}

void WebSocialVisitableViewController::viewDidAppear(bool animated) {
    if (goingIn_) {
        if (allowVisit_) {
            web::VisitableViewController::viewDidAppear(animated);
            // Only here, after both appearance events could pass, does the first appearance count
            // as done.
            goingIn_ = false;
        } else {
            skippedVisit_ = true;
        }
        return;
    }
    if (comingFromBackground_) {
        foundation::NotificationCenter::defaultCenter().post(MNWebSocialVisitableViewControllerDidResumeNotification, nullptr,
                                                             this);
        comingFromBackground_ = false;
        return;
    }
    web::VisitableViewController::viewDidAppear(animated);
}

void WebSocialVisitableViewController::viewWillDisappear(bool animated) {
    web::VisitableViewController::viewWillDisappear(animated);
    goingIn_ = false;
    allowVisit_ = true;
    hideLoadingView();
    // A disappearance while the application is in the foreground, such as a push of another
    // screen, leaves the flag alone, and the next return goes to the base class as usual.
    if (ui::Application::shared().state() == ui::ApplicationState::Background) comingFromBackground_ = true;
    stopObserving();
}

void WebSocialVisitableViewController::visitableDidRender() {
    web::VisitableViewController::visitableDidRender();
    auto web = visitableWebView();
    setTitle(web ? web->title() : "");
    if (auto nav = navigationController())
        if (auto* top = nav->navigationBar().topItem()) top->setTitle(title());
    hideLoadingView();
    // Once the page has rendered, a later status change must not cover it again. Revisit
    // observations stay, since a reload may still be asked for.
    statusObservation_.reset();
    authenticationObservation_.reset();
}

// ---- Notifications ----

void WebSocialVisitableViewController::accountStatusChangedWithNotification(const foundation::Notification& notification) {
    const nlohmann::json& status = notification.userInfo["accountStatus"];
    // The account service always sends a number.
    if (!isViewLoaded() || !status.is_number_integer()) return;
    accountStatus_ = status.get<std::uint64_t>();
    applyAccountStatus();
}

void WebSocialVisitableViewController::webSocialHasAuthenticatedWithNotification(const foundation::Notification&) {
    // Must come before the replay below, which would otherwise be skipped again.
    allowVisit_ = true;
    if (!isViewLoaded()) {
        skippedVisit_ = false;
        return;
    }
    if (skippedVisit_) {
        // Runs the two held events in their normal order, without animation.
        viewWillAppear(false);
        viewDidAppear(false);
    }
    skippedVisit_ = false;
    hideLoadingView();
}

void WebSocialVisitableViewController::addRevisitObserver() {
    revisitObservations_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        MNWebSocialRevisitLink, [this](const foundation::Notification& n) { processRevisitActionWithNotification(n); }));
}

void WebSocialVisitableViewController::removeRevisitObserver() { revisitObservations_.clear(); }

void WebSocialVisitableViewController::processRevisitActionWithNotification(const foundation::Notification&) {
    // Clears every registration before reloading, so a further request does nothing until
    // addRevisitObserver is called again.
    removeRevisitObserver();
    reloadPage();
}

void WebSocialVisitableViewController::reloadPage() { reloadVisitable(); }

void WebSocialVisitableViewController::stopObserving() {
    statusObservation_.reset();
    authenticationObservation_.reset();
    revisitObservations_.clear();
}
