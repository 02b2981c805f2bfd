#pragma once
#include <string>

#include "platform/ui/ViewController.h"

class SupportViewController;

// So far the frame of the screen: how it is created and its title; its own issue builds the rest.
class SupportViewController : public ui::ViewController {
public:
    explicit SupportViewController(std::string interfaceFile = "SupportViewController") : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    void viewDidLoad() override;

private:
    std::string interfaceFile_;
};
