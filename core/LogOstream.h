#ifndef HAL_CORE_LOGOSTREAM_H
#define HAL_CORE_LOGOSTREAM_H

#include <ostream>
#include <string>
#include <type_traits>

#include "core/LogCallback.h"
#include "core/LogStreambuf.h"
#include "norv/IpAddr.h"

namespace Hal {

// A stream that delivers each flushed line to one callback. While the
// callback is null, insertions are skipped entirely: nothing is converted and
// no formatting state changes.
class LogOstream : public std::ostream {
public:
    explicit LogOstream(LogCallback* cb);
    ~LogOstream() override;
    LogOstream(LogOstream const&) = delete;
    LogOstream& operator=(LogOstream const&) = delete;

    // Starts a line: stores the site that the next flush reports.
    LogOstream& operator()(LogLevel level, char const* file, unsigned int line, bool flag);

    LogCallback* callback() const { return m_buf.callback(); }
    std::string str() const { return m_buf.str(); }

private:
    LogStreambuf m_buf;
};

// Guarded insertion for every value type. Enumerations print as int;
// addresses through IpAddr::to_string with the prefix length shown.
template <class T>
LogOstream& operator<<(LogOstream& os, T const& value) {
    if (os.callback() == nullptr) {
        return os;
    }
    std::ostream& base = os;
    if constexpr (std::is_enum<T>::value) {
        base << static_cast<int>(value);
    } else if constexpr (std::is_base_of<norvcpp::IpAddr, T>::value) {
        base << value.to_string(1, 0);
    } else if constexpr (std::is_same<T, unsigned char>::value) {
        base << static_cast<char>(value);
    } else {
        base << value;
    }
    return os;
}

// Manipulators such as std::hex: applied only while a callback is present.
LogOstream& operator<<(LogOstream& os, std::ios_base& (*manip)(std::ios_base&));

// std::endl and std::flush always act: the flush empties the buffer even when
// nobody listens.
LogOstream& operator<<(LogOstream& os, std::ostream& (*manip)(std::ostream&));

}  // namespace Hal

#endif
