#ifndef HAL_TESTS_EVENTUALLY_H
#define HAL_TESTS_EVENTUALLY_H

#include <chrono>
#include <thread>

namespace HalTest {

// Work done by real threads is awaited on real time, never unbounded: true as
// soon as `pred` holds, false once `limit` has passed without it.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace HalTest

#endif
