/*
 * Offers the legacy sync switch below a notice. The switch takes its state from SyncOptionKey
 * whenever the page is about to appear, and a change runs enableSync: off is stored at once, while
 * on stores nothing and pushes the activation screen. Layout goes from the notice downward, as its
 * height depends on the text and the width.
 */
#include "partner/CompanionAccessViewController.h"

#include <algorithm>

#include "model/SettingKeys.h"
#include "partner/ActivateSyncViewController.h"
#include "partner/GContactsSyncScreens.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

using foundation::Localized;

std::string CompanionAccessViewController::noticeText() {
    return Localized("We no longer support sync with Companion. If you still have Menolia Companion installed on your "
                     "device, you can try to use the following legacy function. However, we cannot guarantee that it "
                     "is working.");
}

void CompanionAccessViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    textLabel_ = GContactsSyncLabel(noticeText(), 16);
    root->addSubview(textLabel_);
    row_ = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 44});
    row_->setBackgroundColor(ui::Color::whiteColor());
    rowLabel_ = GContactsSyncLabel(Localized("Companion"), 17);
    rowLabel_->setNumberOfLines(1);
    row_->addSubview(rowLabel_);
    syncOptionSwitch_ = std::make_shared<ui::Switch>();
    syncOptionSwitch_->setAccessibilityLabel(Localized("Companion sync"));
    syncOptionSwitch_->addTarget(this, &CompanionAccessViewController::enableSync, ui::ControlEvent::ValueChanged);
    row_->addSubview(syncOptionSwitch_);
    root->addSubview(row_);
    setView(root);
}

void CompanionAccessViewController::viewDidLoad() {
    setTitle(Localized("Companion"));
    view()->setBackgroundColor(ui::Color::groupTableBackground());
}

void CompanionAccessViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Since turning on stores nothing, coming back from the activation screen with SyncOptionKey
    // still false puts the switch back to off.
    syncOptionSwitch_->setOn(foundation::UserDefaults::standard().boolForKey(SyncOptionKey), false);
}

void CompanionAccessViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const double width = view()->bounds().width;
    // The row starts 24 below the y returned for the notice, so a longer translation moves it down
    // instead of running under it.
    const double y = GContactsSyncPlaceLabel(*textLabel_, 20, topLayoutGuideLength() + 24, std::max(0.0, width - 40)) + 24;
    row_->setFrame({0, y, width, 44});
    rowLabel_->setFrame({20, 11, std::max(0.0, width - 110), 22});
    const ui::Rect s = syncOptionSwitch_->frame();
    // Centred in the 44 high row: a switch 30 high gets y 7.
    syncOptionSwitch_->setFrame({width - s.width - 16, (44 - s.height) / 2, s.width, s.height});
}

void CompanionAccessViewController::enableSync() {
    // ValueChanged comes after the flip, so isOn is already the new state here.
    if (!syncOptionSwitch_->isOn()) {
        auto& d = foundation::UserDefaults::standard();
        d.setBool(SyncOptionKey, false);
        d.synchronize();
        return;
    }
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<ActivateSyncViewController>("ActivateSyncViewController"), true);
}
