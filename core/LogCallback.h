#ifndef HAL_CORE_LOGCALLBACK_H
#define HAL_CORE_LOGCALLBACK_H

#include <string>

#include "core/LogLevel.h"

namespace Hal {

// Implemented by the host. The core never owns, copies or deletes it; log()
// may be called from several threads at once and must not throw.
class LogCallback {
public:
    virtual ~LogCallback() = default;
    virtual void log(LogLevel level, std::string const& text, char const* file, unsigned int line,
                     bool flag) = 0;
};

}  // namespace Hal

#endif
