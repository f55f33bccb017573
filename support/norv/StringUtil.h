#ifndef NORVUTIL_STRINGUTIL_H
#define NORVUTIL_STRINGUTIL_H

#include <string>
#include <vector>

namespace norvutil {

class StringUtil {
public:
    // Splits `s` at every `delim`; with `limit` > 0 into at most `limit`
    // pieces, the last holding the rest. Empty pieces are kept.
    static std::vector<std::string> split(std::string const& s, char delim, unsigned int limit = 0);
};

}  // namespace norvutil

#endif
