// The system's paths as the process opens them.
#include <sys/stat.h>

#include <cerrno>

#include "base/HalRoot.h"
#include "fwm/fwm_internal.h"

namespace Hal {
namespace Fwm {

std::string rooted(char const* path) {
    return path != nullptr ? rootedPath(path) : std::string();
}

std::FILE* openRooted(char const* path, char const* mode) {
    if (path == nullptr) {
        return nullptr;
    }
    return std::fopen(rooted(path).c_str(), mode);
}

bool existsRooted(char const* path) {
    struct stat st;
    return path != nullptr && ::stat(rooted(path).c_str(), &st) == 0;
}

}  // namespace Fwm
}  // namespace Hal

extern "C" int create_fwmgr_dir(void) {
    std::string const dir = Hal::Fwm::rooted(FWM_STATE_DIR);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        return 0;
    }
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
