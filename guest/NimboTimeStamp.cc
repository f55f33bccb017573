#include "guest/NimboTimeStamp.h"

#include <chrono>

#include "base/TimeSource.h"

namespace Hal {

NimboTimeStamp::NimboTimeStamp(bool now) {
    if (now) {
        timenow();
    }
}

void NimboTimeStamp::timenow() {
    int64_t usec = std::chrono::duration_cast<std::chrono::microseconds>(Time::sinceEpoch()).count();
    // Floor division, so that a clock before the epoch keeps microseconds
    // within a second, with the seconds sign-extended.
    int64_t secs = usec / 1000000;
    int64_t rest = usec % 1000000;
    if (rest < 0) {
        rest += 1000000;
        --secs;
    }
    m_secs = static_cast<uint64_t>(secs);
    m_usecs = static_cast<uint32_t>(rest);
}

}  // namespace Hal
