#include "platform/ui/InAppBrowser.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/foundation/Strings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/TextField.h"
#include "platform/web/RootAddress.h"

namespace ui {

namespace {

// A site's question takes Return as OK, as a browser's does: the page asked for the answer it
// would act on, and nothing of the program's is at stake. Escape still cancels.
class SiteAlert : public AlertView {
public:
    using AlertView::AlertView;
    int defaultButtonIndex() const override {
        const int ok = firstOtherButtonIndex();
        return ok >= 0 ? ok : AlertView::defaultButtonIndex();
    }
};

// A site's alert, confirm or prompt as the program's alert, under the name of the site; the
// page hears the person's answer.
class SiteDialog : public AlertViewDelegate {
public:
    SiteDialog(const web::ScriptDialog& asked, web::ScriptDialogAnswer answer) : answer_(std::move(answer)) {
        const bool alone = asked.kind == web::ScriptDialog::Kind::Alert;
        alert_ = std::make_shared<SiteAlert>(web::siteHost(asked.pageURL), asked.message, this,
                                             alone ? "OK" : "Cancel", alone ? std::vector<std::string>{} : std::vector<std::string>{"OK"});
        if (asked.kind == web::ScriptDialog::Kind::Prompt) {
            alert_->setAlertViewStyle(AlertViewStyle::PlainTextInput);
            if (auto* field = alert_->textField(0)) field->setText(asked.defaultText);
        }
    }
    void show() { alert_->show(); }
    void clickedButtonAtIndex(AlertView& alert, int buttonIndex) override {
        if (!answer_) return;
        const bool confirmed = buttonIndex != alert.cancelButtonIndex() || alert.numberOfButtons() == 1;
        auto* field = alert.textField(0);
        std::exchange(answer_, nullptr)(confirmed, field ? field->text() : std::string());
    }

private:
    web::ScriptDialogAnswer answer_;
    std::shared_ptr<AlertView> alert_;
};

// Whether the engine shows what an address names (or refuses it itself, as a file's); the rest
// (mail, telephone, other programs' addresses) is the desktop's.
bool engineShows(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return true;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* shown : {"http", "https", "about", "data", "blob", "file", "javascript"})
        if (scheme == shown) return true;
    return false;
}

// The page under the bar; the configuration is its own, so nothing of the opener's pages
// (cookies, script handlers) reaches the other site. The bar names the site shown, and Back and
// Forward go through what the person opened in it.
class InAppBrowserPage : public ViewController, public web::WebViewDelegate {
public:
    InAppBrowserPage(web::URLRequest request, InAppBrowserViewController* owner)
        : url_(request.url), request_(std::move(request)), owner_(owner) {}

    void loadView() override {
        auto root = std::make_shared<View>(Rect{0, 0, 375, 667});
        root->setBackgroundColor(gfx::Color::whiteColor());
        webView_ = std::make_shared<WebView>(Rect{0, 0, 375, 667});
        auto configuration = std::make_shared<web::WebViewConfiguration>();
        configuration->cookieStore = web::WebViewConfiguration::CookieStore::Private;
        webView_->setConfiguration(configuration);
        root->addSubview(webView_);
        setView(root);
    }
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        navigationItem().setRightBarButtonItem(BarButtonItem::make("Done", BarButtonItemStyle::Done, this, &InAppBrowserPage::done));
        back_ = BarButtonItem::make("Back", BarButtonItemStyle::Plain, this, &InAppBrowserPage::goBack);
        forward_ = BarButtonItem::make("Forward", BarButtonItemStyle::Plain, this, &InAppBrowserPage::goForward);
        navigationItem().setLeftBarButtonItems({back_, forward_});
        // Held weakly by the view: once the screen is gone no load reaches it.
        webView_->setDelegate(std::shared_ptr<web::WebViewDelegate>(weak_from_this().lock(), static_cast<web::WebViewDelegate*>(this)));
        webView_->engine()->setBackForwardInput(true);
        followHistory();
        open(request_);
    }
    void goBack() { webView_->goBack(); }
    void goForward() { webView_->goForward(); }
    // Back and Forward are enabled where there is somewhere to go.
    void followHistory() {
        back_->setEnabled(webView_->canGoBack());
        forward_->setEnabled(webView_->canGoForward());
    }
    // Shows the request's page here. A form that sends, even one with no fields, goes with its
    // method.
    void open(const web::URLRequest& request) {
        showSite(request.url);
        sending_ = false;
        if (request.httpMethod == "GET" && request.formFields.empty()) {
            webView_->loadRequest(web::URLRequest(request.url));
            return;
        }
        // The engine sends no body of ours: the form is sent by a page of its own, once shown.
        sending_ = true;
        webView_->loadHTMLString(formPage(request), {});
    }
    // A carriage return stays one: the page's parser would fold it into the line feed after it.
    static std::string escaped(const std::string& text) {
        std::string out;
        for (char c : foundation::HTMLEscaped(text)) {
            if (c == '\r') out += "&#13;";
            else out += c;
        }
        return out;
    }
    static std::string formPage(const web::URLRequest& request) {
        std::string type = "application/x-www-form-urlencoded";
        if (auto found = request.headers.find("Content-Type"); found != request.headers.end())
            for (const char* known : {"multipart/form-data", "text/plain"})
                if (found->second.rfind(known, 0) == 0) type = known;
        std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><form method=\"" +
                           escaped(request.httpMethod) + "\" action=\"" + escaped(request.url) + "\" enctype=\"" + type +
                           "\" accept-charset=\"utf-8\">";
        for (const auto& [name, value] : request.formFields)
            page += "<input type=\"hidden\" name=\"" + escaped(name) + "\" value=\"" + escaped(value) + "\">";
        return page + "</form></body></html>";
    }
    // The page starts below the bar and ends above any toolbar.
    void viewDidLayoutSubviews() override {
        const Rect bounds = view()->bounds();
        const double top = topLayoutGuideLength(), bottom = bottomLayoutGuideLength();
        webView_->setFrame({0, top, bounds.width, std::max(0.0, bounds.height - top - bottom)});
    }
    void done() { owner_->done(); }

    void webViewDidStartLoad(web::WebView& view) override {
        showSite(view.url());
        followHistory();
    }
    void webViewDidReceiveServerRedirect(web::WebView&, const std::string& url) override { showSite(url); }
    void webViewDidFinishLoad(web::WebView& view) override {
        followHistory();
        if (sending_) {
            sending_ = false;
            view.evaluateJavaScript("document.forms[0].submit()", {});
            return;
        }
        showSite(view.url());
    }
    void webViewDidFailNavigation(web::WebView&, const foundation::Error&, web::LoadFailureKind) override { followHistory(); }
    void webViewDidChangeHistory(web::WebView&) override { followHistory(); }
    // A download the person started goes to the desktop, which fetches it as its browser does
    // (where it saves, what it asks); one the page starts by itself is dropped.
    void webViewDidReceiveDownload(web::WebView&, const std::string& url, bool startedByPage) override {
        if (!startedByPage) handToDesktop(url);
    }
    // The browser has one page, as a phone's has: a window the person opens shows here, after
    // the page that opened it (a form is sent from that page, as it would have been to the new
    // window). One the page opens by itself is refused, as a browser refuses pop-ups, and so is
    // an address that is no web page (a script's or data's, which only the window not made
    // would have run), and a form whose files cannot be carried over. What the engine shows no
    // page of (a mail address) goes to the desktop when the person opened it.
    web::NavigationPolicy decidePolicyForNavigation(web::WebView& view, const web::NavigationAction& action) override {
        if (!engineShows(action.request.url)) {
            if ((action.mainFrame || action.newWindow) && !action.startedByPage) handToDesktop(action.request.url);
            return web::NavigationPolicy::Cancel;
        }
        if (!action.newWindow) return web::NavigationPolicy::Allow;
        if (action.startedByPage || action.request.formHasFiles || web::siteHost(action.request.url).empty())
            return web::NavigationPolicy::Cancel;
        showSite(action.request.url);
        sending_ = false;
        if (action.request.httpMethod == "GET" && action.request.formFields.empty()) webView_->loadRequest(web::URLRequest(action.request.url));
        else view.sendFormHere(action);
        return web::NavigationPolicy::Cancel;
    }
    // The desktop opens the address with the program the person chose for it; where none would,
    // the person hears so.
    void handToDesktop(const std::string& url) {
        if (Application::shared().openURL(url)) return;
        cannotOpen_ = std::make_shared<AlertView>("Cannot Open", "No program on this computer opens " + url + ".", nullptr, "OK",
                                                  std::vector<std::string>{});
        cannotOpen_->show();
    }
    // As a browser does, the site's dialogs are shown, and answered by the person.
    bool webViewRunScriptDialog(web::WebView&, const web::ScriptDialog& asked, web::ScriptDialogAnswer answer) override {
        dialog_ = std::make_shared<SiteDialog>(asked, std::move(answer));
        dialog_->show();
        return true;
    }

    // The title names the host of the page shown; an address of no site leaves it as it was.
    void showSite(const std::string& url) {
        const std::string host = web::siteHost(url);
        if (!host.empty()) setTitle(host);
    }

    std::string url_;
    web::URLRequest request_;
    bool sending_ = false; // the page that sends the form is loading
    InAppBrowserViewController* owner_;
    std::shared_ptr<WebView> webView_;
    std::shared_ptr<SiteDialog> dialog_; // the site's dialog shown last
    std::shared_ptr<AlertView> cannotOpen_; // what nothing on the desktop opens, said last
    BarButtonItemRef back_, forward_;
};

} // namespace

InAppBrowserViewController::InAppBrowserViewController(std::string url) : InAppBrowserViewController(web::URLRequest(std::move(url))) {}

InAppBrowserViewController::InAppBrowserViewController(web::URLRequest request)
    : NavigationController(std::make_shared<InAppBrowserPage>(request, this)), url_(request.url) {}

std::shared_ptr<WebView> InAppBrowserViewController::webView() const {
    auto* page = static_cast<InAppBrowserPage*>(viewControllers().front().get());
    page->view();
    return page->webView_;
}

void InAppBrowserViewController::done() {
    if (auto* presenter = presentingViewController()) presenter->dismissViewController(true);
}

} // namespace ui
