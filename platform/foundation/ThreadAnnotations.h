#pragma once
// What clang's thread-safety analysis (-Wthread-safety, run by scripts/check-headers) reads: the
// locks of platform/foundation/Mutex.h and the main thread of platform/foundation/MainThread.h
// are capabilities, a member GUARDED_BY one is touched only while it is held, and a function
// that REQUIRES one is called only where it is. GCC ignores them.

#if defined(__clang__)
#define MENOLIA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define MENOLIA_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) MENOLIA_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY MENOLIA_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) MENOLIA_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) MENOLIA_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) MENOLIA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) MENOLIA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) MENOLIA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MENOLIA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) MENOLIA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) MENOLIA_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) MENOLIA_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS MENOLIA_THREAD_ANNOTATION(no_thread_safety_analysis)
