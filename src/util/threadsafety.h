// Clang thread-safety annotations. With clang and -Wthread-safety the compiler
// checks that guarded data is touched only under its lock and that functions
// marked as requiring a lock are called with it held. Other compilers see
// empty macros.
#ifndef LUMORA_UTIL_THREADSAFETY_H
#define LUMORA_UTIL_THREADSAFETY_H

#if defined(__clang__)
#define LUMORA_TSA(x) __attribute__((x))
#else
#define LUMORA_TSA(x)
#endif

#define CAPABILITY(x) LUMORA_TSA(capability(x))
#define SCOPED_CAPABILITY LUMORA_TSA(scoped_lockable)
#define GUARDED_BY(x) LUMORA_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) LUMORA_TSA(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) LUMORA_TSA(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) LUMORA_TSA(acquired_after(__VA_ARGS__))
#define EXCLUSIVE_LOCKS_REQUIRED(...) LUMORA_TSA(exclusive_locks_required(__VA_ARGS__))
#define LOCKS_EXCLUDED(...) LUMORA_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) LUMORA_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) LUMORA_TSA(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) LUMORA_TSA(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) LUMORA_TSA(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS LUMORA_TSA(no_thread_safety_analysis)

#endif
