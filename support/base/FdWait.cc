/*
 * Two poll()-based waits on a descriptor that follow Hal::Time. When source() is the
 * MonotonicSource, one poll() blocks for the whole remaining time. On any other clock,
 * waitReadable polls without blocking and sleeps a slice on Hal::Time between checks.
 * waitReadyUntil instead blocks in poll() for at most 2 ms of real time per turn, then checks the
 * clock again. In both, EINTR restarts the loop and POLLNVAL is reported as -1 with EBADF.
 */
#include "base/FdWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace Hal {
namespace Time {

namespace {

Duration const kSlice = std::chrono::milliseconds(2);

}  // namespace

int waitReadable(int fd, Duration timeout) {
    Duration deadline = now() + timeout;
    // The production clock is the one poll measures its time-out on: block
    // in the kernel for the whole wait instead of waking every slice.
    bool kernelClock = dynamic_cast<MonotonicSource*>(&source()) != nullptr;
    for (;;) {
        int ms = 0;
        if (kernelClock) {
            // Rounding up means 1.2 ms left becomes 2 ms, never 1, so poll() cannot time out
            // before the deadline. The value is clamped to fit poll()'s int argument.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now()).count();
            ms = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
        }
        pollfd p{fd, POLLIN, 0};
        // With ms at 0 this only samples the descriptor's current state.
        int r = ::poll(&p, 1, ms);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (r > 0) {
            // poll() counts an invalid descriptor as ready, so it must be told apart from a
            // readable one here.
            if ((p.revents & POLLNVAL) != 0) {
                errno = EBADF;
                return -1;
            }
            return 1;
        }
        Duration left = deadline - now();
        if (left <= Duration::zero()) {
            return 0;
        }
        sleepFor(std::min(left, kSlice));
    }
}

int waitReadyUntil(int fd, short events, Duration deadline) {
    bool kernelClock = dynamic_cast<MonotonicSource*>(&source()) != nullptr;
    int const sliceMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kSlice).count());
    for (;;) {
        Duration left = deadline - now();
        int ms = 0;
        if (left > Duration::zero()) {
            // Rounded up, so that a wait never ends just short of the deadline.
            auto whole = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            // For example, 7.3 ms left gives 8 ms on the kernel clock; on any other clock it gives
            // min(8, 2) = 2 ms.
            ms = static_cast<int>(std::min<long long>(whole, kernelClock ? INT_MAX : sliceMs));
        }
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, ms);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (r > 0) {
            if ((p.revents & POLLNVAL) != 0) {
                errno = EBADF;
                return -1;
            }
            return 1;
        }
        // On a clock that is not the kernel's, this exits only once another thread has moved the
        // clock past the deadline.
        if (now() >= deadline) {
            return 0;
        }
    }
}

}  // namespace Time
}  // namespace Hal
