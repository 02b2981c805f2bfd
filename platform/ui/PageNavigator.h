#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/web/WebView.h"

namespace ui {
class WebView;
}

namespace web {

class PageNavigator;
class VisitableViewController;

// How a proposed page is to be shown: on top of the pages shown, or in place of them.
enum class VisitAction { Advance, Replace };

// Failures the navigator reports: no answer from the server, or an answer of 400 or more (its
// status under "statusCode" in the user info); anything else is Other.
inline constexpr const char* PageNavigatorErrorDomain = "PageNavigatorErrorDomain";
enum PageNavigatorErrorCode : long {
    PageNavigatorErrorNetworkFailure = 1,
    PageNavigatorErrorHTTPFailure = 2,
    PageNavigatorErrorOther = 3,
};

// What the navigator reports, all on the main loop.
class PageNavigatorDelegate {
public:
    virtual ~PageNavigatorDelegate() = default;
    // The navigator made its web view (before the first visit loads anything).
    virtual void pageNavigatorDidLoadWebView(PageNavigator&) {}
    // A link, form or script in the page asked for a page under the root; the view did not
    // load it.
    virtual void pageNavigatorDidProposeVisit(PageNavigator&, const std::string& url, VisitAction) {}
    // A link or form the user followed (in the page or in a frame of it, or the page's script
    // their click ran), or a page the navigator loaded, led to an address outside the root
    // (another origin, another scheme, or a server redirect out of the root); the view did not
    // load it. A redirect ends its request: the finish comes first. Where the
    // page sends itself (its script, a refresh, a frame) is not reported. A screen visited for
    // a page that redirects out of the root before it showed anything is taken off its
    // navigation controller first (the screen below shows its page as it was).
    virtual void pageNavigatorDidOpenExternalURL(PageNavigator&, const std::string& url) {}
    // The same with the whole request: a form that sends (POST) carries its method, its
    // encoding and its fields. By default the address goes on to the one above.
    virtual void pageNavigatorDidOpenExternalRequest(PageNavigator& navigator, const URLRequest& request) {
        pageNavigatorDidOpenExternalURL(navigator, request.url);
    }
    virtual void pageNavigatorRequestDidStart(PageNavigator&) {}
    virtual void pageNavigatorRequestDidFinish(PageNavigator&) {}
    virtual void pageNavigatorRequestDidFail(PageNavigator&, VisitableViewController&, const foundation::Error&) {}
    // The page has finished and has its title (or waited a second for one).
    virtual void pageNavigatorDidRender(PageNavigator&, VisitableViewController&) {}
};

// Shows the pages under one root address, one page screen each, in its one on-screen web view:
// the view moves into the page view of the screen that appears and loads that screen's page.
// It keeps every navigation the page starts to itself: pages under the root are proposed to
// the delegate, other addresses are reported, and the view loads neither; a form that sends
// (POST and the like) goes to the site in place. A page's frames load in place when they show
// pages under the root; frames of other sites are kept out.
class PageNavigator : public WebViewDelegate, public std::enable_shared_from_this<PageNavigator> {
public:
    static constexpr double kRenderWithoutTitleDelay = 1.0;

    static std::shared_ptr<PageNavigator> make(std::shared_ptr<WebViewConfiguration> configuration, std::string root);

    void setDelegate(std::weak_ptr<PageNavigatorDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<WebViewConfiguration>& configuration() const { return configuration_; }
    const std::string& root() const { return root_; }

    // Made on first use (the delegate hears of it).
    std::shared_ptr<ui::WebView> webView();
    // The screen whose page the view shows or loads.
    std::shared_ptr<VisitableViewController> currentVisitable() const { return current_.lock(); }

    // Shows the screen's page once the screen passes its appearance on (at once when it has).
    void visit(const std::shared_ptr<VisitableViewController>& visitable);
    // Loads the current page again.
    void reload();
    // How a page's request is made (headers, time-out); a plain one by default.
    void setRequestMaker(std::function<URLRequest(const std::string& url)> make) { makeRequest_ = std::move(make); }

    // From the page screens.
    void visitableDidAppear(VisitableViewController& visitable);
    void reloadVisitable(VisitableViewController& visitable);

    // The engine's reports.
    NavigationPolicy decidePolicyForNavigation(WebView&, const NavigationAction& action) override;
    void webViewDidStartLoad(WebView&) override;
    void webViewDidFinishLoad(WebView&) override;
    void webViewDidFailLoad(WebView&, const foundation::Error& error) override;
    void webViewDidChangeTitle(WebView&) override;

protected:
    PageNavigator(std::shared_ptr<WebViewConfiguration> configuration, std::string root);

private:
    void show(const std::shared_ptr<VisitableViewController>& visitable);
    void load(bool reloading);
    void render();
    void fail(foundation::Error error);
    void takeOff(const std::shared_ptr<VisitableViewController>& visitable);

    std::shared_ptr<WebViewConfiguration> configuration_;
    std::string root_;
    std::weak_ptr<PageNavigatorDelegate> delegate_;
    std::function<URLRequest(const std::string&)> makeRequest_;
    std::shared_ptr<ui::WebView> webView_;
    std::weak_ptr<VisitableViewController> current_;
    std::weak_ptr<VisitableViewController> pending_;
    // Our own loads whose first policy question has not come: the next questions are theirs,
    // each in turn (a load made before the engine asked about the one before is asked about
    // after it). Those not asked by the time a load starts never come, once one of them was
    // asked since the newest load was made.
    int expecting_ = 0;
    bool expectedAsked_ = false;
    // The screen whose page the view's document is, and the one before the load under way; a
    // screen taken off leaves the one below as it was, shown again without a load.
    std::weak_ptr<VisitableViewController> loaded_;
    std::weak_ptr<VisitableViewController> loadedBefore_;
    std::weak_ptr<VisitableViewController> asItWas_;
    bool visitUnanswered_ = false; // our own load of the current page has no answer yet
    bool renderPending_ = false;  // finished, waiting for the title
    bool requestOpen_ = false;    // the delegate heard a start and not yet its end
    unsigned long renderTicket_ = 0;
};

} // namespace web
