#include "platform/ui/InAppBrowser.h"

#include "platform/ui/BarItems.h"

namespace ui {

namespace {

// The page under the bar; the configuration is its own, so nothing of the opener's pages
// (cookies, script handlers) reaches the other site.
class InAppBrowserPage : public ViewController {
public:
    InAppBrowserPage(std::string url, InAppBrowserViewController* owner) : url_(std::move(url)), owner_(owner) {}

    void loadView() override {
        auto root = std::make_shared<View>(Rect{0, 0, 375, 667});
        root->setBackgroundColor(gfx::Color::whiteColor());
        webView_ = std::make_shared<WebView>(Rect{0, 0, 375, 667});
        auto configuration = std::make_shared<web::WebViewConfiguration>();
        configuration->cookieStore = web::WebViewConfiguration::CookieStore::Private;
        webView_->setConfiguration(configuration);
        webView_->setAutoresizingMask(Autoresizing::FlexibleSize);
        root->addSubview(webView_);
        setView(root);
    }
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        navigationItem().setRightBarButtonItem(BarButtonItem::make("Done", BarButtonItemStyle::Done, this, &InAppBrowserPage::done));
        webView_->loadRequest(web::URLRequest(url_));
    }
    void viewDidLayoutSubviews() override { webView_->setFrame(view()->bounds()); }
    void done() { owner_->done(); }

    std::string url_;
    InAppBrowserViewController* owner_;
    std::shared_ptr<WebView> webView_;
};

} // namespace

InAppBrowserViewController::InAppBrowserViewController(std::string url)
    : NavigationController(std::make_shared<InAppBrowserPage>(url, this)), url_(std::move(url)) {}

std::shared_ptr<WebView> InAppBrowserViewController::webView() const {
    auto* page = static_cast<InAppBrowserPage*>(viewControllers().front().get());
    page->view();
    return page->webView_;
}

void InAppBrowserViewController::done() {
    if (auto* presenter = presentingViewController()) presenter->dismissViewController(true);
}

} // namespace ui
