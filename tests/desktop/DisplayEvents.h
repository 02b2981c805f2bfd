#pragma once
// What the X server tells a connection of the test's own about a window: that it drew, that it
// went. The tests wait for these rather than looking again and again. The X headers stay in the
// source file: their macros (None, Bool, Status) would reach every file compiled with it.

#include <chrono>
#include <memory>
#include <string>

namespace desktoptest {

class WindowEvents {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // The window by the id xdotool gives, or "root" for the whole screen; on DISPLAY.
    explicit WindowEvents(const std::string& window);
    ~WindowEvents();
    WindowEvents(const WindowEvents&) = delete;
    WindowEvents& operator=(const WindowEvents&) = delete;

    bool ok() const;
    // Forgets what was drawn so far: a drawing after this call ends waitForDrawing.
    void forgetDrawing();
    // Until the window (or one inside it) draws; false at the deadline.
    bool waitForDrawing(Deadline until);
    // The bounds of all the window drew since drawing was last forgotten, in the window's
    // coordinates (empty when it drew nothing); forgets it.
    struct Bounds {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Bounds drawnSinceForgotten();
    // Until the window is unmapped or destroyed; false at the deadline.
    bool waitForGone(Deadline until);
    // Until the server tells anything new about the window (for "root" also a window shown or
    // the clipboard changing hands): the caller looks again then. False at the deadline.
    bool waitForNews(Deadline until);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace desktoptest
