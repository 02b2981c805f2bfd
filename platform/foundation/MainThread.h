#pragma once
#include <string>

#include "platform/foundation/ThreadAnnotations.h"

namespace foundation {

// Whether the calling thread is the one that drives the main run loop (RunLoop::main()).
bool onMainThread();

// The main thread, as clang's thread-safety analysis (scripts/check-headers) knows it. A
// main-thread-only function whose callers are few is declared REQUIRES(foundation::mainThread):
// the analysis then refuses a call from a function that has not checked its thread
// (MENOLIA_ASSERT_MAIN_THREAD()) or said it needs the main thread itself, so a new caller
// cannot skip the check. A call made in a lambda counts apart from the function around it.
class CAPABILITY("main thread") MainThread {};
inline MainThread mainThread;

// Whether main-thread-only calls are checked: in builds configured with
// MENOLIA_MAIN_THREAD_CHECKS (the default, and scripts/tsan) and in debug builds. Where they
// are, a call from another thread aborts with a message naming `function`.
extern const bool kMainThreadChecks;
[[noreturn]] void failMainThreadCheck(const char* function);
inline void assertMainThread(const char* function) ASSERT_CAPABILITY(mainThread);
inline void assertMainThread(const char* function) {
    if (kMainThreadChecks && !onMainThread()) failMainThreadCheck(function);
}

// The qualified name of a function in the compiler's signature of it ("ui::Weak::get" from
// "T* ui::Weak<T>::get() const [with T = ui::View]"): template arguments, return type and
// parameters left out, and a lambda named by the function it is written in. A text that is no
// signature comes back whole.
std::string functionNameOf(const char* signature);

} // namespace foundation

// Checks that the calling function is on the main thread, naming it as the compiler does, so
// that the name in the message stays true when the function is renamed or moved. After it, the
// thread-safety analysis counts the function as on the main thread.
#define MENOLIA_ASSERT_MAIN_THREAD() ::foundation::assertMainThread(__PRETTY_FUNCTION__)
