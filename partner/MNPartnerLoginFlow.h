#pragma once
#include <cstdint>

#include "platform/ui/Object.h"

class MNPartnerLoginFlow;
namespace ui {
class NavigationController;
}

// How the partner part of a log-in ended; every message is optional.
class MNPartnerLoginFlowDelegate : public virtual ui::Object {
public:
    virtual void partnerLoginFlowDidFinish(MNPartnerLoginFlow&) {}
    virtual void partnerLoginFlowDidDeclineInvitation(MNPartnerLoginFlow&) {}
    virtual void partnerLoginFlowDidCancelDeclineInvitation(MNPartnerLoginFlow&) {}
    virtual void partnerLoginFlowDidCancel(MNPartnerLoginFlow&) {}
};

// Runs what a companion account needs after its log-in. So far every companion status ends
// the flow at once; the invitation steps come with the partner screens.
class MNPartnerLoginFlow : public virtual ui::Object {
public:
    MNPartnerLoginFlow() = default;
    ~MNPartnerLoginFlow() override;

    ui::NavigationController* navigationController() const { return navigationController_.get(); }
    void setNavigationController(ui::Weak<ui::NavigationController> nav) { navigationController_ = nav; }
    MNPartnerLoginFlowDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNPartnerLoginFlowDelegate> delegate) { delegate_ = delegate; }

    // Reports on the main loop, after the caller has returned.
    void start();
    // Nothing started before is reported.
    void cancel();

private:
    ui::Weak<ui::NavigationController> navigationController_;
    ui::Weak<MNPartnerLoginFlowDelegate> delegate_;
    std::uint64_t run_ = 0;
};
