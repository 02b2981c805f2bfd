#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// The main settings list. So far its frame: the title and "Home", which closes it; the settings
// issue builds the list.
class SettingsViewController : public ui::ViewController {
public:
    explicit SettingsViewController(std::string interfaceFile = "SettingsViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    void viewDidLoad() override;
    void cancel();

private:
    std::string interfaceFile_;
};
