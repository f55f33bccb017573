/*
 * Splits a raw kernel uevent buffer into name=value pairs. It skips the header up to the header's
 * first NUL, then cuts each NUL-ended string at its first "=" into the variable map.
 */
#include "dev/udev/Uevent.h"

#include <cstring>

namespace Hal {

void Uevent::clear() {
    eventVars_.clear();
}

bool Uevent::initializeWithMessage(char const* msg, int len) {
    clear();
    if (msg == nullptr || len <= 0) {
        return true;
    }
    std::size_t const end = static_cast<std::size_t>(len);
    // The header is not a variable.
    char const* nul = static_cast<char const*>(std::memchr(msg, '\0', end));
    // With no NUL at all the whole buffer counts as header, and no variable is read.
    std::size_t at = nul == nullptr ? end : static_cast<std::size_t>(nul - msg) + 1;
    while (at < end) {
        nul = static_cast<char const*>(std::memchr(msg + at, '\0', end - at));
        std::size_t stop = nul == nullptr ? end : static_cast<std::size_t>(nul - msg);
        std::string entry(msg + at, stop - at);
        // After the last string this moves past end, which stops the loop; "add@/x", NUL,
        // "ACTION=add" yields ACTION = "add".
        at = stop + 1;
        std::string::size_type eq = entry.find('=');
        if (eq != std::string::npos) {
            eventVars_[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    return true;
}

}  // namespace Hal
