/*
 * Decides which addresses the in-app browser may show and pushes that browser when one qualifies.
 * openURLByPushing runs canPushURL itself, so a caller need not check first and reads the result
 * from the returned flag.
 */
#include "shell/MNDeepLink.h"

#include <memory>

#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "views/QVBlogViewController.h"

namespace {

// Only the characters of a are lowered, so b must be written in lower case: "HTTPS" matches
// "https", but nothing would match "Https".
bool equalsIgnoringCase(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != other[i]) return false;
    return true;
}

} // namespace

void MNDeepLink::openURL(const std::string&, ui::NavigationController*) {
    // The community opens its own pages; a link that reaches the application changes nothing.
}

bool MNDeepLink::canPushURL(const std::string& url) {
    const auto colon = url.find(':');
    // Without a colon there is no scheme, so "example.com/page" is turned down.
    if (colon == std::string::npos) return false;
    const std::string scheme = url.substr(0, colon);
    return equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https");
}

bool MNDeepLink::openURLByPushing(const std::string& url, ui::NavigationController* navigationController,
                                  const std::string& title) {
    if (!navigationController || !canPushURL(url)) return false;
    auto browser = std::make_shared<QVBlogViewController>();
    browser->setURLString(url);
    if (!title.empty()) browser->setTitle(title);
    navigationController->pushViewController(browser, true);
    return true;
}
