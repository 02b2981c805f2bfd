#pragma once

namespace foundation {

// Whether the calling thread is the one that drives the main run loop (RunLoop::main()).
bool onMainThread();

// Whether main-thread-only calls are checked: in builds configured with
// MENOLIA_MAIN_THREAD_CHECKS (the default, and scripts/tsan) and in debug builds. Where they
// are, a call from another thread aborts with a message naming `function`.
extern const bool kMainThreadChecks;
[[noreturn]] void failMainThreadCheck(const char* function);
inline void assertMainThread(const char* function) {
    if (kMainThreadChecks && !onMainThread()) failMainThreadCheck(function);
}

} // namespace foundation
