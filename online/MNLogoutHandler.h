#pragma once
#include <cstdint>
#include <memory>

#include "online/MNServiceTaskHolder.h"
#include "platform/ui/Object.h"

class MNLoadingView;
class MNLogoutHandler;
namespace ui {
class NavigationController;
}

// Both operations are optional: the defaults tell nobody.
class MNLogoutHandlerDelegate : public virtual ui::Object {
public:
    virtual void logoutHandlerDidFinish(MNLogoutHandler&) {}
    virtual void logoutHandlerDidFail(MNLogoutHandler&) {}
};

// Logs the account out for a screen: the device's push registration goes first, then the
// session. The top screen is covered while it runs; a failure shows the service error alert.
// The owner keeps the handler until it reports; releasing it cancels.
class MNLogoutHandler : public virtual ui::Object {
public:
    MNLogoutHandler() = default;
    ~MNLogoutHandler() override;

    ui::NavigationController* navigationController() const { return navigationController_.get(); }
    void setNavigationController(ui::Weak<ui::NavigationController> nav) { navigationController_ = nav; }
    MNLogoutHandlerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNLogoutHandlerDelegate> delegate) { delegate_ = delegate; }

    MNLoadingView& loadingView();
    const std::shared_ptr<MNServiceTask>& logoutTask() const { return logoutTask_.get(); }
    void setLogoutTask(std::shared_ptr<MNServiceTask> task) { logoutTask_.set(std::move(task)); }

    void logout();
    // Stops the running sequence; nothing more is reported.
    void cancel();

private:
    void deregistered(std::uint64_t run);
    void failed(std::uint64_t run);
    void finished(std::uint64_t run);
    void removeLoadingView();

    ui::Weak<ui::NavigationController> navigationController_;
    ui::Weak<MNLogoutHandlerDelegate> delegate_;
    std::shared_ptr<MNLoadingView> loadingView_;
    MNServiceTaskHolder logoutTask_;
    // Each logout and each cancel starts a new run; a callback of an older one is dropped.
    std::uint64_t run_ = 0;
};
