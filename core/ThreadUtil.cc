/*
 * Hands sleeping to the time source, so a fake clock governs it.
 */
#include "core/ThreadUtil.h"

#include "base/TimeSource.h"

namespace Hal {

void ThreadUtil::sleep(unsigned long ms) {
    Time::sleepMs(ms);
}

}  // namespace Hal
