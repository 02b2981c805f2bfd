#pragma once
#include <memory>
#include <string>

#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

// About the older companion mode that follows a partner through a shared contact entry.
class CompanionAboutViewController : public ui::ViewController {
public:
    static std::string aboutText();

    ui::TextView* aboutTextView() const { return aboutTextView_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // "Done": closes the presentation that holds the about page's stack.
    void doneAbout();

private:
    std::shared_ptr<ui::TextView> aboutTextView_;
};
