#ifndef HAL_CORE_BASICERR_H
#define HAL_CORE_BASICERR_H

#include <cerrno>
#include <sstream>
#include <string>

#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "core/ErrnoStrFormatter.h"
#include "core/SvcErr.h"

namespace Hal {

// A concrete error made of two constant strings (the raising unit's prefix and
// the failure's text), a base kind and a formatter. Each combination is its
// own type, so a handler can catch one failure, its kind or its family. The
// text is composed once, here; what() only returns it.
//
// errno is saved on entry and restored before the formatter runs, so that
// building the detail cannot disturb the system error an ErrnoErr reports.
template <char const* Prefix, char const* Text, class Base, class Formatter>
class BasicErr : public Base {
public:
    BasicErr() { Formatter::format(m_what, Prefix, Text, std::string()); }

    BasicErr(char const* file, unsigned int line) {
        int err = errno;
        std::string f(file);
        errno = err;
        Formatter::format(m_what, Prefix, Text, std::string(), f, line);
    }

    BasicErr(std::ostringstream& detail, char const* file = "", unsigned int line = 0) {
        int err = errno;
        std::string d = detail.str();
        std::string f(file);
        errno = err;
        Formatter::format(m_what, Prefix, Text, d, f, line);
    }

    template <class T>
    BasicErr(T const* detail, char const* file = "", unsigned int line = 0) {
        int err = errno;
        std::basic_string<T> d;
        if (detail != nullptr) {
            d = detail;
        }
        std::string f(file);
        std::string narrow(d.begin(), d.end());
        errno = err;
        Formatter::format(m_what, Prefix, Text, narrow, f, line);
    }

    template <class T>
    BasicErr(T const& value, char const* file = "", unsigned int line = 0) {
        int err = errno;
        std::ostringstream os;
        os << value;
        std::string d = os.str();
        std::string f(file);
        errno = err;
        Formatter::format(m_what, Prefix, Text, d, f, line);
    }

    ~BasicErr() override = default;

    char const* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

}  // namespace Hal

#endif
