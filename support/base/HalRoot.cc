/*
 * Maps absolute paths under the directory named by HAL_ROOT, read on each call.
 */
#include "base/HalRoot.h"

#include <cstdlib>

namespace Hal {

char const* const kHalRootEnv = "HAL_ROOT";

std::string rootedPath(std::string const& path) {
    char const* root = std::getenv(kHalRootEnv);
    if (root == nullptr || *root == '\0' || path.empty() || path[0] != '/') {
        return path;
    }
    std::string out(root);
    // Trailing slashes are stripped, so root "/tmp/r/" with "/dev/ttyS0" gives "/tmp/r/dev/ttyS0".
    while (!out.empty() && out.back() == '/') {
        out.pop_back();
    }
    return out + path;
}

}  // namespace Hal
