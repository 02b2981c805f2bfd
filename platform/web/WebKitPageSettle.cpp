/*
 * Keeps one question to the page current, and repeats it for as long as evaluations, loads or
 * decisions end while the answer is awaited.
 */
#include "platform/web/WebKitPageSettle.h"

#include <webkit/webkit.h>

#include "platform/web/WebKitEngine.h"

namespace web {

void PageSettle::afterActivity() {
    ++engineSteps;
    ++activity_;
    // A question under way is not doubled: its reply sees the changed activity_ and asks again.
    if (!pinging_) ping();
}

void PageSettle::ping(double horizon) {
    if (!view_) return;
    pinging_ = true;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "horizon", "d", horizon);
    callAsyncFunction(view_,
                      "var timers = window.__menoliaTimers;"
                      "if (timers) return await timers.settle(horizon);"
                      "await new Promise(function (r) { setTimeout(r, horizon); });"
                      "await new Promise(function (r) { setTimeout(r, 0); });",
                      g_variant_dict_end(&arguments), nullptr,
                      [weak = weak_from_this(), ping = ++pings_, activity = activity_] {
                          auto settle = weak.lock();
                          // documentGone() or a newer ping() makes this reply stale: once question
                          // 2 is asked, the answer to 1 must not end the wait.
                          if (!settle || !settle->pinging_ || settle->pings_ != ping) return;
                          settle->pinging_ = false;
                          // Something ended meanwhile: what it started is waited for too.
                          if (settle->activity_ != activity) settle->ping();
                      });
}

} // namespace web
