/*
 * Runs a log-out as two service calls in a row, the second started by the success of the first.
 * logout() covers the top screen and deregisters the device, deregistered() ends the session, and
 * finished() or failed() uncovers the screen and tells the delegate. An answer finds the handler
 * through a weak reference and must carry the current run number.
 */
#include "online/MNLogoutHandler.h"

#include "online/MNAccountService.h"
#include "online/MNServiceErrorAlert.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "views/MNLoadingView.h"

MNLogoutHandler::~MNLogoutHandler() { cancel(); }

MNLoadingView& MNLogoutHandler::loadingView() {
    if (!loadingView_) loadingView_ = std::make_shared<MNLoadingView>(ui::Rect{0, 0, 320, 480});
    return *loadingView_;
}

void MNLogoutHandler::logout() {
    const std::uint64_t run = ++run_;
    if (auto* nav = navigationController(); nav && nav->topViewController()) {
        // Without a navigation controller or a top screen the log-out still runs, just uncovered.
        auto top = nav->topViewController()->view();
        loadingView().setFrame(top->bounds());
        top->addSubview(loadingView_);
    }
    // The service may answer before it returns: every answer waits for the main loop, so the
    // task is in place first and a cancel in between still silences it.
    ui::Weak<MNLogoutHandler> weak(this);
    auto later = [weak, run](void (MNLogoutHandler::*step)(std::uint64_t)) {
        foundation::dispatchMain([weak, run, step] {
            if (auto* self = weak.get(); self && self->run_ == run) (self->*step)(run);
        });
    };
    setLogoutTask(MNAccountService::sharedService().deregisterRemoteDeviceOnCompletion(
        [later](const nlohmann::json&) { later(&MNLogoutHandler::deregistered); },
        [later](const std::optional<foundation::Error>&) { later(&MNLogoutHandler::failed); }));
}

void MNLogoutHandler::deregistered(std::uint64_t run) {
    ui::Weak<MNLogoutHandler> weak(this);
    auto later = [weak, run](void (MNLogoutHandler::*step)(std::uint64_t)) {
        foundation::dispatchMain([weak, run, step] {
            if (auto* self = weak.get(); self && self->run_ == run) (self->*step)(run);
        });
    };
    setLogoutTask(MNAccountService::sharedService().logoutOnCompletion(
        [later](const nlohmann::json&) { later(&MNLogoutHandler::finished); },
        [later](const foundation::Error&) { later(&MNLogoutHandler::failed); }));
}

void MNLogoutHandler::finished(std::uint64_t) {
    // Let go before the delegate hears of it: a delegate that starts a new log-out in its callback
    // would otherwise lose the new task.
    logoutTask_.set(nullptr);
    removeLoadingView();
    if (auto* d = delegate()) d->logoutHandlerDidFinish(*this);
}

void MNLogoutHandler::failed(std::uint64_t) {
    logoutTask_.set(nullptr);
    removeLoadingView();
    ShowServiceErrorAlert();
    if (auto* d = delegate()) d->logoutHandlerDidFail(*this);
}

void MNLogoutHandler::cancel() {
    // An answer already queued on the main loop is beyond the reach of the task; the new number
    // makes it do nothing.
    ++run_;
    setLogoutTask(nullptr);
    // Nothing will take the cover off later.
    removeLoadingView();
}

void MNLogoutHandler::removeLoadingView() {
    if (loadingView_) loadingView_->removeFromSuperview();
}
