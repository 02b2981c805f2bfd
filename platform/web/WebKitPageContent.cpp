/*
 * Builds the content manager of a page: the constructor installs three scripts that run at
 * document start in all frames, the first in the separate world kFramesWorld, from where a message
 * calls frameLoaded_. restrict() composes blocking rules as JSON, has the shared engine turn them
 * into a filter and swaps that in for the previous one before it runs the caller's continuation.
 */
#include "platform/web/WebKitPageContent.h"

#include <webkit/webkit.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/web/PageScripts.h"
#include "platform/web/WebKitEngine.h"

namespace web {

namespace {

// A content-blocker pattern matching the text as it stands.
std::string regexEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Turns a.b(1) into a\.b\(1\), so that a dot or bracket in a folder's name stands for
        // itself in the url-filter.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

void addScript(WebKitUserContentManager* manager, WebKitUserScript* script) {
    webkit_user_content_manager_add_script(manager, script);
    // The manager keeps its own reference, so the one from the script's creation is given up here.
    webkit_user_script_unref(script);
}

} // namespace

PageContent::PageContent(std::function<void()> frameLoaded) : frameLoaded_(std::move(frameLoaded)) {
    manager_ = webkit_user_content_manager_new();
    addScript(manager_, webkit_user_script_new_for_world(kFrameNavigationScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFramesWorld, nullptr, nullptr));
    webkit_user_content_manager_register_script_message_handler(manager_, "menoliaFrameLoaded", kFramesWorld);
    g_signal_connect(manager_, "script-message-received::menoliaFrameLoaded",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer user) {
                         static_cast<PageContent*>(user)->frameLoaded_();
                     }),
                     this);
    addScript(manager_, webkit_user_script_new(kMuteFramesScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    addScript(manager_, webkit_user_script_new(kPageTimersScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
}

PageContent::~PageContent() {
    // The manager may live on through others' references, and a later message would then call into
    // this destroyed object.
    g_signal_handlers_disconnect_by_data(manager_, this);
    if (filter_) webkit_user_content_filter_unref(filter_);
    g_object_unref(manager_);
}

void PageContent::restrict(const std::optional<std::filesystem::path>& baseFolder, bool network, std::function<void()> then) {
    nlohmann::json list = nlohmann::json::array();
    // Documents are left to the navigation policy, which tells the delegate why it refused.
    nlohmann::json resources = {"image", "style-sheet", "script", "font", "raw", "svg-document", "media",
                                "popup", "ping", "fetch", "websocket", "other"};
    list.push_back({{"trigger", {{"url-filter", "^file:"}, {"resource-type", resources}}}, {"action", {{"type", "block"}}}});
    // Rules apply in order: this one lifts the block above for addresses under the folder. Joining
    // an empty part closes the path with a slash, /a/b becoming /a/b/, which tells it from a
    // sibling /a/bc.
    if (baseFolder)
        list.push_back({{"trigger", {{"url-filter", "^" + regexEscaped(fileURLForPath(*baseFolder / ""))}}},
                        {"action", {{"type", "ignore-previous-rules"}}}});
    // (The filters' patterns know no alternatives: one rule a scheme.)
    if (!network)
        for (const char* scheme : {"^https?:", "^wss?:", "^ftps?:"})
            list.push_back({{"trigger", {{"url-filter", scheme}}}, {"action", {{"type", "block"}}}});
    // The filter may arrive after this object has gone; then no rules are swapped and the
    // continuation does not run.
    std::weak_ptr<PageContent> alive = weak_from_this();
    Engine::shared().filterFor(list.dump(), [alive, then = std::move(then)](WebKitUserContentFilter* filter) {
        auto content = alive.lock();
        if (!content) return;
        if (content->filter_ != filter) {
            if (content->filter_) {
                webkit_user_content_manager_remove_filter(content->manager_, content->filter_);
                webkit_user_content_filter_unref(content->filter_);
                content->filter_ = nullptr;
            }
            if (filter) {
                webkit_user_content_manager_add_filter(content->manager_, filter);
                // Our own reference, so the pointer stays valid for the comparison and removal at
                // the next change.
                content->filter_ = webkit_user_content_filter_ref(filter);
            }
        }
        then();
    });
}

} // namespace web
