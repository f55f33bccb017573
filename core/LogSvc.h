#ifndef HAL_CORE_LOGSVC_H
#define HAL_CORE_LOGSVC_H

#include "core/LogCallback.h"

namespace Hal {

// The host's entry point for logging: install (or clear, with null) the
// callback that receives the core's log lines.
class LogSvc {
public:
    static void setCallback(LogCallback* cb);
    static LogCallback* getCallback();
};

}  // namespace Hal

#endif
