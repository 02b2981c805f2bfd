/*
 * Holds the page view that a web view is placed in, and passes appearance and reload requests to
 * the navigator with itself as the argument. Without a live navigator those requests do nothing.
 */
#include "platform/web/VisitableViewController.h"

#include "platform/ui/WebView.h"
#include "platform/web/PageNavigator.h"

namespace web {

VisitableViewController::VisitableViewController(std::string url) : url_(std::move(url)) {}

std::shared_ptr<ui::View> VisitableViewController::visitableView() {
    // May be asked for before the controller's view is loaded: the page view then starts with an
    // empty frame, which viewDidLoad replaces with the real bounds.
    if (!pageView_) {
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
    // Set even when no navigator is left to tell.
    appearancePassedOn_ = true;
    if (auto navigator = navigator_.lock()) navigator->visitableDidAppear(*this);
}

} // namespace web
