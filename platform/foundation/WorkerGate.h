#pragma once
#include <condition_variable>

#include "platform/foundation/Mutex.h"

namespace foundation {

// A point that work on a worker passes at once, unless a test holds it there: the test can
// then act while that work is known to be under way.
class WorkerGate {
public:
    // Waits while the gate is held.
    void pass() {
        MutexLock lock(mutex_);
        if (!held_) return;
        ++waiting_;
        changed_.notify_all();
        lock.wait(changed_, [this]() REQUIRES(mutex_) { return !held_; });
        --waiting_;
    }
    void hold(bool on) {
        {
            MutexLock lock(mutex_);
            held_ = on;
        }
        changed_.notify_all();
    }
    // How many workers wait at the gate.
    int waiting() {
        MutexLock lock(mutex_);
        return waiting_;
    }

private:
    Mutex mutex_;
    std::condition_variable changed_;
    bool held_ GUARDED_BY(mutex_) = false;
    int waiting_ GUARDED_BY(mutex_) = 0;
};

} // namespace foundation
