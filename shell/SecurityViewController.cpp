/*
 * Shows the security settings as a fixed three-row table and turns switch changes into lock
 * changes. viewDidLoad asks about biometrics once and makes the switches, viewWillAppear sets them
 * from UserDefaults, and cellForRow places them in the rows. Switching one on saves nothing here:
 * it pushes a PasscodeViewController to set the passcode. If the user comes back without a saved
 * change, viewWillAppear returns the switch to the stored state. Switching one off goes straight
 * to PasscodeStore.
 */
#include "shell/SecurityViewController.h"

#include "platform/analytics/Analytics.h"
#include "platform/biometrics/Biometrics.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "shell/PasscodeGuideViewController.h"
#include "shell/PasscodeStore.h"
#include "shell/PasscodeViewController.h"

using foundation::Localized;

namespace {
foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
} // namespace

SecurityViewController::SecurityViewController() : ui::TableViewController(ui::TableViewStyle::Grouped) {}

bool SecurityViewController::checkTouchIDAvailability() {
    isFaceID_ = false;
    biometrics::Context context;
    // The query comes before biometryType() is read: on iOS the biometry type is only set once
    // canEvaluatePolicy has run.
    const bool available = context.canEvaluatePolicy();
    isFaceID_ = context.biometryType() == biometrics::BiometryType::FaceID;
    return available;
}

void SecurityViewController::viewDidLoad() {
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    touchIDAvailable_ = checkTouchIDAvailability();
    // Without biometrics touchIDSwitch_ stays null, so code that uses it must test it first, as
    // viewWillAppear does, or test touchIDAvailable_, as cellForRow does.
    if (touchIDAvailable_) {
        touchIDSwitch_ = std::make_shared<ui::Switch>();
        touchIDSwitch_->addTarget(this, &SecurityViewController::enableTouchID, ui::ControlEvent::ValueChanged);
    }
    passcodeSwitch_ = std::make_shared<ui::Switch>();
    passcodeSwitch_->addTarget(this, &SecurityViewController::enablePasscode, ui::ControlEvent::ValueChanged);
    // With automatic adjustment off, viewWillLayoutSubviews has to supply the inset that keeps the
    // rows clear of the bars.
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
}

void SecurityViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // The switches show what is stored; the passcode one stays off while Touch ID is on.
    const bool touchID = defaults().boolForKey(TouchIDEnabledKey);
    if (touchIDSwitch_) touchIDSwitch_->setOn(touchID, true);
    // If both keys are stored as true, Touch ID shows on and the passcode shows off.
    passcodeSwitch_->setOn(defaults().boolForKey(PasscodeEnabledKey) && !touchID, true);
    setTitle(Localized("Security"));
    tableView()->reloadData();
}

void SecurityViewController::viewWillLayoutSubviews() {
    // The inset is not adjusted by itself: the rows start below the bars.
    const ui::EdgeInsets inset{topLayoutGuideLength(), 0, bottomLayoutGuideLength(), 0};
    auto table = tableView();
    // With a guide length of 64 and a current inset of 0, the first pass sets 64; the pass this
    // causes finds 64 on both sides and stops, so layout settles.
    const ui::EdgeInsets now = table->contentInset();
    // Setting the inset asks for another layout pass: only a change is set.
    if (now.top != inset.top || now.bottom != inset.bottom) table->setContentInset(inset);
}

int SecurityViewController::numberOfRows(ui::TableView&, int) { return 3; }

// Cells are built anew on each call and not taken from the reuse pool. The switches are members
// that move into the new cell, so they keep their state and target through a reload.
std::shared_ptr<ui::TableViewCell> SecurityViewController::cellForRow(ui::TableView&, ui::IndexPath ip) {
    std::shared_ptr<ui::TableViewCell> cell;
    switch (ip.row) {
    case 0:
        if (touchIDAvailable_) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Biometrics");
            cell->textLabel()->setText(Localized(isFaceID_ ? "Face ID" : "Touch ID"));
            cell->setAccessoryView(touchIDSwitch_);
        } else {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "NoBiometrics");
            cell->textLabel()->setText(Localized("Touch ID"));
            cell->detailTextLabel()->setText(Localized("Your device does not support Touch ID"));
        }
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        break;
    case 1:
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Passcode");
        cell->textLabel()->setText(Localized("Passcode"));
        cell->setAccessoryView(passcodeSwitch_);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        break;
    default:
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Help");
        cell->textLabel()->setText(Localized("Passcode Help"));
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        break;
    }
    // The two lower labels may shrink to half size before their text is cut off.
    if (ip.row >= 1) {
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->textLabel()->setMinimumScaleFactor(0.5);
    }
    return cell;
}

// Returning nullopt refuses the selection, so rows 0 and 1 react only through their switches.
std::optional<ui::IndexPath> SecurityViewController::willSelectRow(ui::TableView&, ui::IndexPath ip) {
    if (ip.row < 2) return std::nullopt;
    return ip;
}

void SecurityViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.row != 2) return;
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<PasscodeGuideViewController>("PasscodeGuideViewController"), true);
}

// Both switches share this one way off; neither handler writes the stored keys itself.
void SecurityViewController::turnLockOff() { PasscodeStore::switchLockOff(); }

// Serves both switches with the same keypad; the flag is true when the passcode is set as part of
// enabling Touch ID. The keypad is fully configured before the push, so the values are in place
// when its view loads.
void SecurityViewController::pushPasscodeSetting(bool forTouchIDFallback) {
    auto keypad = std::make_shared<PasscodeViewController>("PasscodeViewController");
    keypad->setOperationMode(1);
    keypad->setForTouchIDFallback(forTouchIDFallback);
    keypad->setIsFaceID(isFaceID_);
    keypad->setTitle(Localized("Set Passcode"));
    if (auto* nav = navigationController()) nav->pushViewController(keypad, true);
}

void SecurityViewController::enablePasscode(ui::Switch& control) {
    // Switching off returns early, so the event and the keypad belong to switching on only.
    if (!control.isOn()) {
        turnLockOff();
        return;
    }
    analytics::AnalyticsClient::first().logEvent("add_passcode");
    analytics::AnalyticsClient::second().logEvent("add_passcode");
    pushPasscodeSetting(false);
}

void SecurityViewController::enableTouchID(ui::Switch& control) {
    if (!control.isOn()) {
        turnLockOff();
        return;
    }
    analytics::AnalyticsClient::second().logEvent("enable_touchid");
    pushPasscodeSetting(true);
}
