#include "svc/watchdog/WatchdogSvc.h"

#include <cerrno>
#include <cstdio>

namespace Hal {

WatchdogSvc::~WatchdogSvc() = default;

void WatchdogSvc::reportErrno(char const* text, int err) {
    errno = err;
    std::perror(text);
}

void WatchdogSvc::roundupInterval(uint16_t* interval) {
    if (interval == nullptr) {
        return;
    }
    // A zero step would divide by zero; it means no granularity.
    uint32_t s = step == 0 ? 1 : step;
    uint16_t r = static_cast<uint16_t>(s * ((*interval + s - 1) / s));
    if (r == 0 || r < minInterval) {
        *interval = minInterval;
    } else if (r > maxInterval) {
        *interval = maxInterval;
    } else {
        *interval = r;
    }
}

}  // namespace Hal
