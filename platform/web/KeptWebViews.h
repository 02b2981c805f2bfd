#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/web/WebKitWebView.h"

namespace web {

// Pages of the real engine kept loaded between the screens that show them. Starting a view
// starts a sandboxed page process and loads its page from nothing, which a user waits for on
// every open; a screen that gives its view back leaves it, with its process, to the next screen
// of the same page, which takes it loaded and only runs its scripts in it.
//
// A view given back loses its delegate and its own script-message handlers and loads its page
// afresh, so nothing of the screen that had it (script state, drawings, messages on the way)
// reaches the next one; it is handed out again only once that load has finished. At most
// kKept views are kept; a view with a configuration of its own is never kept. Main thread only.
class KeptWebViews {
public:
    // A page: its text and the folder its addresses resolve in.
    struct Page {
        std::string html;
        std::filesystem::path baseFolder;
        bool operator==(const Page&) const = default;
    };
    struct Taken {
        std::shared_ptr<WebKitWebView> view;
        bool loaded = false; // the page is loaded; otherwise the view is new and the caller loads it
    };

    static constexpr int kKept = 2;

    // A kept view of `page` at the given viewport, or a new view when none is ready.
    static Taken take(const Page& page, double width, double height);
    // Keeps `view`, which showed `page`, for the next taker.
    static void giveBack(const Page& page, std::shared_ptr<WebKitWebView> view);
    // How many views are kept, ready or still loading their page afresh.
    static int count();
    // Drops every kept view (their processes end).
    static void clear();
};

} // namespace web
