#pragma once
#include <memory>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

// Posted when the community screen was closed with "Home".
inline constexpr const char* MNWebSocialDismissedNotification = "MNWebSocialDismissedNotification";

// The web community. So far its frame: the title and "Home", which tells the application and
// closes it; the community issue builds the pages.
class WebSocialController : public ui::ViewController {
public:
    void viewDidLoad() override;
    void home();
};

// The navigation controller the community is presented in.
class WebSocialNavigationController : public ui::NavigationController {
public:
    using NavigationController::NavigationController;
};
