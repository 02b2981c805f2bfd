#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/web/WebKitWebView.h"

namespace web {

// Pages of the real engine kept loaded between the screens that show them. Starting a view
// starts a sandboxed page process and loads its page from nothing, which a user waits for on
// every open; a screen that gives its view back leaves it, with its process, to the next screen
// of the same page, which takes it loaded and only runs its scripts in it. A view can also be
// prepared before any screen asks for its page, while nobody waits for it.
//
// A view given back loses its delegate, its own script-message handlers and the settings made
// on it (scripts, network, menu, pointer) and loads its page afresh, so nothing of the screen
// that had it (script state, drawings, messages on the way) reaches the next one; it is handed
// out again only once that load has finished. A prepared view, which no screen had, is handed
// out while its first load is still under way. One view is kept a page, for at most kKept
// pages; a view with a configuration of its own is never kept. Main thread only.
class KeptWebViews {
public:
    // A page: its text and the folder its addresses resolve in (none: about:blank). An offline
    // page loads without its markup's scripts and without the network, so that what its taker
    // writes into it runs none and reaches nothing either.
    struct Page {
        std::string html;
        std::filesystem::path baseFolder;
        bool offline = false;
        bool operator==(const Page&) const = default;
    };
    // What the taker finds in the view.
    enum class State {
        New,     // nothing: the taker loads the page
        Loading, // the page's first load, under way: its delegate hears of its end
        Loaded,  // the page, loaded: its scripts may run at once
    };
    struct Taken {
        std::shared_ptr<WebKitWebView> view;
        State state = State::New;
    };

    static constexpr int kKept = 3;

    // A kept view of `page` at the given viewport, or a new view when none can be handed out.
    static Taken take(const Page& page, double width, double height);
    // Keeps `view`, which showed `page`, for the next taker.
    static void giveBack(const Page& page, std::shared_ptr<WebKitWebView> view);
    // Starts a view loading `page` at the given viewport and scale (see WebView::setScale) for
    // its first taker, unless one of that page is kept.
    static void prepare(const Page& page, double width, double height, double scale);
    // How many views are kept, ready or still loading their page.
    static int count();
    // Drops every kept view (their processes end).
    static void clear();
};

} // namespace web
