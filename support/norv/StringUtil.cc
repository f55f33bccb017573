/*
 * Splits a string at a delimiter, keeping empty pieces, optionally capping the piece count.
 */
#include "norv/StringUtil.h"

namespace norvutil {

std::vector<std::string> StringUtil::split(std::string const& s, char delim, unsigned int limit) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        // With limit 2, "a,b,c" stores "a", then "b,c" whole; empty input yields one empty piece.
        if (limit > 0 && out.size() + 1 == limit) {
            out.push_back(s.substr(start));
            break;
        }
        std::string::size_type pos = s.find(delim, start);
        if (pos == std::string::npos) {
            out.push_back(s.substr(start));
            break;
        }
        out.push_back(s.substr(start, pos - start));
        start = pos + 1;
    }
    return out;
}

}  // namespace norvutil
