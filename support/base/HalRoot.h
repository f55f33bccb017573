#ifndef HAL_BASE_HALROOT_H
#define HAL_BASE_HALROOT_H

#include <string>

namespace Hal {

// Name of the environment variable that re-roots every absolute path the
// system opens. Unset in production; tests point it at a fixture tree.
extern char const* const kHalRootEnv;

// Returns `path` prefixed with the directory in HAL_ROOT when that variable is
// set and `path` is absolute; otherwise `path` unchanged. The variable is read
// on every call so a test can switch roots between cases.
std::string rootedPath(std::string const& path);

}  // namespace Hal

#endif
