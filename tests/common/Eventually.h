#ifndef HAL_TESTS_EVENTUALLY_H
#define HAL_TESTS_EVENTUALLY_H

#include <chrono>
#include <thread>

// How many times slower than natively this build's tests run: an emulator
// runs a 32-bit build's several times slower. Limits on real time are that
// many times longer.
#ifndef HAL_TEST_TIME_SCALE
#define HAL_TEST_TIME_SCALE 1
#endif

namespace HalTest {

constexpr int kTimeScale = HAL_TEST_TIME_SCALE;

// Work done by real threads is awaited on real time, never unbounded: true as
// soon as `pred` holds, false once `limit` (scaled) has passed without it.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto end = std::chrono::steady_clock::now() + limit * kTimeScale;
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
