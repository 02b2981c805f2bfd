#include "platform/web/KeptWebViews.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace web {

namespace {

// A kept view and what hears it while no screen has it.
struct Kept : WebViewDelegate {
    KeptWebViews::Page page;
    std::shared_ptr<WebKitWebView> view;
    bool ready = false;

    // Only the fresh load of the page itself goes ahead; what the old document still asks
    // (its callbacks, its links) goes nowhere.
    NavigationPolicy decidePolicyForNavigation(WebView&, const NavigationAction& action) override {
        const auto path = pathFromFileURL(action.request.url);
        std::error_code ec;
        const bool own = action.mainFrame && path && std::filesystem::equivalent(*path, page.baseFolder, ec);
        return own ? NavigationPolicy::Allow : NavigationPolicy::Cancel;
    }
    void webViewDidFinishLoad(WebView&) override { ready = true; }
    void webViewDidFailLoad(WebView&, const foundation::Error&) override;
};

// Set once the process is ending: the screens closed by the application's own teardown load
// nothing more.
bool ending = false;

std::vector<std::shared_ptr<Kept>>& kept() {
    static auto* list = [] {
        // Registered after the application's statics were made, so run before they go.
        std::atexit([] { ending = true; });
        return new std::vector<std::shared_ptr<Kept>>;
    }();
    return *list;
}

void Kept::webViewDidFailLoad(WebView&, const foundation::Error&) {
    // A page that did not load again is not worth keeping.
    std::erase_if(kept(), [this](const std::shared_ptr<Kept>& k) { return k.get() == this; });
}

} // namespace

KeptWebViews::Taken KeptWebViews::take(const Page& page, double width, double height) {
    auto& list = kept();
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& k) { return k->ready && k->page == page; });
    if (found == list.end()) return {std::make_shared<WebKitWebView>(width, height), false};
    std::shared_ptr<Kept> k = *found;
    list.erase(found);
    k->view->setDelegate({});
    k->view->setViewportSize(width, height);
    return {k->view, true};
}

void KeptWebViews::giveBack(const Page& page, std::shared_ptr<WebKitWebView> view) {
    auto& list = kept();
    if (!view || view->configuration() || ending) return;
    if (std::any_of(list.begin(), list.end(), [&](const auto& k) { return k->view == view; })) return;
    auto k = std::make_shared<Kept>();
    k->page = page;
    k->view = std::move(view);
    k->view->setDelegate(k);
    for (const std::string& name : k->view->scriptMessageHandlerNames()) k->view->removeScriptMessageHandler(name);
    // The page as a new view would load it: the old document, its scripts' state and its
    // timers go with it. (A reload would ask for the base folder's address, not the text.)
    k->view->loadHTMLString(k->page.html, k->page.baseFolder);
    list.push_back(std::move(k));
    // The oldest go first.
    while (static_cast<int>(list.size()) > kKept) list.erase(list.begin());
}

int KeptWebViews::count() { return static_cast<int>(kept().size()); }

void KeptWebViews::clear() { kept().clear(); }

} // namespace web
