#pragma once
#include <memory>
#include <string>

#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

// What the application is, who makes it and what it keeps private, as a read-only text.
class AboutViewController : public ui::ViewController {
public:
    explicit AboutViewController(std::string interfaceFile = "AboutViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    const std::shared_ptr<ui::TextView>& aboutTextView() const { return aboutTextView_; }
    // The text the screen shows.
    static std::string aboutText();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // Closes the presented screen.
    void done();

private:
    std::string interfaceFile_;
    std::shared_ptr<ui::TextView> aboutTextView_;
};
