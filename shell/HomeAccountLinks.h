#pragma once
// The home screen's links to the account and the partner: the account button and badge while the
// account waits for its activation, the partner messages button and unread count, the partner
// login of an invited partner, the account set-up screens they push and the older contacts push.
// The screen draws the buttons and badges; these links show, hide and place them.

#include <functional>
#include <memory>

#include "online/MNAccountSetupTableViewController.h"
#include "online/MNPartnerLoginFlow.h"
#include "partner/GContactsSyncManager.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "views/MNBadgeLabel.h"

class HomeAccountLinks : public MNAccountSetupTableViewControllerDelegate,
                         public MNPartnerLoginFlowDelegate,
                         public GContactsSyncManagerDelegate {
public:
    static constexpr int kNoInternetAlertTag = 3;

    // What the screen draws for the links.
    struct Badges {
        std::shared_ptr<ui::Button> accountButton, messagesButton;
        std::shared_ptr<MNBadgeLabel> unreadCount, accountNotification;
        std::shared_ptr<ui::ActivityIndicator> progress;
        // The unread count of a partner stands over the first tab, the account badge over the last.
        std::shared_ptr<ui::Button> firstTab, settingsTab;
    };

    // screen: the home screen, whose navigation controller takes the pushes and the partner
    // login; showGetStarted: puts up the get-started screen; bottomInset: the screen's bottom
    // safe-area inset.
    HomeAccountLinks(ui::ViewController& screen, std::function<void()> showGetStarted,
                     std::function<float()> bottomInset);

    void setBadges(Badges badges) { badges_ = std::move(badges); }

    // The account changed: the button and badges follow, an invited partner is led to sign in.
    void accountStatusChanged();
    void startPartnerLoginFlow();
    // The partner login of an invited partner, while the screen shows and once until it ends.
    void startPartnerLoginFlowIfInvited();
    void updateMessageAlert();
    void updateAccountNotficationCountLabel();
    void reminderMessageTapped();
    void pushAccountSetupForExpired();
    void pushOnlineAccountInfo();
    void updateCompanionMessageAlert();
    void updateCompanionMessagesUnreadCountLabel();
    void companionMessageReceived();
    bool startedPartnerLoginFlow() const { return startedPartnerLoginFlow_; }
    MNPartnerLoginFlow* partnerLoginFlow() const { return partnerLoginFlow_.get(); }

    // The older contacts-based sync.
    void syncDataToGContacts();
    // The screen went away: a push still running reports to nobody.
    void screenDidDisappear();
    void syncManagerDidPush(GContactsSyncManager&) override;
    void syncManagerDidFailToPush(GContactsSyncManager&, const foundation::Error&) override;

    bool accountSetupTableViewControllerDidFinish(MNAccountSetupTableViewController&) override;
    bool accountSetupTableViewControllerDidCancel(MNAccountSetupTableViewController&) override;
    bool accountSetupTableViewControllerDidDeclineInvitation(MNAccountSetupTableViewController&) override;
    void partnerLoginFlowDidFinish(MNPartnerLoginFlow&) override;
    void partnerLoginFlowDidDeclineInvitation(MNPartnerLoginFlow&) override;
    void partnerLoginFlowDidCancel(MNPartnerLoginFlow&) override;
    void partnerLoginFlowDidCancelDeclineInvitation(MNPartnerLoginFlow&) override;

private:
    void hideBarAfterPartnerFlow();
    float bottomInset() const { return bottomInset_ ? bottomInset_() : 0.0f; }

    ui::ViewController& screen_;
    std::function<void()> showGetStarted_;
    std::function<float()> bottomInset_;
    Badges badges_;
    bool startedPartnerLoginFlow_ = false;
    std::shared_ptr<MNPartnerLoginFlow> partnerLoginFlow_;
};
