/*
 * Declares a page whose views are made in loadView and are null until then. viewWillAppear and
 * viewDidLayoutSubviews use them unchecked, so loadView has to run first, and activateSwitch
 * returns null before it.
 */
#pragma once
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/ViewController.h"

// Explains the older contacts sync and leads to the login screen that turns it on.
class ActivateSyncViewController : public ui::ViewController {
public:
    explicit ActivateSyncViewController(std::string interfaceFile = "ActivateSyncViewController") : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    // "Proceed to Login page >".
    void enableSync();

    ui::Switch* activateSwitch() const { return activateSwitch_.get(); }

private:
    // Kept for the getter; loadView builds its views in code and does not read it.
    std::string interfaceFile_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::Label> activateLabel_;
    std::shared_ptr<ui::Switch> activateSwitch_;
    std::shared_ptr<ui::Label> aboutLabel_, step1Label_, step2Label_;
    std::shared_ptr<ui::Button> proceedButton_;
};
