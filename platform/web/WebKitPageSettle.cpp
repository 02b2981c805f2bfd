#include "platform/web/WebKitPageSettle.h"

#include <webkit/webkit.h>

#include "platform/web/WebKitEngine.h"

namespace web {

void PageSettle::afterActivity() {
    ++engineSteps;
    ++activity_;
    if (!pinging_) ping();
}

void PageSettle::ping(double horizon) {
    if (!view_) return;
    pinging_ = true;
    struct Asked {
        std::weak_ptr<PageSettle> settle;
        int ping, activity;
    };
    auto* data = new Asked{weak_from_this(), ++pings_, activity_};
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "horizon", "d", horizon);
    webkit_web_view_call_async_javascript_function(
        view_,
        "var timers = window.__menoliaTimers;"
        "if (timers) return await timers.settle(horizon);"
        "await new Promise(function (r) { setTimeout(r, horizon); });"
        "await new Promise(function (r) { setTimeout(r, 0); });",
        -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
            std::unique_ptr<Asked> data(static_cast<Asked*>(user));
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value) g_object_unref(value);
            ++engineSteps;
            auto settle = data->settle.lock();
            if (!settle || !settle->pinging_ || settle->pings_ != data->ping) return;
            settle->pinging_ = false;
            // Something ended meanwhile: what it started is waited for too.
            if (settle->activity_ != data->activity) settle->ping();
        },
        data);
}

} // namespace web
