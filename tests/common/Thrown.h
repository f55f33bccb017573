#ifndef HAL_TESTS_THROWN_H
#define HAL_TESTS_THROWN_H

#include <gtest/gtest.h>

#include <string>

namespace HalTest {

// What an exception of type E thrown by `f` says; fails when none is thrown.
template <class E, class F>
std::string thrownText(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    ADD_FAILURE() << "nothing thrown";
    return std::string();
}

// What an exception of type E thrown by `f` says, or "no error" when `f`
// returns: for tests that expect either.
template <class E, class F>
std::string errorText(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace HalTest

#endif
