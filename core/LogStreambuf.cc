/*
 * Buffers the text of one log line and, on each sync, sends it with the stored level, file, line
 * and flag to the callback.
 */
#include "core/LogStreambuf.h"

namespace Hal {

LogStreambuf::LogStreambuf(LogCallback* cb)
    : std::stringbuf(std::ios_base::in | std::ios_base::out), m_callback(cb) {}

void LogStreambuf::setSite(LogLevel level, char const* file, unsigned int line, bool flag) {
    m_level = level;
    m_file = file;
    m_line = line;
    m_flag = flag;
}

int LogStreambuf::sync() {
    if (m_callback != nullptr) {
        std::string text = str();
        m_callback->log(m_level, text, m_file, m_line, m_flag);
    }
    // Emptied even without a callback, so each flush starts a fresh line and text never piles up.
    str(std::string());
    return 0;
}

}  // namespace Hal
