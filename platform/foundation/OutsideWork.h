#pragma once

namespace foundation {

// Work in flight outside the main loop (a network request, a task on a worker thread) whose
// outcome will come back to it. Screens driven by a script wait for it so that what they show next includes the reply.
// Thread-safe.
class OutsideWork {
public:
    static void begin();
    // Once for each begin(); never below 0.
    static void end();
    static int count();
    // Tests: back to 0.
    static void reset();
};

// One piece of outside work for as long as it lives, however the work ends.
class OutsideWorkScope {
public:
    OutsideWorkScope() { OutsideWork::begin(); }
    ~OutsideWorkScope() { OutsideWork::end(); }
    OutsideWorkScope(const OutsideWorkScope&) = delete;
    OutsideWorkScope& operator=(const OutsideWorkScope&) = delete;
};

} // namespace foundation
