/*
 * Builds the message like ErrFormatter and adds the system text for errno between the detail and
 * the location.
 */
#include "core/ErrnoStrFormatter.h"

#include <cerrno>
#include <cstring>

#include "core/ErrFormatter.h"

namespace Hal {

void ErrnoStrFormatter::format(std::string& out, char const* prefix, char const* text,
                               std::string const& detail) {
    format(out, prefix, text, detail, std::string(), 0);
}

void ErrnoStrFormatter::format(std::string& out, char const* prefix, char const* text,
                               std::string const& detail, std::string const& file, unsigned int line) {
    int err = errno;
    char buf[256];
    // The GNU strerror_r returns the text, which may not be in buf.
    std::string sysText = strerror_r(err, buf, sizeof buf);
    // The four-argument form is used so that ErrFormatter writes no location and the bracket can
    // precede it, as in "P: T d [No such file or directory] at x.cc:5".
    ErrFormatter::format(out, prefix, text, detail);
    out += " [";
    out += sysText;
    out += ']';
    if (!file.empty()) {
        out += " at ";
        out += file;
        out += ':';
        out += std::to_string(line);
    }
}

}  // namespace Hal
