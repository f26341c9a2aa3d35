// Test helper: waiting for a condition that another thread or process makes
// true. The bound only turns a hang into a failure; sanitizer builds on a
// busy machine need a generous one.
#ifndef LUMORA_TESTS_WAIT_H
#define LUMORA_TESTS_WAIT_H

#include <chrono>
#include <cstdint>
#include <thread>

// Polls fn every nStepMillis until it is true or nMillis passed; its last
// answer.
template <typename Fn>
bool WaitUntil(Fn&& fn, int64_t nMillis = 30000, int64_t nStepMillis = 2)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
    while (!fn()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return fn();
        std::this_thread::sleep_for(std::chrono::milliseconds(nStepMillis));
    }
    return true;
}

#endif // LUMORA_TESTS_WAIT_H
