/*
 * Forwards the host's callback to and from the LogDev singleton, which the first call creates.
 */
#include "core/LogSvc.h"

#include "core/LogDev.h"

namespace Hal {

void LogSvc::setCallback(LogCallback* cb) {
    LogDev::instance().setCallback(cb);
}

LogCallback* LogSvc::getCallback() {
    return LogDev::instance().getCallback();
}

}  // namespace Hal
