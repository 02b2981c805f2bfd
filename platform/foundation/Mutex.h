#pragma once
// A lock that says what it guards: clang's thread-safety analysis (-Wthread-safety, run by
// scripts/check-headers) refuses a GUARDED_BY member touched without its mutex held and a
// REQUIRES function called without it. GCC ignores the annotations.
//
//     foundation::Mutex mutex_;
//     int count_ GUARDED_BY(mutex_) = 0;
//     void bump() { foundation::MutexLock lock(mutex_); ++count_; }
//
// The standard library's mutex carries no annotations, so the guarded ones are these.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/ThreadAnnotations.h"

namespace foundation {

// std::mutex, known to the analysis.
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    friend class MutexLock;
    std::mutex mutex_;
};

// std::recursive_mutex, known to the analysis. The analysis follows one function at a time: it
// accepts a function that takes the lock while a caller holds it, and refuses one that takes it
// twice itself.
class CAPABILITY("mutex") RecursiveMutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds `mutex` for its scope, as std::unique_lock does; a wait on a condition variable lets it
// go while waiting and holds it again before returning.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    // Takes over `mutex`, already held (say by a successful try_lock()).
    MutexLock(Mutex& mutex, std::adopt_lock_t) REQUIRES(mutex) : lock_(mutex.mutex_, std::adopt_lock) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() ACQUIRE() { lock_.lock(); }
    void unlock() RELEASE() { lock_.unlock(); }

    // The predicates read guarded state, which the analysis cannot see is held inside the
    // standard library's wait: they are checked where they are written (REQUIRES on the lambda).
    void wait(std::condition_variable& cv) { cv.wait(lock_); }
    template <class Predicate>
    void wait(std::condition_variable& cv, Predicate stopWaiting) {
        cv.wait(lock_, stopWaiting);
    }
    template <class Clock, class Duration, class Predicate>
    bool waitUntil(std::condition_variable& cv, const std::chrono::time_point<Clock, Duration>& time,
                   Predicate stopWaiting) {
        return cv.wait_until(lock_, time, stopWaiting);
    }
    template <class Rep, class Period, class Predicate>
    bool waitFor(std::condition_variable& cv, const std::chrono::duration<Rep, Period>& time, Predicate stopWaiting) {
        return cv.wait_for(lock_, time, stopWaiting);
    }
    template <class Clock, class Duration>
    std::cv_status waitUntil(std::condition_variable& cv, const std::chrono::time_point<Clock, Duration>& time) {
        return cv.wait_until(lock_, time);
    }
    template <class Rep, class Period>
    std::cv_status waitFor(std::condition_variable& cv, const std::chrono::duration<Rep, Period>& time) {
        return cv.wait_for(lock_, time);
    }

private:
    std::unique_lock<std::mutex> lock_;
};

} // namespace foundation
