// Whether the tests run under ThreadSanitizer (LUMORA_TSAN): a few tests
// examine process state that its interceptors change and skip themselves.
#ifndef LUMORA_TESTS_SANITIZER_H
#define LUMORA_TESTS_SANITIZER_H

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMORA_UNDER_TSAN 1
#endif
#endif
#ifndef LUMORA_UNDER_TSAN
#define LUMORA_UNDER_TSAN 0
#endif

#endif // LUMORA_TESTS_SANITIZER_H
