#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"
#include "platform/graphics/Image.h"

namespace web {

// Domain of the load failures that web views report.
inline constexpr const char* WebViewErrorDomain = "WebViewErrorDomain";
enum WebViewErrorCode : long {
    WebViewErrorCannotLoadPage = 1,     // the page address is not a readable local file
    WebViewErrorScriptNotAllowed = 2,   // a script address outside the page's base folder
    WebViewErrorScriptUnreadable = 3,   // a script file that is missing or unreadable
    WebViewErrorJavaScript = 4,         // a script evaluated in the page threw or did not compile
    WebViewErrorFileNotAllowed = 5,     // a file address outside the page's base folder
    WebViewErrorLoadFailed = 6,         // the engine could not load the page for another reason
    WebViewErrorNetwork = 7,            // no answer from the server: no route, refused, name unknown
    WebViewErrorInterruptedByPolicy = 8, // the delegate refused a navigation of a load under way
    WebViewErrorTimedOut = 9,           // the request's time-out passed before the page loaded
};

// When a load failed: before the page was committed (no answer, a refused address), after it
// (the page's content broke off), or because our own policy refused its next step (a redirect
// the delegate cancelled).
enum class LoadFailureKind { Provisional, Committed, InterruptedByPolicy };

struct URLRequest {
    URLRequest() = default;
    explicit URLRequest(std::string address) : url(std::move(address)) {}

    std::string url; // absolute address: "file:///...", "https://..."
    std::string httpMethod = "GET";
    std::map<std::string, std::string> headers;
    std::string body;
    // A form a page sends, as the engine names no body of its navigation: its fields in order,
    // encoded as headers["Content-Type"] says (the form's encoding). Empty for anything else.
    std::vector<std::pair<std::string, std::string>> formFields;
    // The form also sends files, which formFields cannot hold (its fields are then left empty):
    // it cannot be sent elsewhere as the page sent it.
    bool formHasFiles = false;
    // Seconds the load may take before it fails with WebViewErrorTimedOut; 0: no limit.
    double timeoutInterval = 0;
};

enum class NavigationType { LinkActivated, FormSubmitted, BackForward, Reload, FormResubmitted, Other };
enum class NavigationPolicy { Cancel, Allow };

struct NavigationAction {
    URLRequest request;
    NavigationType type = NavigationType::Other;
    // The page's own navigation; false for one of a frame in it, and for a new window's.
    bool mainFrame = true;
    // To a window of its own (a link's or form's target, window.open): the view makes none, so
    // a delegate that allows it shows nothing; it may load the request where it shows pages.
    bool newWindow = false;
    // The server answered the previous request with a redirect to this one.
    bool redirect = false;
    // The page went there by itself (its script, a refresh, a frame), or it is a redirect of a
    // navigation it started so: no person followed a link or form, nor did the app load it.
    bool startedByPage = false;
};

// What a page posted to a named handler; the body arrives as its JSON form.
struct ScriptMessage {
    std::string name;
    nlohmann::json body;
    // The address of the page that posted it. Only a page's top document posts: the engines
    // give its frames no handlers, whatever their origin.
    std::string pageURL;
};

class WebView;

// A page's alert, confirm or prompt.
struct ScriptDialog {
    enum class Kind { Alert, Confirm, Prompt };
    Kind kind = Kind::Alert;
    std::string message;
    std::string defaultText; // a prompt's text to start from
    std::string pageURL;
};
// The person's answer to a page's dialog: OK or not, and a prompt's text.
using ScriptDialogAnswer = std::function<void(bool confirmed, const std::string& text)>;

// Load events arrive on the main run loop, never inside the load call itself.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual NavigationPolicy decidePolicyForNavigation(WebView&, const NavigationAction&) {
        return NavigationPolicy::Allow;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoad(WebView&, const foundation::Error&) {}
    // Every failure with its kind. By default the failures other than our own interruptions go
    // on to webViewDidFailLoad; an interruption is the end of a load the delegate refused.
    virtual void webViewDidFailNavigation(WebView& view, const foundation::Error& error, LoadFailureKind kind) {
        if (kind != LoadFailureKind::InterruptedByPolicy) webViewDidFailLoad(view, error);
    }
    // The server answered the load under way with a redirect to `url`, which the delegate
    // allowed; the view goes on loading it.
    virtual void webViewDidReceiveServerRedirect(WebView&, const std::string& url) {}
    // The page's title changed (title() answers the new one).
    virtual void webViewDidChangeTitle(WebView&) {}
    // The history of the pages shown changed: canGoBack() and canGoForward() may answer anew.
    virtual void webViewDidChangeHistory(WebView&) {}
    // The page's navigation brought what the view shows no page of: a file of a type no page
    // shows, or one the server sends as an attachment (a download). The view drops it and keeps
    // the page shown; `url` is the address it came from, `startedByPage` as for the navigation
    // that brought it.
    virtual void webViewDidReceiveDownload(WebView&, const std::string& url, bool startedByPage) {}
    // A page's dialog, asked as the page asks it. A delegate that shows it answers true and
    // calls the answer once, whenever the person answers: the page waits for it, the program
    // does not. False: the page hears at once that it was dismissed (not confirmed, no text).
    virtual bool webViewRunScriptDialog(WebView&, const ScriptDialog&, ScriptDialogAnswer /*answer*/) { return false; }
};

// A finger on the page, in the page's viewport coordinates (points).
enum class PointerPhase { Down, Move, Up, Cancel };

// The result of an asynchronous evaluation: the script's value as JSON (null for undefined and
// null), or the error when it threw or did not compile.
using JavaScriptCompletion =
    std::function<void(const nlohmann::json& result, const std::optional<foundation::Error>& error)>;

class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    virtual void didReceiveScriptMessage(WebView&, const ScriptMessage&) = 0;
};

// What several web views are made from: the name added to their user agent, the script-message
// handlers they share, and their cookie store. A view takes its configuration before its first
// load; the real engine fixes the cookie store when it makes the view.
class WebViewConfiguration {
public:
    enum class CookieStore {
        Shared,  // the process's one store, shared with the web service
        Private, // a store of the view's own that lives and dies with it
    };

    // Ends the engine's user agent after a space ("MyApp/1.0"); empty: the engine's own.
    std::string applicationNameForUserAgent;
    CookieStore cookieStore = CookieStore::Shared;

    // Every view made from this configuration hears of messages posted to `name`, now and
    // after it was made; a view's own handler of the same name comes first.
    void addScriptMessageHandler(const std::string& name, std::weak_ptr<ScriptMessageHandler> handler);
    void removeScriptMessageHandler(const std::string& name);
    std::vector<std::string> scriptMessageHandlerNames() const;
    std::shared_ptr<ScriptMessageHandler> scriptMessageHandler(const std::string& name) const;

private:
    friend class WebView;
    void changed();
    std::map<std::string, std::weak_ptr<ScriptMessageHandler>> handlers_;
    std::vector<std::weak_ptr<WebView*>> views_;
};

// The web-view interface the screens and services use. Engines: the hidden page over the
// script engine, the fake of the tests, and later the desktop host's view.
class WebView {
public:
    WebView();
    virtual ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

    virtual void loadRequest(const URLRequest& request) = 0;
    // `baseFolder` resolves the page's relative addresses.
    virtual void loadHTMLString(const std::string& html, const std::filesystem::path& baseFolder) = 0;
    // Drops a load that has not finished; it reports nothing more.
    virtual void stopLoading() = 0;
    virtual bool isLoading() const = 0;
    // The address of the page shown (or being loaded); empty before the first load.
    virtual std::string url() const = 0;
    // The HTTP status the server answered the page shown with; 0 before an answer and for
    // pages that came from no server (files, texts). Engines show a page that answered 404
    // like any other: this tells it apart.
    virtual int httpStatusCode() const { return 0; }

    // Set before the first load. Null: the engine's user agent, the shared cookie store and
    // only the view's own handlers.
    virtual void setConfiguration(std::shared_ptr<WebViewConfiguration> configuration);
    const std::shared_ptr<WebViewConfiguration>& configuration() const { return configuration_; }

    // Runs `script` in the page now and answers its value as text: "" on an error or for
    // undefined and null, strings as they are, numbers and booleans as the script language
    // prints them, objects as JSON.
    virtual std::string evaluate(const std::string& script) = 0;
    // Runs `script` in the page; the completion hears its value on the main run loop, never
    // inside the call. Engines without their own form answer from evaluate().
    virtual void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion);

    // Sends here, as a page of this view, a form the page sent to a new window (the action its
    // delegate heard, its fields in formFields): from the document that holds the form, so that
    // it goes as it would in place, with that document's origin, referrer and cookies, and
    // Back returns to the page. Engines that cannot send it so load the request.
    virtual void sendFormHere(const NavigationAction& action) { loadRequest(action.request); }

    // History of the pages this view showed.
    virtual bool canGoBack() const { return false; }
    virtual bool canGoForward() const { return false; }
    virtual void goBack() {}
    virtual void goForward() {}
    virtual void reload() {}

    // The page's title; the delegate hears when it changes.
    virtual std::string title() const { return {}; }
    // The height of the page's content in points, as laid out in the viewport; known when the
    // delegate hears of a finished load, and after the viewport changes once the loop settles.
    virtual double contentHeight() const { return 0; }
    // How far the page is scrolled, in points.
    virtual std::pair<double, double> scrollOffset() const { return {0, 0}; }
    virtual void setScrollOffset(double x, double y) {}
    // The page's viewport, in points (the on-screen element's frame).
    virtual void setViewportSize(double width, double height) {}
    // A finger on the page: a Down and Up at one place is a tap, moves between them drag the page.
    virtual void sendPointer(PointerPhase phase, double x, double y) {}
    // Whether a finger's drag scrolls the page (on by default). Off, the page hears the finger
    // as pointer events (down, moves, up) at their places and pans or ignores them itself.
    virtual void setPointerScrolls(bool on) {}
    // Whether the desktop's back and forward go through the history of the page shown: Alt+Left
    // and Alt+Right, BackSpace outside an editable field, and the mouse's back and forward
    // buttons over the page. Off by default.
    virtual void setBackForwardInput(bool on) {}
    // Whether a long press or a right click opens the engine's menu (link previews, "open in a
    // new window"); on by default.
    virtual void setContextMenuEnabled(bool on) {}
    // Whether the page's own scripts run (script elements, handlers, script addresses); the
    // app's evaluations run either way. On by default; set before the load.
    virtual void setPageScriptsEnabled(bool on) {}
    // Whether the page reaches the network (pictures, styles, frames, links); off, it shows only
    // its own text and what its base folder holds. On by default; set before the load.
    virtual void setNetworkEnabled(bool on) {}
    // The pixels a point the page is drawn at (the screen's scale, 1 until set): the page keeps
    // its layout in points, and its pictures come at this scale.
    virtual void setScale(double pixelsPerPoint) {}
    // The engine's current picture of the page at the viewport's size; null when it has none.
    virtual std::shared_ptr<const gfx::Image> takeSnapshot() { return nullptr; }

    // Pages post to `name` with webkit.messageHandlers.<name>.postMessage(body); the handler
    // hears of it on the main run loop. A name stays registered across loads. The names
    // include those of the configuration.
    void addScriptMessageHandler(const std::string& name, std::weak_ptr<ScriptMessageHandler> handler);
    void removeScriptMessageHandler(const std::string& name);
    std::vector<std::string> scriptMessageHandlerNames() const;

protected:
    // Engines tell the page about added or removed names.
    virtual void scriptMessageHandlersChanged() {}

    // Runs `work` on the main loop, unless the view has gone away by then.
    void onMain(std::function<void(WebView&)> work);
    // Hands a page's message to the handler registered under its name, on the main loop.
    void postScriptMessage(ScriptMessage message);

private:
    friend class WebViewConfiguration;
    // Alive while the view exists; posted work holds a weak reference to it.
    std::shared_ptr<WebView*> self_;
    std::shared_ptr<WebViewConfiguration> configuration_;
    std::weak_ptr<WebViewDelegate> delegate_;
    std::map<std::string, std::weak_ptr<ScriptMessageHandler>> handlers_;
};

// file:// addresses of local paths, and back (percent-encoded, as browsers write them).
std::string fileURLForPath(const std::filesystem::path& path);
std::optional<std::filesystem::path> pathFromFileURL(const std::string& url);

} // namespace web
