/*
 * Connects each stream to its own LogStreambuf and applies formatting manipulators only while that
 * buffer has a callback.
 */
#include "core/LogOstream.h"

namespace Hal {

// The base is built with no buffer because m_buf is constructed after it; rdbuf attaches m_buf
// once it exists.
LogOstream::LogOstream(LogCallback* cb) : std::ostream(nullptr), m_buf(cb) {
    rdbuf(&m_buf);
}

// Text not yet flushed is discarded with the stream.
LogOstream::~LogOstream() {
    // Detaching first keeps the base stream from pointing at m_buf while the members are
    // destroyed.
    rdbuf(nullptr);
}

LogOstream& LogOstream::operator()(LogLevel level, char const* file, unsigned int line, bool flag) {
    m_buf.setSite(level, file, line, flag);
    return *this;
}

LogOstream& operator<<(LogOstream& os, std::ios_base& (*manip)(std::ios_base&)) {
    if (os.callback() != nullptr) {
        manip(os);
    }
    return os;
}

LogOstream& operator<<(LogOstream& os, std::ostream& (*manip)(std::ostream&)) {
    manip(os);
    return os;
}

}  // namespace Hal
