#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/View.h"
#include "platform/web/KeptWebViews.h"
#include "platform/web/WebView.h"

namespace ui {

// A web page on screen: the element's frame is the page's viewport, touches on it reach the
// page as a finger's (taps and drags; none when the element takes no touches), and a picture
// of the screen shows the engine's picture of the page.
//
// The engine is made on first use: the real engine by default, or what the factory of the
// tests makes. Everything else about the page (delegate, script-message handlers, scripts)
// goes through engine(); the common calls are here too.
class WebView : public View {
public:
    using EngineFactory = std::function<std::shared_ptr<web::WebView>(Size viewport)>;

    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;

    // Null only while the engine is being made (a host placing pages asks meanwhile).
    std::shared_ptr<web::WebView> engine();
    void setEngine(std::shared_ptr<web::WebView> engine);
    // Whether `engine` is this element's (without making one).
    bool isEngine(const web::WebView& engine) const { return engine_.get() == &engine; }
    // What the engine is made from (set it before the engine is made: the real engine fixes
    // the cookie store then); an engine made already takes it too.
    void setConfiguration(std::shared_ptr<web::WebViewConfiguration> configuration);
    const std::shared_ptr<web::WebViewConfiguration>& configuration() const { return configuration_; }
    // Null: the real engine (which needs a display). Tests install a fake's factory.
    static void setEngineFactory(EngineFactory factory);

    // Pages whose views outlive their elements, on the real engine without a configuration:
    // an element that has not made its engine yet takes a view kept with `html` from
    // `baseFolder` loaded when one is ready, and true is answered (no load to hear of; the
    // page's scripts may run at once). Otherwise the page loads as with loadHTMLString and the
    // delegate hears of the load (set the delegate after this call: it is the kept view's).
    // When the element goes, its view is kept, loaded afresh, for the next element of the page.
    bool loadKeptPage(const std::string& html, const std::filesystem::path& baseFolder);
    // As loadKeptPage, for an element that loads pages of its own over the kept one: it takes a
    // kept view of the page, loaded or still loading, and answers what it found; it loads
    // nothing itself (New: no view of the page was ready, the caller loads what it shows). An
    // offline page loads without its markup's scripts and the network (see KeptWebViews).
    web::KeptWebViews::State takeKeptPage(const std::string& html, const std::filesystem::path& baseFolder,
                                          bool offline = false);
    // Starts a view loading a page for the first element of it, where pages are kept and a
    // display exists.
    static void prepareKeptPage(const std::string& html, const std::filesystem::path& baseFolder, Size viewport,
                                bool offline = false);

    void setDelegate(std::weak_ptr<web::WebViewDelegate> delegate) { engine()->setDelegate(std::move(delegate)); }
    void loadRequest(const web::URLRequest& request) { engine()->loadRequest(request); }
    void loadHTMLString(const std::string& html, const std::filesystem::path& baseFolder) {
        engine()->loadHTMLString(html, baseFolder);
    }
    void stopLoading() { engine()->stopLoading(); }
    void reload() { engine()->reload(); }
    void goBack() { engine()->goBack(); }
    void goForward() { engine()->goForward(); }
    bool canGoBack() { return engine()->canGoBack(); }
    bool canGoForward() { return engine()->canGoForward(); }
    bool isLoading() { return engine()->isLoading(); }
    std::string url() { return engine()->url(); }
    int httpStatusCode() { return engine()->httpStatusCode(); }
    std::string title() { return engine()->title(); }
    double contentHeight() { return engine()->contentHeight(); }
    void evaluateJavaScript(const std::string& script, web::JavaScriptCompletion completion) {
        engine()->evaluateJavaScript(script, std::move(completion));
    }
    void addScriptMessageHandler(const std::string& name, std::weak_ptr<web::ScriptMessageHandler> handler) {
        engine()->addScriptMessageHandler(name, std::move(handler));
    }

    // A page shown as a picture: whether it is scaled to the element's width, whether a drag
    // scrolls it and whether it bounces at its ends. With scrolling off, taps and drags reach the
    // page as its pointer events; with user interaction off, nothing does. Set before the load.
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool on) { scalesPageToFit_ = on; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    // Off, a drag reaches the page as pointer events instead of scrolling it.
    void setScrollEnabled(bool on);
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    // Whether the addresses in an HTML text's plain text are made links.
    bool detectsLinks() const { return detectsLinks_; }
    void setDetectsLinks(bool on) { detectsLinks_ = on; }
    // Whether a finger on the element reaches the page: the element and everything above it
    // take touches.
    bool takesInput() const;

    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;

protected:
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    void boundsSizeChanged(Size oldSize) override;

private:
    void pointer(web::PointerPhase phase, const std::vector<Touch>& touches);
    std::shared_ptr<web::WebView> engine_;
    std::shared_ptr<web::WebViewConfiguration> configuration_;
    // The page whose view is kept when the element goes.
    std::optional<web::KeptWebViews::Page> keptPage_;
    bool makingEngine_ = false;
    bool scalesPageToFit_ = false;
    bool detectsLinks_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
};

} // namespace ui
