#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// The partner messages screen. So far its frame: the title and "Home", which closes it; the
// partner issue builds the conversation.
class MNCompanionMessagesViewController : public ui::ViewController {
public:
    explicit MNCompanionMessagesViewController(std::string interfaceFile = "MNCompanionMessagesViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    void viewDidLoad() override;
    void done();

private:
    std::string interfaceFile_;
};
