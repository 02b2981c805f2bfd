#pragma once
#include <memory>

#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"

// The security settings: Touch ID (or Face ID) and the passcode, each with a switch (never both
// on), and the help row. Switching one on opens the keypad to set a passcode; switching either
// off turns the lock off.
class SecurityViewController : public ui::TableViewController {
public:
    SecurityViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // Decided once, when the screen loads.
    bool isTouchIDAvailable() const { return touchIDAvailable_; }
    bool isFaceID() const { return isFaceID_; }
    ui::Switch* passcodeSwitch() const { return passcodeSwitch_.get(); }
    ui::Switch* touchIDSwitch() const { return touchIDSwitch_.get(); }

    void enablePasscode(ui::Switch& control);
    void enableTouchID(ui::Switch& control);

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    bool checkTouchIDAvailability();
    void turnLockOff();
    void pushPasscodeSetting(bool forTouchIDFallback);

    bool touchIDAvailable_ = false;
    bool isFaceID_ = false;
    std::shared_ptr<ui::Switch> passcodeSwitch_;
    std::shared_ptr<ui::Switch> touchIDSwitch_;
};
