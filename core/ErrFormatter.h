#ifndef HAL_CORE_ERRFORMATTER_H
#define HAL_CORE_ERRFORMATTER_H

#include <string>

namespace Hal {

// Composes "prefix: text detail" and, when a file is named, " at file:line".
// The blank after the text is always written, so callers that want a
// separator start their detail with it.
class ErrFormatter {
public:
    static void format(std::string& out, char const* prefix, char const* text, std::string const& detail);
    static void format(std::string& out, char const* prefix, char const* text, std::string const& detail,
                       std::string const& file, unsigned int line);
};

}  // namespace Hal

#endif
