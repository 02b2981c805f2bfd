#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// The period log. So far its frame: the title and, when it is not pushed, the "Home" button
// that closes it; the charts issue builds the list.
class EnglishLogViewController : public ui::ViewController {
public:
    explicit EnglishLogViewController(std::string interfaceFile = "EnglishLogViewController")
        : interfaceFile_(std::move(interfaceFile)) {}

    const std::string& interfaceFile() const { return interfaceFile_; }
    bool isPushed() const { return isPushed_; }
    void setIsPushed(bool on) { isPushed_ = on; }

    void viewDidLoad() override;
    void done();

private:
    std::string interfaceFile_;
    bool isPushed_ = false;
};
