#include "platform/web/KeptWebViews.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace web {

namespace {

// A kept view and what hears it while no screen has it.
struct Kept : WebViewDelegate {
    KeptWebViews::Page page;
    std::shared_ptr<WebKitWebView> view;
    bool ready = false;    // the page's load ended
    bool prepared = false; // no screen had the view: nothing of one is in it
    double width = 375, height = 667, scale = 1; // a prepared view's, until the engine makes it

    ~Kept() override {
        if (view) g_signal_handlers_disconnect_by_data(view->gtkWidget(), this);
    }

    // Only the fresh load of the page itself goes ahead; what the old document still asks
    // (its callbacks, its links) goes nowhere.
    NavigationPolicy decidePolicyForNavigation(WebView&, const NavigationAction& action) override {
        // By address: the folder may be gone meanwhile, and the load must still end.
        // A page without a folder loads as about:blank.
        const std::string address = page.baseFolder.empty() ? "about:blank" : fileURLForPath(page.baseFolder);
        const bool own = action.mainFrame && bare(action.request.url) == bare(address);
        return own ? NavigationPolicy::Allow : NavigationPolicy::Cancel;
    }
    static std::string bare(std::string url) {
        while (!url.empty() && url.back() == '/') url.pop_back();
        return url;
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

// Stops keeping `k`. Called from the view's own callbacks too: the view goes on the next turn
// of the loop, outside them.
void drop(const Kept* k) {
    auto& list = kept();
    auto found = std::find_if(list.begin(), list.end(), [k](const auto& each) { return each.get() == k; });
    if (found == list.end()) return;
    std::shared_ptr<Kept> gone = std::move(*found);
    list.erase(found);
    if (gone->view) gone->view->setDelegate({});
    foundation::dispatchMain([gone] {});
}

void Kept::webViewDidFailLoad(WebView&, const foundation::Error&) {
    // A page that did not load again is not worth keeping.
    drop(this);
}

// Loads `page` in `view`, with the page's own settings.
void loadPage(WebKitWebView& view, const KeptWebViews::Page& page) {
    view.setPageScriptsEnabled(!page.offline);
    view.setNetworkEnabled(!page.offline);
    view.loadHTMLString(page.html, page.baseFolder);
}

// Has `k`'s view load its page afresh.
void load(const std::shared_ptr<Kept>& k) {
    k->view->setDelegate(k);
    // A page process that ended (a crash, the system short of memory) leaves a view that
    // shows nothing: it is not handed out.
    g_signal_connect(k->view->gtkWidget(), "web-process-terminated",
                     G_CALLBACK(+[](::WebKitWebView*, WebKitWebProcessTerminationReason, gpointer k) {
                         drop(static_cast<const Kept*>(k));
                     }),
                     k.get());
    loadPage(*k->view, k->page);
}

// A prepared page's view, not loading yet.
void newView(const std::shared_ptr<Kept>& k) {
    // No window of its own over the screen meanwhile (nor one to take the keyboard): the page
    // loads without it, and its taker shows it.
    k->view = std::make_shared<WebKitWebView>(k->width, k->height, nullptr, false);
    // Laid out as its taker will have it: a change of scale lays the page out again.
    k->view->setScale(k->scale);
}

// Makes a prepared view, which starts loading its page.
void make(const std::shared_ptr<Kept>& k) {
    newView(k);
    load(k);
}

// Keeps `k`, in place of a view of the same page kept before; the oldest pages go beyond kKept.
void keep(std::shared_ptr<Kept> k) {
    auto& list = kept();
    std::erase_if(list, [&](const auto& each) { return each->page == k->page; });
    list.push_back(std::move(k));
    while (static_cast<int>(list.size()) > KeptWebViews::kKept) list.erase(list.begin());
}

} // namespace

KeptWebViews::Taken KeptWebViews::take(const Page& page, double width, double height) {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto& list = kept();
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& k) { return k->page == page && (k->ready || k->prepared); });
    if (found == list.end()) return {std::make_shared<WebKitWebView>(width, height), State::New};
    std::shared_ptr<Kept> k = std::move(*found);
    list.erase(found);
    if (!k->view) {
        // Prepared while the engine is still starting: made now, the view waits for the engine
        // itself (the tap does not load it), and its first load follows.
        newView(k);
        loadPage(*k->view, k->page);
    } else {
        g_signal_handlers_disconnect_by_data(k->view->gtkWidget(), k.get());
    }
    k->view->setDelegate({});
    k->view->setViewportSize(width, height);
    k->view->showInHostOrOwnWindow();
    std::shared_ptr<WebKitWebView> view = std::move(k->view);
    return {std::move(view), k->ready ? State::Loaded : State::Loading};
}

void KeptWebViews::giveBack(const Page& page, std::shared_ptr<WebKitWebView> view) {
    MENOLIA_ASSERT_MAIN_THREAD();
    // (A page still waiting for the engine has nothing loaded worth keeping.)
    if (!view || !view->gtkWidget() || view->configuration() || ending) return;
    if (std::any_of(kept().begin(), kept().end(), [&](const auto& k) { return k->view == view; })) return;
    for (const std::string& name : view->scriptMessageHandlerNames()) view->removeScriptMessageHandler(name);
    // As a new view has them; the page's scripts and network as its page has them, from the
    // next load.
    view->setContextMenuEnabled(true);
    view->setPointerScrolls(true);
    // The page as a new view would load it: the old document, its scripts' state and its
    // timers go with it. (A reload would ask for the base folder's address, not the text.)
    auto k = std::make_shared<Kept>();
    k->page = page;
    k->view = std::move(view);
    load(k);
    keep(std::move(k));
}

void KeptWebViews::prepare(const Page& page, double width, double height, double scale) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (ending || std::any_of(kept().begin(), kept().end(), [&](const auto& k) { return k->page == page; })) return;
    auto k = std::make_shared<Kept>();
    k->page = page;
    k->prepared = true;
    k->width = width;
    k->height = height;
    k->scale = scale;
    keep(k);
    // Started while the user may already be tapping: the engine starts in steps between the
    // window's input and frames, and the view is made and loads on a turn of its own.
    WebKitWebView::startEngineInSteps([weak = std::weak_ptr<Kept>(k)] {
        auto k = weak.lock();
        if (k && !k->view && !ending) make(k);
    });
}

int KeptWebViews::count() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return static_cast<int>(kept().size());
}

void KeptWebViews::clear() {
    MENOLIA_ASSERT_MAIN_THREAD();
    kept().clear();
}

} // namespace web
