#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/web/WebView.h"

namespace web {

// A scripted web view for tests of screens and services: it records what it is asked to load
// and evaluate, answers evaluations from rules, and reports load events when told to.
class FakeWebView : public WebView {
public:
    // What the view was asked, in order.
    std::vector<URLRequest> requests;
    std::vector<std::pair<std::string, std::filesystem::path>> htmlLoads;
    std::vector<std::string> evaluations;
    // How often reload() was asked for.
    unsigned reloads = 0;

    // A load reports policy, start and finish on the main loop by itself unless this is off;
    // then finishLoad() or failLoad() ends it.
    bool finishesLoadsItself = true;

    // The first rule whose prefix begins the script answers it; no rule answers "".
    void answer(const std::string& scriptPrefix, std::string reply);
    // Answers every evaluation instead of the rules when set.
    std::function<std::string(const std::string& script)> evaluator;

    // The status an http(s) page answers with when its load starts (a load of another kind
    // answers 0). A fake that fails a load with WebViewErrorNetwork shows a transport error.
    int pageHTTPStatus = 200;

    void finishLoad();
    void failLoad(foundation::Error error, LoadFailureKind kind = LoadFailureKind::Provisional);
    // The server answering the load with a redirect to `url`: asks the delegate now (a redirect
    // of a navigation of `type`) and answers its decision. Allowed, the view goes on with `url`
    // and reports the redirect on the main loop (and the finish, when it finishes loads itself);
    // refused, the load ends with an interruption.
    NavigationPolicy simulateServerRedirect(const std::string& url, NavigationType type = NavigationType::Other);
    // A navigation the page starts itself (a link, a script setting its address): asks the
    // delegate now and answers its decision.
    NavigationPolicy simulateNavigation(const NavigationAction& action);
    // A page posting to a named handler; it is delivered on the main loop.
    // From `pageURL`, or from the page shown when it is empty.
    void simulateScriptMessage(const std::string& name, nlohmann::json body, const std::string& pageURL = "");

    // What a page would report: its title (the delegate hears of a change on the main loop),
    // its content height, and the fingers it was sent.
    void setTitle(std::string title);
    double pageContentHeight = 0;
    struct Pointer {
        PointerPhase phase;
        double x, y;
    };
    std::vector<Pointer> pointers;
    std::pair<double, double> viewportSize{0, 0};
    bool contextMenuEnabled = true;
    bool pageScriptsEnabled = true;
    bool networkEnabled = true;

    void loadRequest(const URLRequest& request) override;
    void loadHTMLString(const std::string& html, const std::filesystem::path& baseFolder) override;
    void stopLoading() override;
    bool isLoading() const override { return loading_; }
    std::string url() const override { return url_; }
    int httpStatusCode() const override { return status_; }
    std::string evaluate(const std::string& script) override;
    bool canGoBack() const override { return index_ > 0; }
    bool canGoForward() const override { return index_ + 1 < history_.size(); }
    void goBack() override;
    void goForward() override;
    void reload() override;
    std::string title() const override { return title_; }
    double contentHeight() const override { return pageContentHeight; }
    std::pair<double, double> scrollOffset() const override { return scroll_; }
    void setScrollOffset(double x, double y) override { scroll_ = {x, y}; }
    void setViewportSize(double width, double height) override { viewportSize = {width, height}; }
    void sendPointer(PointerPhase phase, double x, double y) override { pointers.push_back({phase, x, y}); }
    void setContextMenuEnabled(bool on) override { contextMenuEnabled = on; }
    void setPageScriptsEnabled(bool on) override { pageScriptsEnabled = on; }
    void setNetworkEnabled(bool on) override { networkEnabled = on; }

private:
    // Loads that became pages, and the one shown.
    std::vector<URLRequest> history_;
    size_t index_ = 0;
    std::string title_;
    std::pair<double, double> scroll_{0, 0};
    void visit(const URLRequest& request, NavigationType type, bool record);

    void begin(const URLRequest& request, NavigationType type = NavigationType::Other, bool record = true);
    void end(unsigned long load, std::optional<foundation::Error> error,
             LoadFailureKind kind = LoadFailureKind::Provisional);

    std::vector<std::pair<std::string, std::string>> rules_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    unsigned long load_ = 0;
    bool loading_ = false;
    std::string url_;
    int status_ = 0;
};

} // namespace web
