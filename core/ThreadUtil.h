#ifndef HAL_CORE_THREADUTIL_H
#define HAL_CORE_THREADUTIL_H

namespace Hal {

class ThreadUtil {
public:
    // Suspends the calling thread for `ms` milliseconds of the system's time
    // source (no real time under a test's fake clock).
    static void sleep(unsigned long ms);
};

}  // namespace Hal

#endif
