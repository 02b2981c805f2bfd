#pragma once
#include <string>

namespace ui {
class NavigationController;
}

// Links into the application, and links that open in its browser.
class MNDeepLink {
public:
    MNDeepLink() = delete;

    // A community link ("tovanimenoliasocial"): recognised, and nothing more is done with it.
    static void openURL(const std::string& url, ui::NavigationController* navigationController);

    // Whether a link may open in the in-app browser: its scheme (the text before the first
    // ":") is http or https in any letter case. Anything else (mail, telephone, local files,
    // scripts, no scheme) stays out, whoever wrote the link.
    static bool canPushURL(const std::string& url);
    // Pushes the in-app browser on the address (animated), titled `title` (none by default)
    // when canPushURL allows it. Returns whether it did.
    static bool openURLByPushing(const std::string& url, ui::NavigationController* navigationController,
                                 const std::string& title = {});
};
