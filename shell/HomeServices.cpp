/*
 * Answers questions about the lock and the account from the state at the moment of the call,
 * keeping nothing between calls, and pushes screens for the home screen.
 */
#include "shell/HomeServices.h"

#include "online/MNAccountService.h"
#include "platform/ui/NavigationController.h"
#include "shell/MenoliaAppDelegate.h"

bool homeLockIsUp() {
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    // Without an app delegate the lock counts as down.
    return app && app->passcodeViewController();
}

bool pushShowingBar(ui::ViewController& home, const std::shared_ptr<ui::ViewController>& screen) {
    ui::NavigationController* nav = home.navigationController();
    if (!nav) return false;
    nav->pushViewController(screen, true);
    nav->setNavigationBarHidden(false, true);
    return true;
}

bool holdsUnacceptedInvitation(const MNAccountService& account) {
    const auto user = account.currentUserInfo();
    return user && user->companionStatus == 1;
}
