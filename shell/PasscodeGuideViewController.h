#pragma once
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

// The help text of the passcode: how to get into a locked application.
class PasscodeGuideViewController : public ui::ViewController {
public:
    explicit PasscodeGuideViewController(std::string interfaceFile = "PasscodeGuideViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    std::string interfaceFile_;
    std::shared_ptr<ui::View> contentView_;
};
