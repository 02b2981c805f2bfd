/*
 * Keeps count of frame loads under way, so that a wait can tell whether to go on. An address noted
 * by began is matched in resourceStarted to the resource that fetches it, whose failure then
 * counts as an end. Each of these steps renews the time of the last news, and loading turns false
 * once that is older than the run loop's wait limit, even with loads still counted.
 */
#include "platform/web/WebKitFrameLoads.h"

#include <webkit/webkit.h>

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/web/WebKitEngine.h"

namespace web {

bool FrameLoads::loading() const {
    if (loads_ == 0) return false;
    const auto limit = std::chrono::duration<double>(foundation::RunLoop::main().externalWaitLimit());
    return Clock::now() - news_ < std::chrono::duration_cast<Clock::duration>(limit);
}

void FrameLoads::began(const std::string& url) {
    // One to a place in a document may stay in that document: nothing would tell its end.
    if (url.find('#') != std::string::npos) return;
    ++loads_;
    requests_.push_back(url);
    news_ = Clock::now();
}

void FrameLoads::ended() {
    ++engineSteps;
    news_ = Clock::now();
    // An end that comes after gone has zeroed the count leaves it at zero.
    if (loads_ > 0) --loads_;
    if (ended_) ended_();
}

void FrameLoads::gone() {
    loads_ = 0;
    requests_.clear();
}

void FrameLoads::resourceStarted(WebKitWebResource* resource, WebKitURIRequest* request) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri) return;
    auto found = std::find(requests_.begin(), requests_.end(), uri);
    if (found == requests_.end()) return;
    // Takes out one entry only: two frames loading the same address each need their own.
    requests_.erase(found);
    ++engineSteps;
    news_ = Clock::now();
    using Alive = std::weak_ptr<FrameLoads>;
    auto* alive = new Alive(weak_from_this());
    // This handler's closure owns the weak pointer, and both handlers carry it as their data, so
    // one disconnect by data drops the pair. The lock comes first, since disconnecting gives the
    // pointer up.
    g_signal_connect_data(resource, "failed", G_CALLBACK(+[](WebKitWebResource* resource, GError*, gpointer user) {
                              auto frames = static_cast<Alive*>(user)->lock();
                              g_signal_handlers_disconnect_by_data(resource, user);
                              if (frames) frames->ended();
                          }),
                          alive, [](gpointer data, GClosure*) { delete static_cast<Alive*>(data); }, GConnectFlags(0));
    g_signal_connect(resource, "finished", G_CALLBACK(+[](WebKitWebResource* resource, gpointer user) {
                         g_signal_handlers_disconnect_by_data(resource, user);
                     }),
                     alive);
}

} // namespace web
