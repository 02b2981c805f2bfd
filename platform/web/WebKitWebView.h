#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/web/WebView.h"

typedef struct _GtkWidget GtkWidget;

namespace web {

// A real page on the WebKitGTK engine: document, layout, scripts, history, pictures.
//
// It needs a display (X11 or Wayland; headless runs start under xvfb-run). The engine's work
// runs on GLib's main context, which the main run loop turns; runUntilIdle() waits for loads,
// evaluations and pictures under way, so callers need no sleeps. Cookies come from the shared
// cookie store before each load and go back to it whenever the page changes them. A file page
// reaches only files inside its base folder: navigations outside it are refused with
// WebViewErrorFileNotAllowed, and other file addresses outside it are blocked. No plug-ins,
// no developer tools.
//
// Until a host window takes its widget, the page is laid out in a transparent window of its
// own at the viewport's size.
class WebKitWebView : public WebView {
public:
    // Whether GTK can open the display (tried once per process).
    static bool displayAvailable();
    // The one line a run without a display fails with.
    static const char* noDisplayMessage();
    // Starts the engine's machinery without a page or a display. The script engine started
    // first would leave the engine's replies undelivered, so a process that runs scripts
    // without a page starts this before them.
    static void startEngine();
    // Starts the engine a piece at a time, each when the loop has nothing sooner to do (its
    // library off the loop), then runs `then` as a task of the loop, on a turn of its own (the
    // window draws and places what it changed after it, as after any). Main thread only.
    static void startEngineInSteps(std::function<void()> then);
    // What the loop's thread would otherwise ask of the dynamic loader while the engine's
    // library loads (which holds the loader for seconds on a busy machine): the locale data and
    // the other libraries loaded on first use, every function of those loaded, and the
    // toolkit's types. The start in steps does it on its thread before the engine's library.
    static void loadAheadOfEngine();
    // Finishes a start in steps at once, for a caller that needs the engine now.
    static void finishEngineStart();
    // The person is using the window (a press, a move, a key): the start in steps holds its
    // next piece until input has paused a moment, so that what answers it (its work, its
    // frames) goes first; never for more than a few seconds, so that a person who keeps on
    // moving still gets the engine. Main thread only.
    static void inputArrived();
    // Loads, evaluations, pictures and cookie transfers under way in any page.
    static bool hasPendingWork();
    // A host window that shows pages itself places them when this is called: as a page's widget
    // is made, before the page would get a window of its own, so that a page the host shows goes
    // straight to it. (Moved from a window of its own into the host's, a page can stop drawing
    // for good on a busy machine.) Main thread only; empty: no host.
    static void setHostPlacesPages(std::function<void()> place);

    // Exits the program with noDisplayMessage() when there is no display. The configuration's
    // cookie store is fixed here; a private one starts empty and is never written to disk.
    // Without `ownWindow` the page loads unseen until returnToOwnWindow() or a host shows it.
    // Made before the engine has started, the page starts it in steps and waits for it: what
    // it is asked meanwhile is done once it is made (it has no widget, picture or history
    // until then); evaluate() and userAgent() finish the start at once.
    explicit WebKitWebView(double width = 375, double height = 667,
                           std::shared_ptr<WebViewConfiguration> configuration = nullptr, bool ownWindow = true);
    ~WebKitWebView() override;

    // The engine's widget, for a host window that shows the page itself; such a host calls
    // detachFromOwnWindow() first and then places the widget at the element's frame.
    GtkWidget* gtkWidget() const;
    void detachFromOwnWindow();
    // Back in a window of its own, where no host has the widget (a page kept away from the
    // screen lays out and loads without one, but draws only in one).
    void returnToOwnWindow();
    // Where its taker shows it: with a host that places pages, the page waits unseen, as it
    // did while kept, until the host puts it on screen (a window of its own on the way made a
    // renderer for one frame's use, tens of milliseconds on the main thread); without one, in
    // a window of its own now.
    void showInHostOrOwnWindow();

    // GET only: a request with another method or a body fails (WebViewErrorLoadFailed).
    void loadRequest(const URLRequest& request) override;
    void loadHTMLString(const std::string& html, const std::filesystem::path& baseFolder) override;
    void stopLoading() override;
    bool isLoading() const override;
    std::string url() const override;
    int httpStatusCode() const override;
    void setConfiguration(std::shared_ptr<WebViewConfiguration> configuration) override;
    // The user agent the pages are requested with.
    std::string userAgent() const;
    // Waits for the page's answer while the engine keeps stepping (as the run loop waits for
    // outside work).
    std::string evaluate(const std::string& script) override;
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) override;
    // The engine's view sends the form from the page that held it, as the page would have.
    void sendFormHere(const NavigationAction& action) override;
    void setBackForwardInput(bool on) override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    std::string title() const override;
    double contentHeight() const override;
    std::pair<double, double> scrollOffset() const override;
    void setScrollOffset(double x, double y) override;
    void setViewportSize(double width, double height) override;
    void sendPointer(PointerPhase phase, double x, double y) override;
    void setPointerScrolls(bool on) override;
    void setContextMenuEnabled(bool on) override;
    void setPageScriptsEnabled(bool on) override;
    void setNetworkEnabled(bool on) override;
    void setScale(double pixelsPerPoint) override;
    // Waits for the engine's picture (as for an answer); the last one while GLib dispatches.
    std::shared_ptr<const gfx::Image> takeSnapshot() override;

    struct Impl;

protected:
    void scriptMessageHandlersChanged() override;

private:
    // The engine's view, made once the engine has started (at once when it had), and what was
    // asked of the page meanwhile done; makeNow() finishes the start first, for a caller that
    // needs an answer now.
    void makeView();
    static std::function<void()>& hostPlacesPages();
    void makeNow();
    // A step back or forward in the history, as goBack() and goForward() take it.
    void beginLoadOf(bool back);

    std::shared_ptr<Impl> impl_;
};

} // namespace web
