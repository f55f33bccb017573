#include "base/FdWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace Hal {
namespace Time {

namespace {

Duration const kSlice = std::chrono::milliseconds(2);

}  // namespace

int waitReadable(int fd, Duration timeout) {
    Duration deadline = now() + timeout;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, 0);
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
        Duration left = deadline - now();
        if (left <= Duration::zero()) {
            return 0;
        }
        sleepFor(std::min(left, kSlice));
    }
}

}  // namespace Time
}  // namespace Hal
