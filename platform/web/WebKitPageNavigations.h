#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/web/NavigationQuestions.h"
#include "platform/web/WebView.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitNavigationAction WebKitNavigationAction;

namespace web {

// The engine's questions about the page's navigations, held until the view's delegate answers
// them on the main run loop: whose each is (NavigationQuestions), what the page says of one the
// person started, and the engine's answer with the delegate's policy.
class PageNavigations : public std::enable_shared_from_this<PageNavigations> {
public:
    struct Hooks {
        // Runs work on the main run loop with the view, while the view lives.
        std::function<void(std::function<void(WebView&)>)> post;
        // The view's load ended with the delegate's refusal: nothing of it is to come.
        std::function<void()> loadEnded;
        // A frame's load to `url` was let go.
        std::function<void(const std::string& url)> frameLoadBegan;
        // A question was answered: the page goes on from it.
        std::function<void()> answered;
    };
    explicit PageNavigations(Hooks hooks) : hooks_(std::move(hooks)) {}
    PageNavigations(const PageNavigations&) = delete;
    PageNavigations& operator=(const PageNavigations&) = delete;

    // The engine's view, once made.
    void setView(::WebKitWebView* view) { view_ = view; }
    NavigationQuestions& questions() { return questions_; }
    const NavigationQuestions& questions() const { return questions_; }
    // Questions wait for the delegate's answer.
    bool holding() const { return !held_.empty(); }

    // The engine's navigation action in our words: its request, type and whether a redirect.
    static NavigationAction navigationAction(WebKitNavigationAction* action);
    // The engine asks about `asked` (the action of `decision`): held until answered.
    void ask(WebKitPolicyDecision* decision, NavigationAction asked, bool newWindow, bool userGesture);
    // A page's script opens a window (window.open).
    void createWindow(WebKitNavigationAction* action);
    // The page goes: what is still held is refused.
    void refuseHeld();

private:
    void answer(WebKitPolicyDecision* decision, const NavigationAction& asked, NavigationQuestions::Whose whose, bool unsure = false);
    void askPage(const std::string& url, bool scripted, bool form, std::function<void(const nlohmann::json&)> then);

    Hooks hooks_;
    ::WebKitWebView* view_ = nullptr;
    NavigationQuestions questions_;             // whose each navigation question is
    std::vector<WebKitPolicyDecision*> held_;   // the engine's questions waiting for the delegate
};

} // namespace web
