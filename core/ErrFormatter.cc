/*
 * Builds the message text; the four-argument form passes an empty file, so it never adds a
 * location.
 */
#include "core/ErrFormatter.h"

namespace Hal {

void ErrFormatter::format(std::string& out, char const* prefix, char const* text, std::string const& detail) {
    format(out, prefix, text, detail, std::string(), 0);
}

void ErrFormatter::format(std::string& out, char const* prefix, char const* text, std::string const& detail,
                          std::string const& file, unsigned int line) {
    out.assign(prefix);
    out += ": ";
    out += text;
    out += ' ';
    out += detail;
    // A named file adds its line even when the line is 0: detail "" and file "a.cc" give "P: T  at
    // a.cc:0".
    if (!file.empty()) {
        out += " at ";
        out += file;
        out += ':';
        out += std::to_string(line);
    }
}

}  // namespace Hal
