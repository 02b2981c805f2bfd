/*
 * Puts a web view and a spinner on the screen and loads either an address or an HTML text. The
 * choice is made once, in viewDidLoad, so the strings have to be set before that. The first
 * finished load takes the spinner away, and leaving the screen detaches the delegate.
 */
#include "views/QVBlogViewController.h"

#include "platform/ui/View.h"

void QVBlogViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    root->setBackgroundColor(ui::Color::whiteColor());
    webView_ = std::make_shared<ui::WebView>(root->bounds());
    webView_->setBackgroundColor(ui::Color::whiteColor());
    root->addSubview(webView_);
    progressIndicator_ = std::make_shared<ui::ActivityIndicator>();
    progressIndicator_->setStyle(ui::ActivityIndicatorStyle::Gray);
    // Stopping alone does not hide the spinner, so webViewDidFinishLoad hides it in a step of its
    // own.
    progressIndicator_->setHidesWhenStopped(false);
    progressIndicator_->startAnimating();
    root->addSubview(progressIndicator_);
    setView(root);
}

void QVBlogViewController::viewDidLoad() {
    // The delegate is held weakly: once this screen is gone no load reaches it.
    std::shared_ptr<web::WebViewDelegate> self(weak_from_this().lock(), static_cast<web::WebViewDelegate*>(this));
    // This pointer shares ownership with the screen's existing owners but points at its delegate
    // base.
    webView_->setDelegate(self);
    if (!URLString_.empty()) {
        webView_->loadRequest(web::URLRequest(URLString_));
        return;
    }
    webView_->setScalesPageToFit(false);
    webView_->setDetectsLinks(true);
    webView_->loadHTMLString(htmlContentString_.value_or(std::string()), {});
}

void QVBlogViewController::viewDidLayoutSubviews() {
    // The page starts below the bars rather than under them.
    const ui::Rect bounds = view()->bounds();
    const double top = topLayoutGuideLength(), bottom = bottomLayoutGuideLength();
    webView_->setFrame({0, top, bounds.width, std::max(0.0, bounds.height - top - bottom)});
    const ui::Size size = progressIndicator_->frame().size();
    // Centred between the bars: with a height of 600, bars of 64 and 36 and a spinner 20 high, its
    // top is 64 + 240 = 304.
    progressIndicator_->setFrame(
        {(bounds.width - size.width) / 2, top + (bounds.height - top - bottom - size.height) / 2, size.width, size.height});
}

void QVBlogViewController::viewWillDisappear(bool) { webView_->setDelegate({}); }

void QVBlogViewController::webViewDidFinishLoad(web::WebView&) {
    // Hidden for good: later pages load without it.
    progressIndicator_->stopAnimating();
    progressIndicator_->setHidden(true);
}
