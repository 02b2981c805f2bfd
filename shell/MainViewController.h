#pragma once
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

// The home screen, root of the main navigation controller. So far it shows the countdown to
// the next period and does what each appearance owes the rest of the application (current
// navigation controller, pending quick action, icon badge, held push message) and closes the
// lock after a correct passcode; the home-screen issue adds the rest.
class MainViewController : public ui::ViewController {
public:
    MainViewController();

    // Whether the lock was put over the screen when it was loaded.
    void setWillLoadPasscode(bool on) { willLoadPasscode_ = on; }
    bool willLoadPasscode() const { return willLoadPasscode_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void updateMainPageDisplay();
    void handleQuickAction();
    void enteredCorrectPasscode();

    const std::shared_ptr<ui::Label>& dayLeftLabel() const { return dayLeftLabel_; }

private:
    bool willLoadPasscode_ = false;
    bool shouldHandleQuickAction_ = true;
    std::shared_ptr<ui::Label> dayLeftLabel_;
    std::vector<foundation::ObserverToken> observers_;
};
