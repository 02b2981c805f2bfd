/*
 * Keeps the registry of script-message handlers that a view and its configuration share, and
 * carries work and page messages to the main loop. A configuration holds weak references to its
 * views' self_ cells, so a change to its handlers reaches the living views through changed().
 * Messages and evaluations pass through onMain(), which checks that same cell before touching the
 * view. Two free functions at the end convert between local paths and file addresses.
 */
#include "platform/web/WebView.h"

#include "platform/encoding/Percent.h"
#include "platform/foundation/RunLoop.h"

namespace web {

WebView::WebView() : self_(std::make_shared<WebView*>(this)) {}

WebView::~WebView() = default;

void WebView::addScriptMessageHandler(const std::string& name, std::weak_ptr<ScriptMessageHandler> handler) {
    handlers_[name] = std::move(handler);
    scriptMessageHandlersChanged();
}

void WebView::removeScriptMessageHandler(const std::string& name) {
    if (handlers_.erase(name)) scriptMessageHandlersChanged();
}

std::vector<std::string> WebView::scriptMessageHandlerNames() const {
    std::vector<std::string> names;
    for (const auto& [name, handler] : handlers_) names.push_back(name);
    // The view's own names come first and shared ones are not repeated: own a, b with
    // configuration b, c gives a, b, c. A name whose handler has died is still listed until it is
    // removed.
    if (configuration_)
        for (auto& name : configuration_->scriptMessageHandlerNames())
            if (!handlers_.count(name)) names.push_back(name);
    return names;
}

void WebView::setConfiguration(std::shared_ptr<WebViewConfiguration> configuration) {
    // Setting the same configuration again stops here, so the view is not entered twice in views_.
    if (configuration_ == configuration) return;
    configuration_ = std::move(configuration);
    if (configuration_) configuration_->views_.push_back(self_);
    scriptMessageHandlersChanged();
}

void WebViewConfiguration::addScriptMessageHandler(const std::string& name, std::weak_ptr<ScriptMessageHandler> handler) {
    handlers_[name] = std::move(handler);
    changed();
}

void WebViewConfiguration::removeScriptMessageHandler(const std::string& name) {
    if (handlers_.erase(name)) changed();
}

std::vector<std::string> WebViewConfiguration::scriptMessageHandlerNames() const {
    std::vector<std::string> names;
    for (const auto& [name, handler] : handlers_) names.push_back(name);
    return names;
}

std::shared_ptr<ScriptMessageHandler> WebViewConfiguration::scriptMessageHandler(const std::string& name) const {
    auto found = handlers_.find(name);
    return found == handlers_.end() ? nullptr : found->second.lock();
}

void WebViewConfiguration::changed() {
    std::erase_if(views_, [](auto& view) { return view.expired(); });
    // Iterates over a copy, since an override called below may attach a view and so reallocate
    // views_.
    auto views = views_;
    for (auto& weak : views)
        if (auto view = weak.lock()) (*view)->scriptMessageHandlersChanged();
}

void WebView::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) {
    onMain([script, completion = std::move(completion)](WebView& view) {
        std::string text = view.evaluate(script);
        if (!completion) return;
        // The text form loses the type: JSON where the text reads as JSON, else a string.
        nlohmann::json value = text.empty() ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
        // Text that is not JSON, such as hello, stays a string, while 12 becomes a number even if
        // the script returned it as a string.
        if (value.is_discarded()) value = text;
        completion(value, std::nullopt);
    });
}

void WebView::onMain(std::function<void(WebView&)> work) {
    std::weak_ptr<WebView*> alive = self_;
    foundation::dispatchMain([alive, work = std::move(work)] {
        // The lock keeps the pointer cell alive, not the view, so work that destroys the view must
        // not use it afterwards.
        if (auto view = alive.lock()) work(**view);
    });
}

void WebView::postScriptMessage(ScriptMessage message) {
    onMain([message = std::move(message)](WebView& view) {
        std::shared_ptr<ScriptMessageHandler> handler;
        // Looked up on delivery, so a handler removed after posting hears nothing. An own entry
        // hides the configuration's even when its handler has died.
        if (auto found = view.handlers_.find(message.name); found != view.handlers_.end()) handler = found->second.lock();
        else if (view.configuration_) handler = view.configuration_->scriptMessageHandler(message.name);
        if (handler) handler->didReceiveScriptMessage(view, message);
    });
}

std::string fileURLForPath(const std::filesystem::path& path) {
    return "file://" + encoding::percentEncode(std::filesystem::absolute(path).string(), "/");
}

std::optional<std::filesystem::path> pathFromFileURL(const std::string& url) {
    const std::string scheme = "file://";
    if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return std::nullopt; // another host
    if (auto cut = rest.find_first_of("?#"); cut != std::string::npos) rest.resize(cut);
    // A stray "%" or a NUL would make the file another than the address names.
    const auto decoded = encoding::percentDecode(rest);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(*decoded);
}

} // namespace web
