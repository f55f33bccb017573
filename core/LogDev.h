#ifndef HAL_CORE_LOGDEV_H
#define HAL_CORE_LOGDEV_H

#include "core/LogCallback.h"
#include "core/LogOstream.h"

namespace Hal {

// Holds the host's log callback for the whole process. Set while the host
// starts up, before other threads log; it has no lock.
class LogDev {
public:
    LogDev() = default;
    ~LogDev() = default;

    void setCallback(LogCallback* cb) { m_callback = cb; }
    LogCallback* getCallback() const { return m_callback; }

    // The singleton, created on first use.
    static LogDev& instance();

    // The stream every log site puts on its stack. It reads the callback once,
    // when constructed.
    class Ostream : public LogOstream {
    public:
        Ostream();
    };

private:
    LogCallback* m_callback = nullptr;
};

}  // namespace Hal

#endif
