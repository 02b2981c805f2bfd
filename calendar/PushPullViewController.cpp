/*
 * Shows a two-segment picture choice under a step label. On Next it checks the choice, records it
 * in the shared sign-in object and pushes the last step with that same object. loadView builds the
 * views with provisional frames, viewDidLayoutSubviews gives them their real places, and
 * viewWillAppear sets the starting selection from the stored setting. Index 0 is female, 1 is
 * male, and a negative index means nothing is chosen.
 */
#include "calendar/PushPullViewController.h"

#include <algorithm>

#include "calendar/LastStepViewController.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "partner/GContactsSyncScreens.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"

using foundation::Localized;

void PushPullViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    contentSubview_ = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    root->addSubview(contentSubview_);
    stepLabel_ = GContactsSyncLabel(Localized("Step 2: Indicate if you are a female or male."), 17);
    contentSubview_->addSubview(stepLabel_);
    control_ = std::make_shared<ImageSegmentedControl>(ui::Rect{0, 0, 280, 56});
    control_->setSegments(2);
    control_->setSegmentImagesName("pushpullbutton");
    control_->setAccessibilityLabel(Localized("Female or male"));
    contentSubview_->addSubview(control_);
    setView(root);
}

void PushPullViewController::viewDidLoad() {
    setTitle(Localized("Step 2"));
    view()->setBackgroundColor(ui::Color::groupTableBackground());
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Next"), ui::BarButtonItemStyle::Done, this, &PushPullViewController::next));
}

void PushPullViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The pull side chooses again.
    const long stored = foundation::UserDefaults::standard().integerForKey(CompanionPushPullKey);
    // A stored 0 preselects the first segment; any other value clears the selection, so next()
    // refuses to go on until the user picks one.
    control_->setSelectedIndex(stored ? -1 : 0);
}

void PushPullViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    const double top = topLayoutGuideLength();
    contentSubview_->setFrame({0, top, b.width, std::max(0.0, b.height - top)});
    // The control hangs off the value returned for the label, 28 points further down, so a longer
    // translation moves it too. It is centred at a fixed width: 375 across gives x = 47.5.
    const double y = GContactsSyncPlaceLabel(*stepLabel_, 20, 24, std::max(0.0, b.width - 40)) + 28;
    control_->setFrame({(b.width - 280) / 2, y, 280, 56});
}

void PushPullViewController::next() {
    const int selected = control_->selectedIndex();
    if (selected < 0) {
        ShowAlert("", "Please select either female or male.");
        return;
    }
    navigationItem().setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(Localized("Back")));
    signIn_->pushPullSetting = selected;
    // Only the pull choice is held back by the stored flag; index 0 goes straight on.
    if (selected == 1 && foundation::UserDefaults::standard().boolForKey(CompanionPushPullKey)) {
        ShowAlert("", "Pull mode has already been activated.");
        return;
    }
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<LastStepViewController>(signIn_), true);
}
