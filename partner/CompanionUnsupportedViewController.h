#pragma once
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

// The notice that the former partner application is no longer supported; its button leads to
// the screen with the switch of the older contacts sync.
class CompanionUnsupportedViewController : public ui::ViewController {
public:
    explicit CompanionUnsupportedViewController(std::string interfaceFile = "CompanionUnsupportedViewController") : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    static std::string noticeText();
    static std::string questionText();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // The button: the screen of the older sync.
    void accessCompanion();

    ui::Label* textLabel() const { return textLabel_.get(); }
    ui::Button* accessButton() const { return accessButton_.get(); }

private:
    std::string interfaceFile_;
    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::Label> questionLabel_;
    std::shared_ptr<ui::Button> accessButton_;
};
