#include "platform/ui/PageNavigator.h"

#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/VisitableViewController.h"
#include "platform/ui/WebView.h"
#include "platform/web/RootAddress.h"

namespace web {

std::shared_ptr<PageNavigator> PageNavigator::make(std::shared_ptr<WebViewConfiguration> configuration, std::string root) {
    return std::shared_ptr<PageNavigator>(new PageNavigator(std::move(configuration), std::move(root)));
}

PageNavigator::PageNavigator(std::shared_ptr<WebViewConfiguration> configuration, std::string root)
    : configuration_(configuration ? std::move(configuration) : std::make_shared<WebViewConfiguration>()),
      root_(std::move(root)) {}

std::shared_ptr<ui::WebView> PageNavigator::webView() {
    if (!webView_) {
        webView_ = std::make_shared<ui::WebView>();
        webView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
        webView_->setConfiguration(configuration_);
        webView_->setDelegate(weak_from_this());
        if (auto d = delegate_.lock()) d->pageNavigatorDidLoadWebView(*this);
    }
    return webView_;
}

void PageNavigator::visit(const std::shared_ptr<VisitableViewController>& visitable) {
    if (!visitable) return;
    webView();
    visitable->navigator_ = weak_from_this();
    pending_ = visitable;
    // Placed without animation, the screen may have appeared already.
    if (visitable->appearancePassedOn_ && visitable->isVisible()) show(visitable);
}

void PageNavigator::visitableDidAppear(VisitableViewController& visitable) {
    auto screen = std::static_pointer_cast<VisitableViewController>(visitable.shared_from_this());
    // The visited screen, or one that comes back after the screens above it went.
    if (pending_.lock() == screen || current_.lock() != screen) show(screen);
}

void PageNavigator::show(const std::shared_ptr<VisitableViewController>& visitable) {
    if (pending_.lock() == visitable) pending_.reset();
    current_ = visitable;
    auto view = webView();
    auto page = visitable->visitableView();
    view->setFrame(page->bounds());
    page->addSubview(view);
    visitable->placeWebView();
    // Back from a screen taken off before it showed anything: the page is still there.
    if (asItWas_.lock() == visitable) {
        asItWas_.reset();
        return;
    }
    load(false);
}

void PageNavigator::reload() {
    if (current_.lock()) load(true);
}

void PageNavigator::reloadVisitable(VisitableViewController& visitable) {
    // A screen that does not show the page loads it when it comes back anyway.
    if (current_.lock().get() == &visitable) reload();
}

void PageNavigator::load(bool reloading) {
    auto visitable = current_.lock();
    if (!visitable) return;
    ++renderTicket_;
    renderPending_ = false;
    ++expecting_;
    expectedAsked_ = false;
    asItWas_.reset();
    if (loaded_.lock() != visitable) loadedBefore_ = loaded_;
    loaded_ = visitable;
    visitUnanswered_ = true;
    auto view = webView();
    if (reloading && view->url() == visitable->visitableURL())
        view->reload();
    else
        view->loadRequest(makeRequest_ ? makeRequest_(visitable->visitableURL()) : URLRequest(visitable->visitableURL()));
}

NavigationPolicy PageNavigator::decidePolicyForNavigation(WebView&, const NavigationAction& action) {
    const std::string& url = action.request.url;
    bool under = isUnderRoot(url, root_);
    // A frame of a page loads in place when it shows the site (or an empty document of the page's
    // own); other sites are kept out of frames. What the person followed there (a link, a form,
    // a script their click ran, a new window) to another site or an app's address goes as from
    // the page; what a frame does by itself goes nowhere, without a word.
    if (!action.mainFrame) {
        if (under || url.rfind("about:", 0) == 0) return NavigationPolicy::Allow;
        if (!action.startedByPage && !action.redirect)
            if (auto d = delegate_.lock()) d->pageNavigatorDidOpenExternalRequest(*this, action.request);
        return NavigationPolicy::Cancel;
    }
    if (action.redirect) {
        if (under) return NavigationPolicy::Allow;
    } else if (expecting_ > 0) {
        --expecting_;
        expectedAsked_ = true;
        return NavigationPolicy::Allow;
    }
    auto d = delegate_.lock();
    if (!action.redirect && under) {
        // A form that sends (any method but GET) goes to the site as the page sent it, with its
        // fields, and its answer shows in this page screen: a visit would ask for it afresh
        // with GET and nothing in it.
        if (action.request.httpMethod != "GET") {
            visitUnanswered_ = false;
            return NavigationPolicy::Allow;
        }
        // A place in the page shown ("#", "#top") stays in it.
        const auto bare = [](const std::string& address) { return address.substr(0, address.find('#')); };
        if (url.find('#') != std::string::npos && webView_ && bare(url) == bare(webView_->url())) return NavigationPolicy::Allow;
        if (d) d->pageNavigatorDidProposeVisit(*this, url, VisitAction::Advance);
        return NavigationPolicy::Cancel;
    }
    // A redirect not followed ends the request: the server has answered, and the engine says
    // nothing more of it. The delegate hears its finish (what ends a network activity
    // indicator), and no render: the page shown stays.
    if (action.redirect && requestOpen_) {
        requestOpen_ = false;
        if (d) d->pageNavigatorRequestDidFinish(*this);
    }
    // A screen visited for a page that turned out to be elsewhere has nothing to show.
    if (action.redirect && visitUnanswered_) {
        visitUnanswered_ = false;
        if (auto visitable = current_.lock(); visitable && !visitable->rendered_) takeOff(visitable);
    }
    // Only what a person followed (or the app loaded) leaves the site; where the page sends
    // itself is not opened anywhere.
    if (!action.startedByPage && d) d->pageNavigatorDidOpenExternalRequest(*this, action.request);
    return NavigationPolicy::Cancel;
}

void PageNavigator::takeOff(const std::shared_ptr<VisitableViewController>& visitable) {
    auto* nav = visitable->navigationController();
    if (!nav) return;
    auto stack = nav->viewControllers();
    if (stack.size() < 2 || stack.front() == visitable) return;
    // The view still shows the page it showed before this screen's load.
    loaded_ = loadedBefore_;
    asItWas_ = loadedBefore_;
    if (nav->topViewController() == visitable.get()) {
        nav->popViewController(false);
    } else {
        std::erase(stack, visitable);
        nav->setViewControllers(std::move(stack), false);
    }
}

void PageNavigator::webViewDidStartLoad(WebView&) {
    if (expectedAsked_) expecting_ = 0;
    requestOpen_ = true;
    if (auto d = delegate_.lock()) d->pageNavigatorRequestDidStart(*this);
}

void PageNavigator::webViewDidFinishLoad(WebView& view) {
    // Engines show an error page like any other; its status tells it apart.
    if (int status = view.httpStatusCode(); status >= 400) {
        auto error = foundation::Error::withDescription(PageNavigatorErrorDomain, PageNavigatorErrorHTTPFailure,
                                                        "The server answered " + std::to_string(status) + ".");
        error.userInfo.set("statusCode", status);
        fail(std::move(error));
        return;
    }
    requestOpen_ = false;
    visitUnanswered_ = false;
    if (auto d = delegate_.lock()) d->pageNavigatorRequestDidFinish(*this);
    renderPending_ = true;
    if (!view.title().empty()) {
        render();
        return;
    }
    unsigned long ticket = renderTicket_;
    std::weak_ptr<PageNavigator> alive = weak_from_this();
    foundation::dispatchAfter(kRenderWithoutTitleDelay, [alive, ticket] {
        auto navigator = alive.lock();
        if (navigator && navigator->renderTicket_ == ticket && navigator->renderPending_) navigator->render();
    });
}

void PageNavigator::webViewDidChangeTitle(WebView& view) {
    if (renderPending_ && !view.title().empty()) render();
}

void PageNavigator::render() {
    renderPending_ = false;
    auto visitable = current_.lock();
    if (!visitable) return;
    visitable->rendered_ = true;
    visitable->visitableDidRender();
    if (auto d = delegate_.lock()) d->pageNavigatorDidRender(*this, *visitable);
}

void PageNavigator::webViewDidFailLoad(WebView&, const foundation::Error& error) {
    // A server that did not answer in time is a network failure too.
    bool transport = error.domain == WebViewErrorDomain && (error.code == WebViewErrorNetwork || error.code == WebViewErrorTimedOut);
    auto failure = foundation::Error::withDescription(PageNavigatorErrorDomain,
                                                      transport ? PageNavigatorErrorNetworkFailure : PageNavigatorErrorOther,
                                                      error.localizedDescription());
    fail(std::move(failure));
}

void PageNavigator::fail(foundation::Error error) {
    const bool open = std::exchange(requestOpen_, false);
    visitUnanswered_ = false;
    ++renderTicket_;
    renderPending_ = false;
    auto visitable = current_.lock();
    auto d = delegate_.lock();
    if (visitable && d) d->pageNavigatorRequestDidFail(*this, *visitable, error);
    // A failed request has ended as well: its delegate hears the finish after the failure, so
    // what the start began (a network activity indicator, a loading cover) does not stay.
    if (open && d) d->pageNavigatorRequestDidFinish(*this);
}

} // namespace web
