#include "platform/web/WebKitPageNavigations.h"

#include <webkit/webkit.h>

#include <algorithm>

#include "platform/foundation/JsonText.h"
#include "platform/web/PageScripts.h"
#include "platform/web/WebKitEngine.h"

namespace web {

namespace {

NavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
    default: return NavigationType::Other;
    }
}

} // namespace

NavigationAction PageNavigations::navigationAction(WebKitNavigationAction* action) {
    NavigationAction asked;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    asked.request.url = uri ? uri : "";
    if (const char* method = webkit_uri_request_get_http_method(request)) asked.request.httpMethod = method;
    asked.type = navigationType(webkit_navigation_action_get_navigation_type(action));
    asked.redirect = webkit_navigation_action_is_redirect(action);
    return asked;
}

void PageNavigations::ask(WebKitPolicyDecision* decision, NavigationAction asked, bool newWindow, bool userGesture) {
    g_object_ref(decision);
    held_.push_back(decision);
    const auto whose = questions_.classify(asked, newWindow, userGesture);
    const bool sends = asked.type == NavigationType::FormSubmitted && asked.request.httpMethod != "GET";
    std::weak_ptr<PageNavigations> alive = weak_from_this();
    if (whose == NavigationQuestions::Whose::NewWindow && sends && !asked.startedByPage) {
        // A form the person sends to a new window: its fields, for a delegate that sends it
        // where it shows pages.
        askPage(asked.request.url, false, true, [alive, decision, asked](const nlohmann::json& found) mutable {
            auto self = alive.lock();
            if (!self) return;
            NavigationQuestions::formAnswered(asked, found);
            self->answer(decision, asked, NavigationQuestions::Whose::NewWindow);
        });
        return;
    }
    if (whose != NavigationQuestions::Whose::Person) {
        answer(decision, asked, whose);
        return;
    }
    askPage(asked.request.url, asked.type == NavigationType::Other, sends, [alive, decision, asked](const nlohmann::json& found) mutable {
        auto self = alive.lock();
        if (!self) return;
        const bool unsure = NavigationQuestions::personAnswered(asked, found);
        self->answer(decision, asked, NavigationQuestions::Whose::Person, unsure);
    });
}

// The engine asks for a view to load it in, having asked nothing of its navigation. None is made,
// as for a link to a new window; the delegate hears of it as of such a link, and may load it where
// it shows pages. (Links and forms to a new window were asked about as such before: their window
// is not asked about again.)
void PageNavigations::createWindow(WebKitNavigationAction* action) {
    ++engineSteps;
    NavigationAction asked = navigationAction(action);
    if (asked.type != NavigationType::Other) return;
    const auto whose = questions_.classify(asked, true, webkit_navigation_action_is_user_gesture(action));
    std::weak_ptr<PageNavigations> alive = weak_from_this();
    hooks_.post([alive, asked, whose](WebView& view) {
        auto self = alive.lock();
        if (!self) return;
        auto d = view.delegate();
        const bool allowed = !d || d->decidePolicyForNavigation(view, asked) == NavigationPolicy::Allow;
        self->questions_.answered(asked, whose, {.allowed = allowed, .othersHeld = self->holding()});
        self->hooks_.answered();
    });
}

void PageNavigations::refuseHeld() {
    for (auto* decision : held_) {
        webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
    }
    held_.clear();
}

// Hands a held question to the delegate on the main run loop and answers the engine with its
// policy; without a delegate the navigation goes ahead.
void PageNavigations::answer(WebKitPolicyDecision* decision, const NavigationAction& asked, NavigationQuestions::Whose whose,
                             bool unsure) {
    std::weak_ptr<PageNavigations> alive = weak_from_this();
    hooks_.post([alive, decision, asked, whose, unsure](WebView& view) {
        auto self = alive.lock();
        if (!self) return;
        auto& held = self->held_;
        auto found = std::find(held.begin(), held.end(), decision);
        if (found == held.end()) return;
        held.erase(found);
        auto d = view.delegate();
        const bool allow = !d || d->decidePolicyForNavigation(view, asked) == NavigationPolicy::Allow;
        // A move to a place in the page shown loads nothing.
        const char* shown = webkit_web_view_get_uri(self->view_);
        const auto bare = [](const std::string& address) { return address.substr(0, address.find('#')); };
        const bool inPlace = asked.request.url.find('#') != std::string::npos && shown && bare(shown) == bare(asked.request.url);
        const auto outcome = self->questions_.answered(asked, whose,
                                                       {.allowed = allow,
                                                        .unsure = unsure,
                                                        .inPlace = inPlace,
                                                        .othersHeld = self->holding(),
                                                        .engineLoading = webkit_web_view_is_loading(self->view_) != FALSE});
        if (allow) {
            if (outcome.frameLoadStarts) self->hooks_.frameLoadBegan(asked.request.url);
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
            if (outcome.loadEnds) self->hooks_.loadEnded();
        }
        g_object_unref(decision);
        // After the answer: the page hears the question that waits for it after the answer, by
        // which time the frame's load it lets go has begun.
        self->hooks_.answered();
    });
}

// Asks the page, in a script world of our own, about the navigation the person just started to
// `url` (kNavigationQuery): whether it is a frame's, and a form's fields when `form`.
void PageNavigations::askPage(const std::string& url, bool scripted, bool form, std::function<void(const nlohmann::json&)> then) {
    const std::string script = std::string(kNavigationQuery) + "(" +
                               foundation::jsonForReaders(nlohmann::json(url)) + ", " +
                               (scripted ? "true" : "false") + ", " + (form ? "true" : "false") + ")";
    using Asked = std::pair<std::weak_ptr<PageNavigations>, std::function<void(const nlohmann::json&)>>;
    auto* data = new Asked(weak_from_this(), std::move(then));
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, kFramesWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
            std::unique_ptr<Asked> data(static_cast<Asked*>(user));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            auto found = value && jsc_value_is_object(value) ? nlohmann::json::parse(jsonText(value), nullptr, false)
                                                              : nlohmann::json::object();
            if (!found.is_object()) found = nlohmann::json::object();
            if (value) g_object_unref(value);
            ++engineSteps;
            if (data->first.lock()) data->second(found);
        },
        data);
}

} // namespace web
