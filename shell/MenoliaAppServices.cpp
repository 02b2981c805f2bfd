// The application delegate's part of what the screens ask of the application: the screens of
// the shell they open.

#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "shell/MNDeepLink.h"
#include "shell/MainViewController.h"
#include "shell/MenoliaAppDelegate.h"
#include "shell/PasscodeStore.h"
#include "shell/PasscodeViewController.h"
#include "shell/SettingsViewController.h"

using foundation::Localized;

void MenoliaAppDelegate::showMainScreen(ui::NavigationController& nav) {
    nav.pushViewController(std::make_shared<MainViewController>("MainViewController", homeServiceCalls()), true);
}

void MenoliaAppDelegate::showGeneralSettings(ui::NavigationController& nav) {
    auto settings = std::make_shared<SettingsViewController>();
    settings->setHideHomeAction(true);
    // The list comes under the general settings at once, for "Back" to return to.
    nav.pushViewController(settings, false);
    settings->loadGeneralVC();
}

void MenoliaAppDelegate::showPasscodeSetup(ui::NavigationController& nav) {
    auto passcode = std::make_shared<PasscodeViewController>("PasscodeViewController");
    passcode->setOperationMode(1);
    passcode->setTitle(Localized("Set Passcode"));
    nav.pushViewController(passcode, true);
}

bool MenoliaAppDelegate::passcodeLockOn() const {
    return foundation::UserDefaults::standard().boolForKey(PasscodeEnabledKey);
}

void MenoliaAppDelegate::switchPasscodeOff() { PasscodeStore::switchLockOff(); }

void MenoliaAppDelegate::openLinkByPushing(const std::string& url, ui::NavigationController* nav) {
    MNDeepLink::openURLByPushing(url, nav);
}
