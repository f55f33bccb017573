#ifndef HAL_CORE_LOGSTREAMBUF_H
#define HAL_CORE_LOGSTREAMBUF_H

#include <sstream>

#include "core/LogCallback.h"
#include "core/LogLevel.h"

namespace Hal {

// Collects one line and hands it to the callback on every flush.
class LogStreambuf : public std::stringbuf {
public:
    explicit LogStreambuf(LogCallback* cb);
    ~LogStreambuf() override = default;

    LogCallback* callback() const { return m_callback; }
    void setSite(LogLevel level, char const* file, unsigned int line, bool flag);

protected:
    int sync() override;

private:
    LogCallback* m_callback;
    char const* m_file = nullptr;
    unsigned int m_line = 0;
    LogLevel m_level = LOG_LVL_DEBUG;
    bool m_flag = false;
};

}  // namespace Hal

#endif
