#ifndef HAL_CORE_ERRNOSTRFORMATTER_H
#define HAL_CORE_ERRNOSTRFORMATTER_H

#include <string>

namespace Hal {

// As ErrFormatter, with the system's text for the calling thread's errno in
// brackets before the location. errno is read before anything else is done.
class ErrnoStrFormatter {
public:
    static void format(std::string& out, char const* prefix, char const* text, std::string const& detail);
    static void format(std::string& out, char const* prefix, char const* text, std::string const& detail,
                       std::string const& file, unsigned int line);
};

}  // namespace Hal

#endif
