#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/VisitableViewController.h"

// The screen of one community page. While the account is logging in, or is active but the web
// session has not signed in yet, it holds its first appearance back (so the page does not load)
// under a white loading view, and lets it through when the session has signed in. It reloads
// once per revisit request, tells the community shell when it comes back from the background,
// and puts the page's title in the navigation bar when the page has rendered. Portrait only.
class WebSocialVisitableViewController : public web::VisitableViewController {
public:
    explicit WebSocialVisitableViewController(std::string url);
    ~WebSocialVisitableViewController() override;

    // ---- The visit gate ----
    bool allowVisit() const { return allowVisit_; }
    void setAllowVisit(bool on) { allowVisit_ = on; }
    // A first appearance was held back while the gate was closed.
    bool skippedVisit() const { return skippedVisit_; }
    void setSkippedVisit(bool on) { skippedVisit_ = on; }
    // Still in the first appearance: until an allowed one completes or the screen disappears.
    bool goingIn() const { return goingIn_; }
    void setGoingIn(bool on) { goingIn_ = on; }
    // Disappeared in the background: the next return is a resume.
    bool comingFromBackground() const { return comingFromBackground_; }
    void setComingFromBackground(bool on) { comingFromBackground_ = on; }
    // Copied from the community shell at creation; the status follows its notifications.
    std::uint64_t accountStatus() const { return accountStatus_; }
    void setAccountStatus(std::uint64_t status) { accountStatus_ = status; }
    bool hasAuthenticated() const { return hasAuthenticated_; }
    void setHasAuthenticated(bool on) { hasAuthenticated_ = on; }

    // ---- The loading view, made on first use ----
    std::shared_ptr<ui::View> loadingView();
    std::shared_ptr<ui::Label> loadingTitleLabel();
    virtual void showLoadingView();
    virtual void hideLoadingView();

    virtual void applyAccountStatus();
    // After a 401: the next revisit request reloads the page once. Not looked up: two calls
    // register twice.
    virtual void addRevisitObserver();
    virtual void removeRevisitObserver();
    virtual void processRevisitActionWithNotification(const foundation::Notification& notification);
    virtual void reloadPage();
    virtual void accountStatusChangedWithNotification(const foundation::Notification& notification);
    virtual void webSocialHasAuthenticatedWithNotification(const foundation::Notification& notification);

    bool shouldAutorotate() const { return false; }
    // Portrait only (the platform's mask value).
    unsigned supportedInterfaceOrientations() const { return 2; }

    // ---- The screen's events ----
    void viewDidLoad() override; // not passed on: the page view is placed here
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void visitableDidRender() override;

private:
    // Every observation ends at the first disappearance.
    void stopObserving();

    bool allowVisit_ = true;
    bool skippedVisit_ = false;
    bool goingIn_ = true;
    bool comingFromBackground_ = false;
    std::uint64_t accountStatus_ = 0;
    bool hasAuthenticated_ = false;
    std::shared_ptr<ui::View> loadingView_;
    std::shared_ptr<ui::Label> loadingTitleLabel_;

    foundation::ObserverToken statusObservation_;
    foundation::ObserverToken authenticationObservation_;
    std::vector<foundation::ObserverToken> revisitObservations_;
};
