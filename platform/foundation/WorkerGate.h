#pragma once
#include <condition_variable>
#include <mutex>

namespace foundation {

// A point that work on a worker passes at once, unless a test holds it there: the test can
// then act while that work is known to be under way.
class WorkerGate {
public:
    // Waits while the gate is held.
    void pass() {
        std::unique_lock lock(mutex_);
        if (!held_) return;
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        --waiting_;
    }
    void hold(bool on) {
        {
            std::lock_guard lock(mutex_);
            held_ = on;
        }
        changed_.notify_all();
    }
    // How many workers wait at the gate.
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int waiting_ = 0;
};

} // namespace foundation
