/*
 * Turns the events on an X connection of the object's own into two lasting flags, drew and gone.
 * The constructor asks the server for the window's events; the waits then loop over next(), which
 * empties the queue through take() and sleeps in poll until more comes or the deadline passes.
 * Damage is reported once until it is subtracted, so the order of subtracting, reading the queue
 * and clearing drew matters.
 */
#include "tests/desktop/DisplayEvents.h"

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

namespace desktoptest {

namespace {

// A window gone before it is asked about is an answer, not the end of the test process (which
// Xlib's own handler would make it).
int ignoreError(Display*, XErrorEvent*) { return 0; }

} // namespace

struct WindowEvents::State {
    Display* display = nullptr;
    Window window = 0;
    Damage damage = 0;
    int damageEvent = 0;
    bool drew = false;
    bool gone = false;
    XErrorHandler handlerFound = nullptr;

    // Takes the events queued; true when one came.
    bool take() {
        bool any = false;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            any = true;
            if (damage && event.type == damageEvent + XDamageNotify) drew = true;
            // The window is compared because root also hears of its children: a child unmapped is
            // news but does not set gone.
            if ((event.type == UnmapNotify && event.xunmap.window == window) ||
                (event.type == DestroyNotify && event.xdestroywindow.window == window))
                gone = true;
        }
        return any;
    }
    // Until an event arrives; false at the deadline.
    bool next(Deadline until) {
        // poll sees only what comes in, so requests still in the buffer must leave first. take()
        // runs before each poll because Xlib may already hold events in its own queue, where poll
        // would not see them.
        XFlush(display);
        while (!take()) {
            // Whole milliseconds, rounded down: with 0.9 ms left this is 0 and the wait ends.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left));
        }
        return true;
    }
};

WindowEvents::WindowEvents(const std::string& window) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.handlerFound = XSetErrorHandler(ignoreError);
    s.display = XOpenDisplay(nullptr);
    if (!s.display) return;
    s.window = window == "root" ? DefaultRootWindow(s.display) : static_cast<Window>(std::strtoul(window.c_str(), nullptr, 10));
    int damageError = 0;
    if (XDamageQueryExtension(s.display, &s.damageEvent, &damageError))
        s.damage = XDamageCreate(s.display, s.window, XDamageReportNonEmpty);
    const bool root = s.window == DefaultRootWindow(s.display);
    XSelectInput(s.display, s.window, StructureNotifyMask | (root ? SubstructureNotifyMask : 0));
    int fixesEvent = 0, fixesError = 0, major = 5, minor = 0;
    if (root && XFixesQueryExtension(s.display, &fixesEvent, &fixesError) && XFixesQueryVersion(s.display, &major, &minor))
        XFixesSelectSelectionInput(s.display, s.window, XInternAtom(s.display, "CLIPBOARD", False),
                                   XFixesSetSelectionOwnerNotifyMask);
    XSync(s.display, False);
}

WindowEvents::~WindowEvents() {
    if (state_->display) {
        if (state_->damage) XDamageDestroy(state_->display, state_->damage);
        XCloseDisplay(state_->display);
    }
    // Last, since closing the display can still bring in errors, such as one for a window already
    // gone.
    XSetErrorHandler(state_->handlerFound);
}

bool WindowEvents::ok() const { return state_->display && state_->damage; }

void WindowEvents::forgetDrawing() {
    if (!state_->damage) return;
    XDamageSubtract(state_->display, state_->damage, None, None);
    // Waits until the server has handled the subtraction, so reports of earlier drawing are in the
    // queue for take() and cannot set drew afterwards.
    XSync(state_->display, False);
    state_->take();
    state_->drew = false;
}

bool WindowEvents::waitForDrawing(Deadline until) {
    if (!ok()) return false;
    while (!state_->drew) {
        if (!state_->next(until)) return false;
    }
    return true;
}

WindowEvents::Bounds WindowEvents::drawnSinceForgotten() {
    if (!ok()) return {};
    XserverRegion drawn = XFixesCreateRegion(state_->display, nullptr, 0);
    // Moves the damage into `drawn` and arms the next report. Fetching the region below needs the
    // server's answer, so reports of that damage are queued before take() reads them and drew is
    // cleared.
    XDamageSubtract(state_->display, state_->damage, None, drawn);
    int count = 0;
    XRectangle bounds{};
    XRectangle* rectangles = XFixesFetchRegionAndBounds(state_->display, drawn, &count, &bounds);
    if (rectangles) XFree(rectangles);
    XFixesDestroyRegion(state_->display, drawn);
    state_->take();
    state_->drew = false;
    if (count == 0) return {};
    return {bounds.x, bounds.y, bounds.width, bounds.height};
}

bool WindowEvents::waitForGone(Deadline until) {
    if (!state_->display) return false;
    // Already gone when the wait starts: no longer viewable, or no window at all.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(state_->display, state_->window, &attributes) || attributes.map_state != IsViewable)
        return true;
    // The events were asked for in the constructor, so a window that goes after the look above is
    // still noticed.
    while (!state_->gone) {
        if (!state_->next(until)) return false;
    }
    return true;
}

// An event already queued counts, so a change between the caller's last look and this call ends
// the wait at once.
bool WindowEvents::waitForNews(Deadline until) {
    if (!state_->display) return false;
    // Damage reports once until subtracted: take it back so the next drawing is news too.
    if (state_->damage) XDamageSubtract(state_->display, state_->damage, None, None);
    return state_->next(until);
}

} // namespace desktoptest
