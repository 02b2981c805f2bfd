#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "online/MNServiceTaskHolder.h"
#include "platform/foundation/Error.h"
#include "online/MNNewPasswordTableViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Object.h"

class MNLoadingView;
class MNPartnerLoginFlow;
namespace ui {
class NavigationController;
}

// How the partner part of a log-in ended; every message is optional. A message the delegate
// does not override counts as not taken, and the flow then closes the stack itself.
class MNPartnerLoginFlowDelegate : public virtual ui::Object {
public:
    virtual void partnerLoginFlowDidFinish(MNPartnerLoginFlow&) { notTaken_ = true; }
    virtual void partnerLoginFlowDidDeclineInvitation(MNPartnerLoginFlow&) { notTaken_ = true; }
    virtual void partnerLoginFlowDidCancelDeclineInvitation(MNPartnerLoginFlow&) { notTaken_ = true; }
    virtual void partnerLoginFlowDidCancel(MNPartnerLoginFlow&) { notTaken_ = true; }

private:
    friend class MNPartnerLoginFlow;
    bool notTaken_ = false;
};

// What happens after a log-in by the account's companion status: a standard account is told it
// can share but not view, an invited partner sets a new password when asked and then accepts or
// declines the invitation, an active companion needs nothing. Reports on the main loop.
class MNPartnerLoginFlow : public virtual ui::Object,
                           public ui::AlertViewDelegate,
                           public MNNewPasswordTableViewControllerDelegate {
public:
    static constexpr int kInvitationAlertTag = 400;
    static constexpr int kDeclineConfirmationAlertTag = 401;

    MNPartnerLoginFlow() = default;
    ~MNPartnerLoginFlow() override;

    ui::NavigationController* navigationController() const { return navigationController_.get(); }
    void setNavigationController(ui::Weak<ui::NavigationController> nav) { navigationController_ = nav; }
    MNPartnerLoginFlowDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNPartnerLoginFlowDelegate> delegate) { delegate_ = delegate; }

    const std::shared_ptr<MNServiceTask>& acceptDeclineTask() const { return acceptDeclineTask_.get(); }
    void setAcceptDeclineTask(std::shared_ptr<MNServiceTask> task) { acceptDeclineTask_.set(std::move(task)); }
    const std::shared_ptr<MNServiceTask>& logoutTask() const { return logoutTask_.get(); }
    void setLogoutTask(std::shared_ptr<MNServiceTask> task) { logoutTask_.set(std::move(task)); }
    MNLoadingView& loadingView();

    // Reads the companion status afresh; acts on the main loop, after the caller has returned.
    void start();
    // Silences the running requests: nothing started before is reported.
    void cancel();

    void doPostLoginProcess();
    void showInvitationAlert();
    void showDeclineConfirmationAlert();
    void showStandardAccountAlert();
    void acceptInvite();
    void declineInvite();
    void loadNewPasswordVC();
    void addLoadingView();

    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    void newPasswordTableViewControllerDidFinish(MNNewPasswordTableViewController&) override;
    void newPasswordTableViewControllerDidCancel(MNNewPasswordTableViewController&) override;

private:
    void removeLoadingView();
    void logout();
    void showFailure(const foundation::Error& error);
    // Runs step on the main loop unless a cancel or a later start came in between.
    std::function<void(std::function<void(MNPartnerLoginFlow&)>)> later();
    // Each tells the delegate; false when there is none or it did not take the message.
    bool tellFinish();
    bool tellDecline();
    bool tellCancelDecline();
    bool tellCancel();
    bool tell(void (MNPartnerLoginFlowDelegate::*message)(MNPartnerLoginFlow&));

    ui::Weak<ui::NavigationController> navigationController_;
    ui::Weak<MNPartnerLoginFlowDelegate> delegate_;
    MNServiceTaskHolder acceptDeclineTask_;
    MNServiceTaskHolder logoutTask_;
    std::shared_ptr<MNLoadingView> loadingView_;
    std::shared_ptr<ui::AlertView> alert_;
    std::uint64_t run_ = 0;
};
