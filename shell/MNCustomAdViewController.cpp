/*
 * Builds a small browser in code and keeps its buttons in step with the web view. loadView makes
 * the views, viewDidLoad fills the two bars and starts the first request, and
 * viewDidLayoutSubviews fits the content to the safe area. From then on the web view's load
 * callbacks drive the screen: they refresh the buttons and end the spinner that advertise starts.
 * done cuts that link before the screen goes away.
 */
#include "shell/MNCustomAdViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/View.h"

using foundation::Localized;

void MNCustomAdViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    root->setBackgroundColor(ui::Color::whiteColor());
    contentSubview_ = std::make_shared<ui::View>(root->bounds());
    const ui::Rect content = contentSubview_->bounds();
    // The web view and the toolbar split the content height between them: the toolbar takes its
    // fixed height at the bottom and the web view the rest. Their masks keep that split when the
    // content is resized.
    webView_ = std::make_shared<ui::WebView>(ui::Rect{0, 0, content.width, content.height - ui::Toolbar::kHeight});
    webView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    contentSubview_->addSubview(webView_);
    toolbar_ = std::make_shared<ui::Toolbar>(
        ui::Rect{0, content.height - ui::Toolbar::kHeight, content.width, ui::Toolbar::kHeight});
    toolbar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    contentSubview_->addSubview(toolbar_);
    spinner_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
    spinner_->setHidesWhenStopped(true);
    contentSubview_->addSubview(spinner_);
    root->addSubview(contentSubview_);
    setView(root);
}

void MNCustomAdViewController::viewDidLoad() {
    // The logo settings are read here once, so changing them after the view has loaded has no
    // effect.
    if (!hideTitleLogo_) navigationItem().setTitleView(std::make_shared<ui::ImageView>(titleImage_));
    // Shares the screen's own reference count while pointing at its delegate base, so no second,
    // independent owner arises. The screen must already be owned by a shared_ptr: otherwise lock()
    // gives null and this pointer keeps nothing alive.
    std::shared_ptr<web::WebViewDelegate> self(weak_from_this().lock(), static_cast<web::WebViewDelegate*>(this));
    webView_->setDelegate(self);
    toolbar_->setTintColor(tintColor());
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Plain, this, &MNCustomAdViewController::done));

    auto back = std::make_shared<ui::BarButtonItem>(ui::Image::named("left_arrow"), ui::BarButtonItemStyle::Plain);
    back->setTarget(this, &MNCustomAdViewController::goBack);
    auto forward = std::make_shared<ui::BarButtonItem>(ui::Image::named("right_arrow"), ui::BarButtonItemStyle::Plain);
    forward->setTarget(this, &MNCustomAdViewController::goForward);
    auto action = ui::BarButtonItem::make(ui::BarButtonSystemItem::Action, this, &MNCustomAdViewController::share);

    advertiseLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 70, 40}, Localized("Advertise\nHere"));
    advertiseLabel_->setFont(ui::Font::systemFont(11));
    advertiseLabel_->setNumberOfLines(2);
    advertiseLabel_->setTextAlignment(ui::TextAlignment::Center);
    advertiseLabel_->setBackgroundColor(ui::Color::clear());
    advertiseLabel_->setTextColor(tintColor());
    advertiseLabel_->setUserInteractionEnabled(true);
    // The screen owns the label, which holds the recognizer and its closure; a strong pointer in
    // the closure would close that circle and keep the screen alive for good.
    ui::Weak<MNCustomAdViewController> weak(this);
    advertiseLabel_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto screen = weak.get()) screen->advertise();
    }));
    auto advertiseItem = std::make_shared<ui::BarButtonItem>(advertiseLabel_);

    // Makes a new spacer at each call, since the toolbar needs three separate ones.
    auto space = [] { return std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace); };
    prevItem_ = back.get();
    nextItem_ = forward.get();
    actionItem_ = action.get();
    toolbar_->setItems({back, space(), forward, space(), action, space(), advertiseItem});

    // Gives the buttons their starting state before any load callback arrives.
    updateToolbarButtons();
    webView_->loadRequest(web::URLRequest(urlString_));
}

void MNCustomAdViewController::viewDidLayoutSubviews() {
    // The content fills the screen below the top bar.
    const ui::Rect bounds = view()->bounds();
    const ui::EdgeInsets safe = view()->safeAreaInsets();
    // With a height of 647 and insets of 40 at the top and 30 at the bottom, the content starts at
    // 40 and is 577 high. The lower bound of 0 prevents a negative height when the insets exceed
    // the bounds.
    contentSubview_->setFrame({0, safe.top, bounds.width, std::max(0.0, bounds.height - safe.top - safe.bottom)});
    // Read after the content view has its new size, which the web view's mask follows. The spinner
    // lies in the same parent, so these coordinates serve it unchanged.
    const ui::Rect page = webView_->frame();
    const ui::Size size = spinner_->frame().size();
    spinner_->setFrame({page.midX() - size.width / 2, page.midY() - size.height / 2, size.width, size.height});
}

void MNCustomAdViewController::done() {
    // Detached first, so that a load still running does not call back into a screen being
    // dismissed.
    webView_->setDelegate({});
    // Inside a navigation controller it is the controller that gets dismissed, along with this
    // screen.
    if (auto nav = navigationController()) nav->dismissViewController(true);
    else dismissViewController(true);
}

void MNCustomAdViewController::goBack() { webView_->goBack(); }
void MNCustomAdViewController::goForward() { webView_->goForward(); }

void MNCustomAdViewController::share() {
    const std::string url = webView_->url();
    if (url.empty()) return;
    presentViewController(std::make_shared<ui::ShareSheet>(std::vector<std::string>{url}), true);
}

void MNCustomAdViewController::advertise() {
    // Only this request starts the spinner; the first page and links followed in it load without
    // one.
    spinner_->startAnimating();
    webView_->loadRequest(web::URLRequest(advertiseUrlString_));
}

void MNCustomAdViewController::updateToolbarButtons() {
    // The pointers are empty until viewDidLoad has made the items, and the checks let an early
    // call pass without touching the web view.
    if (auto item = prevItem_.get()) item->setEnabled(webView_->canGoBack());
    if (auto item = nextItem_.get()) item->setEnabled(webView_->canGoForward());
    if (auto item = actionItem_.get()) item->setEnabled(!webView_->url().empty());
}

void MNCustomAdViewController::webViewDidStartLoad(web::WebView&) { updateToolbarButtons(); }

void MNCustomAdViewController::webViewDidFinishLoad(web::WebView&) {
    spinner_->stopAnimating();
    updateToolbarButtons();
}

void MNCustomAdViewController::webViewDidFailLoad(web::WebView&, const foundation::Error&) {
    // A failed load must end the spinner too, or it would go on turning over the page.
    spinner_->stopAnimating();
    updateToolbarButtons();
}
