// Test helper: runs a callable and returns the message of the exception of
// type E that it throws, or "" when it throws nothing.
#ifndef LUMORA_TESTS_FAILURE_OF_H
#define LUMORA_TESTS_FAILURE_OF_H

#include <ios>
#include <string>

template <typename E = std::ios_base::failure, typename F>
std::string FailureOf(F f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}

#endif
