#pragma once
// The home screen's link to the community pages: it presents them (with a page a push message
// names), answers what they ask of the application (log in, sign up, resend the activation, log
// out), and keeps the heartbeat that tells the server the member is there while they show.

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "online/MNBackupSignupViewController.h"
#include "online/MNLogoutHandler.h"
#include "online/MNServiceTaskHolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "shell/HomeServices.h"

class WebSocialController;
class WebSocialNavigationController;

class HomeCommunityLink : public MNBackupSignupViewControllerDelegate, public MNLogoutHandlerDelegate {
public:
    static constexpr double kHeartBeatInterval = 600;

    // screen: the home screen, whose navigation controller presents the community; calls: its
    // requests of the online services.
    explicit HomeCommunityLink(ui::ViewController& screen, HomeServiceCalls calls = {});
    ~HomeCommunityLink() override;

    // page: the "data" dictionary of a community push message, or none.
    void loadWebBasedSocialWithOpenPageData(const std::optional<nlohmann::json>& page);
    void webSocialLoadOpenedNotification(const nlohmann::json& userInfo);
    void webSocialDismissed();
    void webSocialOpenLoginReceived();
    void webSocialOpenSignupReceived();
    void webSocialOpenLoginSignupReceived();
    void resendActivation();
    MNLogoutHandler& logoutHandler();
    void didEnterBackground();
    // The account changed: the heartbeat runs only for an active account.
    void accountStatusChanged();
    void startHeartBeatTimer();
    void stopHeartBeatTimer();
    void heartBeatTimerHandler();
    WebSocialController* webSocialController() const;
    bool heartBeatRunning() const { return heartBeatTimer_ && heartBeatTimer_->isValid(); }

    bool backupSignupViewControllerDidFinish(MNBackupSignupViewController& signup) override;

private:
    void presentOverCommunity(const std::shared_ptr<ui::ViewController>& root);

    ui::ViewController& screen_;
    const HomeServiceCalls calls_;
    ui::Weak<WebSocialController> webSocialController_;
    ui::Weak<WebSocialNavigationController> webSocialNavController_;
    std::shared_ptr<foundation::Timer> heartBeatTimer_;
    MNServiceTaskHolder sendHeartBeatTask_;
    MNServiceTaskHolder resendActivationTask_;
    std::shared_ptr<MNLogoutHandler> logoutHandler_;
    std::vector<foundation::ObserverToken> observers_;
};
