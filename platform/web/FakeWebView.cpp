/*
 * A web view without an engine: it records scripts and requests, answers scripts from set rules,
 * and acts out page loads for its delegate. Loads pass through `begin`, which asks the delegate's
 * policy and announces the start, and through `end`, which reports the result. Each load takes a
 * new number from `load_`, and steps handed to onMain carry theirs, so those of a replaced or
 * stopped load drop out.
 */
#include "platform/web/FakeWebView.h"

#include "platform/foundation/RunLoop.h"

namespace web {

void FakeWebView::answer(const std::string& scriptPrefix, std::string reply) {
    rules_.emplace_back(scriptPrefix, std::move(reply));
}

// The script is recorded first, whoever answers it. An `evaluator` overrides the rules; otherwise
// the first matching prefix in the order added wins, so a rule for "get" hides a later one for
// "getTitle".
std::string FakeWebView::evaluate(const std::string& script) {
    evaluations.push_back(script);
    if (evaluator) return evaluator(script);
    for (const auto& [prefix, reply] : rules_)
        if (script.compare(0, prefix.size(), prefix) == 0) return reply;
    return "";
}

void FakeWebView::loadRequest(const URLRequest& request) {
    requests.push_back(request);
    begin(request);
    if (request.timeoutInterval > 0) {
        // A load not ended by then times out.
        const unsigned long load = load_;
        // The view may be gone when the timer fires; `this` is touched only after this pointer
        // proves it alive.
        std::weak_ptr<bool> alive = alive_;
        foundation::dispatchAfter(request.timeoutInterval, [this, alive, load] {
            if (alive.expired()) return;
            end(load, foundation::Error(WebViewErrorDomain, WebViewErrorTimedOut), LoadFailureKind::Provisional);
        });
    }
}

void FakeWebView::loadHTMLString(const std::string& html, const std::filesystem::path& baseFolder) {
    htmlLoads.emplace_back(html, baseFolder);
    URLRequest request;
    // Joining an empty name adds a trailing separator, /a/b becoming /a/b/, so that relative links
    // resolve inside the folder.
    request.url = baseFolder.empty() ? "about:blank" : fileURLForPath(baseFolder / "");
    begin(request);
}

// `load_` and the URL change at once, the rest in the onMain step. If load 5 is followed by load 6
// before its step runs, step 5 returns without a word. The number is checked again after delegate
// calls, since the delegate may start or stop a load from inside them.
void FakeWebView::begin(const URLRequest& request, NavigationType type, bool record) {
    unsigned long load = ++load_;
    loading_ = true;
    url_ = request.url;
    onMain([load, request, type, record](WebView& view) {
        auto& fake = static_cast<FakeWebView&>(view);
        if (load != fake.load_) return;
        if (auto d = fake.delegate()) {
            NavigationAction action;
            action.request = request;
            action.type = type;
            if (d->decidePolicyForNavigation(fake, action) == NavigationPolicy::Cancel) {
                if (load == fake.load_) fake.loading_ = false;
                return;
            }
            if (load != fake.load_) return;
        }
        if (record) {
            // A new page drops the forward entries: with three pages and index 1, the list is cut
            // to two, the page is added and the index becomes 2. An empty list is left alone, as
            // resizing it would add blank entries.
            if (!fake.history_.empty()) fake.history_.resize(fake.index_ + 1);
            fake.history_.push_back(request);
            fake.index_ = fake.history_.size() - 1;
        }
        bool http = request.url.rfind("http://", 0) == 0 || request.url.rfind("https://", 0) == 0;
        fake.status_ = http ? fake.pageHTTPStatus : 0;
        if (auto d = fake.delegate()) {
            d->webViewDidStartLoad(fake);
            if (load != fake.load_) return;
        }
        if (fake.finishesLoadsItself) fake.end(load, std::nullopt);
    });
}

void FakeWebView::end(unsigned long load, std::optional<foundation::Error> error, LoadFailureKind kind) {
    // Ignores an old load and one that has already ended, so a timeout firing after a finish
    // reports nothing.
    if (load != load_ || !loading_) return;
    loading_ = false;
    if (auto d = delegate()) {
        if (error)
            d->webViewDidFailNavigation(*this, *error, kind);
        else
            d->webViewDidFinishLoad(*this);
    }
}

void FakeWebView::finishLoad() {
    // Taken now, so a load begun before the step runs is not finished by mistake.
    unsigned long load = load_;
    onMain([load](WebView& view) { static_cast<FakeWebView&>(view).end(load, std::nullopt); });
}

void FakeWebView::failLoad(foundation::Error error, LoadFailureKind kind) {
    unsigned long load = load_;
    onMain([load, error, kind](WebView& view) { static_cast<FakeWebView&>(view).end(load, error, kind); });
}

// The redirect belongs to the current load, so `load_` is not raised. The policy is asked at once
// and returned; a refusal keeps the old URL and ends the load as interrupted.
NavigationPolicy FakeWebView::simulateServerRedirect(const std::string& url, NavigationType type) {
    NavigationAction action;
    action.request = URLRequest(url);
    action.type = type;
    action.redirect = true;
    const NavigationPolicy policy = simulateNavigation(action);
    unsigned long load = load_;
    // `end` ignores a load that is not running, so this must be set for the outcome to be
    // reported.
    loading_ = true;
    if (policy == NavigationPolicy::Cancel) {
        onMain([load](WebView& view) {
            static_cast<FakeWebView&>(view).end(load, foundation::Error(WebViewErrorDomain, WebViewErrorInterruptedByPolicy),
                                                LoadFailureKind::InterruptedByPolicy);
        });
        return policy;
    }
    url_ = url;
    onMain([load, url](WebView& view) {
        auto& fake = static_cast<FakeWebView&>(view);
        if (load != fake.load_) return;
        if (auto d = fake.delegate()) d->webViewDidReceiveServerRedirect(fake, url);
        if (fake.finishesLoadsItself) fake.end(load, std::nullopt);
    });
    return policy;
}

void FakeWebView::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    onMain([](WebView& view) {
        if (auto d = view.delegate()) d->webViewDidChangeTitle(view);
    });
}

void FakeWebView::goBack() {
    if (!canGoBack()) return;
    --index_;
    // Passing false for `record` keeps the history whole, so the forward pages remain.
    begin(history_[index_], NavigationType::BackForward, false);
}

void FakeWebView::goForward() {
    if (!canGoForward()) return;
    ++index_;
    begin(history_[index_], NavigationType::BackForward, false);
}

void FakeWebView::reload() {
    ++reloads;
    if (history_.empty()) return;
    begin(history_[index_], NavigationType::Reload, false);
}

void FakeWebView::stopLoading() {
    // Raising the number makes pending steps and timeouts stale; the delegate is not told.
    ++load_;
    loading_ = false;
}

// Asks the policy without starting a load; with no delegate the answer is Allow.
NavigationPolicy FakeWebView::simulateNavigation(const NavigationAction& action) {
    auto d = delegate();
    return d ? d->decidePolicyForNavigation(*this, action) : NavigationPolicy::Allow;
}

void FakeWebView::simulateScriptMessage(const std::string& name, nlohmann::json body, const std::string& pageURL) {
    postScriptMessage(ScriptMessage{name, std::move(body), pageURL.empty() ? url_ : pageURL});
}

} // namespace web
