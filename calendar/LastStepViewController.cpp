/*
 * Shows the closing instructions and, on Save, turns the choices collected in the shared
 * GContactsSignIn into stored state. save works in a fixed order: the account, then the two
 * settings, then the move to the next screen, and a failure in one of the first two stages returns
 * before the later ones. A push/pull setting of 1 goes through the database switch and ends in the
 * companion calendar; other values end at the root of the navigation stack.
 */
#include "calendar/LastStepViewController.h"

#include <algorithm>

#include "calendar/CompanionLaunch.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "partner/GContactsAccount.h"
#include "partner/GContactsDatabaseSwitch.h"
#include "partner/GContactsSyncScreens.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"

using foundation::Localized;

std::string LastStepViewController::stepText() {
    return Localized("Step 3:Press \"Save.\"  You will find a new contact in your Gmail addressbook called Menolia "
                     "Sync.  DO NOT delete or modify it.\n*If you selected \"Male\", the next time you open Menolia, "
                     "the app will launch Companion mode.  Companion mode will view your significant other's pulled "
                     "data.");
}

void LastStepViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    contentSubview_ = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    root->addSubview(contentSubview_);
    stepLabel_ = GContactsSyncLabel(stepText(), 16);
    contentSubview_->addSubview(stepLabel_);
    setView(root);
}

void LastStepViewController::viewDidLoad() {
    setTitle(Localized("Step 3"));
    view()->setBackgroundColor(ui::Color::groupTableBackground());
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Save"), ui::BarButtonItemStyle::Done, this, &LastStepViewController::save));
}

void LastStepViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    const double top = topLayoutGuideLength();
    contentSubview_->setFrame({0, top, b.width, std::max(0.0, b.height - top)});
    GContactsSyncPlaceLabel(*stepLabel_, 20, 24, std::max(0.0, b.width - 40));
}

void LastStepViewController::save() {
    auto& signIn = *signIn_;
    const long pushPull = signIn.pushPullSetting;
    const bool activate = signIn.activateSync;
    auto& d = foundation::UserDefaults::standard();
    // With the name or the password missing, this step is skipped and the settings are still
    // stored. When the store fails, save has not yet written either setting.
    if (signIn.loginName && signIn.password) {
        if (!GContactsAccount::store(*signIn.loginName, *signIn.password)) {
            ShowAlert("Error", "The password could not be stored.");
            return;
        }
        // The keychain holds it now; nothing else needs it.
        signIn.forgetPassword();
    }
    // One callable, so both branches write the same two values. The pull side hands it to
    // GContactsSwitchDatabase, and a false result there ends the save before the calendar is
    // presented.
    auto storeFlags = [&] {
        d.setInteger(CompanionPushPullKey, pushPull);
        d.setBool(SyncOptionKey, activate);
    };
    if (pushPull == 1) {
        if (!GContactsSwitchDatabase(storeFlags)) return;
    } else {
        storeFlags();
        d.synchronize();
    }
    // The setting is read back from the defaults, so the calendar opens only when the stored value
    // is 1.
    if (d.integerForKey(CompanionPushPullKey) != 1) {
        if (auto* nav = navigationController()) nav->popToRootViewController(true);
        return;
    }
    PresentCompanionCalendar(*this);
}
