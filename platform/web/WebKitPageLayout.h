#pragma once
#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace web {

// The page's size and zoom: its widget is the viewport's size in its own units and the page is
// zoomed by the units a point, so that it lays out in points while the engine draws it with the
// screen's pixels. A new size reaches the page's process after the widget's next layout, some
// turns of the loop later: until the page is laid out at it, the view's scripts and pictures
// wait. A page that no window shows gets no size: it is waited for once its own window shows it
// again. (A host window that shows the widget itself sizes it in its own units and shows the
// page as it lays out.)
class PageLayout : public std::enable_shared_from_this<PageLayout> {
public:
    // `laidOut`: the page has laid out the size it was given last.
    explicit PageLayout(std::function<void()> laidOut) : laidOut_(std::move(laidOut)) {}

    // Whether the page has yet to lay out the size it was given last.
    bool resizing() const { return done_ != asked_; }
    // Gives `view` the viewport of `width` x `height` points at `scale` pixels a point, in
    // `window`, its own window if it has one; the page is waited for when that changed it.
    void apply(::WebKitWebView* view, GtkWidget* window, double width, double height, double scale);
    // Waits for the page to lay out the size given last (again, for a new document); `shown`:
    // a window shows the page, else it is waited for once one does (stale()).
    void await(bool shown);
    bool stale() const { return stale_; }
    // A host sizes the page from now on: nothing waits for the size asked last.
    void hostSizes() { done_ = asked_; }

    // The pages' style sheet on the display, loaded once; false without a display.
    static bool loadStyles();
    // The style class of every page's widget.
    static constexpr const char* kPageStyle = "menolia-page";

private:
    void watchAllocation(unsigned long ticket);

    std::function<void()> laidOut_;
    ::WebKitWebView* view_ = nullptr;
    double width_ = 0, height_ = 0, scale_ = 1;
    unsigned long asked_ = 0; // the newest wait for the page to lay out its size
    unsigned long done_ = 0;  // the newest such wait that ended
    bool stale_ = false;      // sized while no window showed it: laid out once one does
    std::string popUps_;      // the style of the engine's pop-ups at the page's zoom
};

} // namespace web
