#ifndef HAL_TESTS_SIM_RUNNINGTHREAD_H
#define HAL_TESTS_SIM_RUNNINGTHREAD_H

#include <future>
#include <thread>
#include <utility>

namespace HalSim {

// Starts `body` on a new thread and returns once that thread is running it.
// Tests fork children right after starting a peer: a child must not copy a
// thread still being set up. Under the address sanitizer such a thread holds
// the allocator's lock for a moment, and the child, which has a copy of that
// lock but not of its holder, then waits on it for good at its first
// allocation.
template <class F>
std::thread runningThread(F body) {
    std::promise<void> started;
    std::future<void> running = started.get_future();
    std::thread t([started = std::move(started), body = std::move(body)]() mutable {
        started.set_value();
        body();
    });
    running.wait();
    return t;
}

}  // namespace HalSim

#endif
