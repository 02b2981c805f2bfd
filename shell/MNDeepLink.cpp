#include "shell/MNDeepLink.h"

void MNDeepLink::openURL(const std::string&, ui::NavigationController*) {
    // The community opens its own pages; a link that reaches the application changes nothing.
}
