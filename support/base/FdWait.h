#ifndef HAL_BASE_FDWAIT_H
#define HAL_BASE_FDWAIT_H

#include "base/TimeSource.h"

namespace Hal {
namespace Time {

// Waits until `fd` is readable (or has hung up), at most `timeout` on
// Hal::Time: 1 when it is, 0 when the time ran out, -1 with errno set when
// the wait failed. On the production clock the kernel's poll waits; on any
// other clock the descriptor is checked every couple of milliseconds of that
// clock, so a fake clock makes a long wait return at once.
int waitReadable(int fd, Duration timeout);

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT; a hang-up or an
// error counts as ready) or the clock reaches `deadline`: 1 ready, 0 the
// deadline passed, -1 with errno set when the wait failed. Unlike
// waitReadable it never moves the clock itself: on the production clock the
// kernel's poll waits, on any other clock the descriptor is looked at every
// couple of milliseconds of real time until another thread (a test) has
// moved the clock past the deadline.
int waitReadyUntil(int fd, short events, Duration deadline);

}  // namespace Time
}  // namespace Hal

#endif
