/*
 * Builds in code a page that explains the older sync and pushes the login screen. loadView creates
 * the labels, a display-only switch and the button; viewDidLayoutSubviews then stacks them from
 * top to bottom for the real width. The switch is refreshed from the stored settings whenever the
 * page is about to appear, so it follows what changed while another screen was on top.
 */
#include "partner/ActivateSyncViewController.h"

#include <algorithm>

#include "model/SettingKeys.h"
#include "partner/GContactsSyncScreens.h"
#include "partner/GmailAccountViewController.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

using foundation::Localized;

void ActivateSyncViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    contentSubview_ = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    root->addSubview(contentSubview_);
    activateLabel_ = GContactsSyncLabel(Localized("Activate Sync Now"), 17);
    activateLabel_->setFont(ui::Font::boldSystemFont(17));
    activateSwitch_ = std::make_shared<ui::Switch>();
    // It shows the state; the login below changes it.
    activateSwitch_->setUserInteractionEnabled(false);
    aboutLabel_ = GContactsSyncLabel(Localized("Sync uses your Google/Gmail login to sync your period dates with your "
                                               "significant other's Menolia app. *Notes and symptoms will NOT be synced."));
    step1Label_ = GContactsSyncLabel(Localized("Step 1: Input the same Google/Gmail login and password here and into "
                                               "your significant other's Menolia app."));
    step2Label_ = GContactsSyncLabel(Localized("Step 2:Press \"Save.\""));
    proceedButton_ = ui::Button::make(ui::ButtonType::System);
    proceedButton_->setTitle(Localized("Proceed to Login page >"));
    proceedButton_->addTarget(this, &ActivateSyncViewController::enableSync, ui::ControlEvent::TouchUpInside);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{activateLabel_, activateSwitch_, aboutLabel_,
                                                                        step1Label_, step2Label_, proceedButton_})
        contentSubview_->addSubview(v);
    setView(root);
}

void ActivateSyncViewController::viewDidLoad() {
    setTitle(Localized("Activate Sync"));
    view()->setBackgroundColor(ui::Color::groupTableBackground());
}

void ActivateSyncViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    const auto& d = foundation::UserDefaults::standard();
    // On takes SyncOptionKey set and CompanionPushPullKey clear; with both set, the switch reads
    // off.
    activateSwitch_->setOn(d.boolForKey(SyncOptionKey) && !d.boolForKey(CompanionPushPullKey), false);
}

void ActivateSyncViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    const double top = topLayoutGuideLength();
    // The content starts below the bar, so the y values further down count from its top and leave
    // out the bar height.
    contentSubview_->setFrame({0, top, b.width, std::max(0.0, b.height - top)});
    const double width = std::max(0.0, b.width - 40);
    // The switch keeps its own size and the label takes the rest. At 375 wide, width is 335; a
    // switch 50 wide starts at 305 and the label, 275 wide, ends 10 short of it.
    const ui::Rect s = activateSwitch_->frame();
    activateLabel_->setFrame({20, 24, width - s.width - 10, s.height});
    activateSwitch_->setFrame({20 + width - s.width, 24, s.width, s.height});
    double y = 24 + s.height + 24;
    // The y returned for a label is where the next gap starts, so a longer translation pushes down
    // what follows.
    y = GContactsSyncPlaceLabel(*aboutLabel_, 20, y, width) + 16;
    y = GContactsSyncPlaceLabel(*step1Label_, 20, y, width) + 12;
    y = GContactsSyncPlaceLabel(*step2Label_, 20, y, width) + 28;
    proceedButton_->setFrame({20, y, width, 44});
}

void ActivateSyncViewController::enableSync() {
    // Outside a navigation stack the button does nothing.
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<GmailAccountViewController>("GmailAccountViewController"), true);
}
