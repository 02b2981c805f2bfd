#pragma once
#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace web {

// A page's script may navigate from a timer or an animation frame shortly after an evaluation or
// a load. The page is asked to answer once its own timers due within 50 ms of its clock have run,
// and those they set meanwhile (the engine reports a navigation they start before that answer):
// the wait follows the page, however slowly its process runs, and is none when nothing of the
// page's is due. A page without kPageTimersScript (one that began before it) is given the whole
// time.
class PageSettle : public std::enable_shared_from_this<PageSettle> {
public:
    // The engine's view, once made: nothing is asked before.
    void setView(::WebKitWebView* view) { view_ = view; }
    // An evaluation, load or decision ended: the page is asked (again, once it answers the
    // question under way), and what it started is waited for too.
    void afterActivity();
    // Asks the page to answer after its timers; `horizon`: the ms of the page's clock its timers
    // are given (a wait of the runner gives the page the time it waits).
    void ping(double horizon = 50);
    // The page has yet to answer.
    bool waiting() const { return pinging_; }
    // The document went with its timers; the new one is waited for by its load.
    void documentGone() { pinging_ = false; }

private:
    ::WebKitWebView* view_ = nullptr;
    int activity_ = 0;     // bumped by every evaluation, load and decision that ends
    bool pinging_ = false; // the page is asked to answer after its timers
    int pings_ = 0;        // which question is the current one
};

} // namespace web
