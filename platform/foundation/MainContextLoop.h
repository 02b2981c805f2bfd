#pragma once
#include <functional>

#include <glib.h>

namespace foundation {

// The main run loop turned by a GLib main context (a toolkit's), for as long as this lives:
// the context wakes when work is posted, runs what is due and sleeps until the next due time.
// Work due now goes ahead of the toolkit's frames; work posted for the next turn (slices of
// long work) after its frames and input, so that a window answers and draws between two.
// `ranWork` is called after a turn that ran something (the window then draws what changed).
class MainContextLoop {
public:
    MainContextLoop(GMainContext* context, std::function<void()> ranWork);
    ~MainContextLoop();
    MainContextLoop(const MainContextLoop&) = delete;
    MainContextLoop& operator=(const MainContextLoop&) = delete;

private:
    GMainContext* context_;
    std::function<void()> ranWork_;
    GSource* now_ = nullptr;
    GSource* nextTurn_ = nullptr;
};

// Turns GLib's default context once, sleeping at most `seconds` (a millisecond at least) when
// nothing is ready: a pump of outside work waits there, so that GLib's own sources (a toolkit's,
// the web engine's) run meanwhile. Whether something was dispatched.
bool turnDefaultContext(double seconds);

} // namespace foundation
