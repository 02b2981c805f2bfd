#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// The pregnancy mode screen. So far its frame: the title and, when the home screen presents it,
// "Home", which closes it; pushed elsewhere it has the back button. The pregnancy issue builds
// the switch and its roads.
class PregnancyModeViewController : public ui::ViewController {
public:
    explicit PregnancyModeViewController(std::string interfaceFile = "PregnancyModeViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }
    // Set before the view loads: the root of a navigation controller the home screen presents.
    bool isFromMain() const { return isFromMain_; }
    void setIsFromMain(bool on) { isFromMain_ = on; }

    void viewDidLoad() override;
    void cancel();

private:
    std::string interfaceFile_;
    bool isFromMain_ = false;
};
