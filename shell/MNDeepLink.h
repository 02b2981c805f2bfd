#pragma once
#include <string>

namespace ui {
class NavigationController;
}

// Links into the application.
class MNDeepLink {
public:
    MNDeepLink() = delete;

    // A community link ("tovanimenoliasocial"): recognised, and nothing more is done with it.
    static void openURL(const std::string& url, ui::NavigationController* navigationController);
};
