/*
 * Hosts a page's web view inside a page view that fills the screen, and passes appearance and
 * reload requests to a weakly held navigator. The page view may exist before the screen's view;
 * viewDidLoad then sizes and attaches it.
 */
#include "platform/ui/VisitableViewController.h"

#include <algorithm>

#include "platform/ui/PageNavigator.h"
#include "platform/ui/WebView.h"

namespace web {

VisitableViewController::VisitableViewController(std::string url) : url_(std::move(url)) {}

std::shared_ptr<ui::View> VisitableViewController::visitableView() {
    if (!pageView_) {
        // Calling view() on an unloaded screen would load it, so the frame starts empty until
        // viewDidLoad sets it.
        pageView_ = std::make_shared<ui::View>(isViewLoaded() ? view()->bounds() : ui::Rect{});
        pageView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    }
    return pageView_;
}

std::shared_ptr<ui::WebView> VisitableViewController::visitableWebView() const {
    if (!pageView_) return nullptr;
    for (auto& sub : pageView_->subviews())
        if (auto web = std::dynamic_pointer_cast<ui::WebView>(sub)) return web;
    return nullptr;
}

void VisitableViewController::reloadVisitable() {
    if (auto navigator = navigator_.lock()) navigator->reloadVisitable(*this);
}

void VisitableViewController::viewDidLoad() {
    auto page = visitableView();
    page->setFrame(view()->bounds());
    view()->addSubview(page);
}

void VisitableViewController::viewWillAppear(bool) {}

void VisitableViewController::viewDidAppear(bool) {
    // Set first, so the navigator, a friend, already sees it during the call.
    appearancePassedOn_ = true;
    if (auto navigator = navigator_.lock()) navigator->visitableDidAppear(*this);
}

} // namespace web

namespace web {

void VisitableViewController::viewDidLayoutSubviews() { placeWebView(); }

void VisitableViewController::placeWebView() {
    auto web = visitableWebView();
    if (!web || !isViewLoaded()) return;
    ui::Rect area = pageView_->bounds();
    ui::Rect page = pageView_->convert(area, view().get());
    // Only bar overlap is trimmed: a 667-high page at y 0 with guides 64 and 49 gives the web view
    // y 64, height 554.
    double top = std::max(0.0, topLayoutGuideLength() - page.y);
    double bottom = std::max(0.0, page.maxY() - (view()->bounds().maxY() - bottomLayoutGuideLength()));
    web->setFrame({area.x, area.y + top, area.width, std::max(0.0, area.height - top - bottom)});
}

} // namespace web
