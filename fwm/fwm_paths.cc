// The system's paths as the process opens them.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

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

// A result of 0 comes from a missing file, content that does not start with an integer, or a
// stored zero, and callers cannot tell these apart.
int readCounter(char const* path) {
    std::FILE* f = openRooted(path, "r");
    if (f == nullptr) {
        return 0;
    }
    int count = 0;
    if (std::fscanf(f, "%d", &count) != 1) {
        count = 0;
    }
    std::fclose(f);
    return count;
}

bool writeCounter(char const* path, int count) {
    std::FILE* f = openRooted(path, "w");
    if (f == nullptr) {
        return false;
    }
    bool const written = std::fprintf(f, "%d", count) > 0;
    // The close counts as part of the write, since buffered output may only reach the file when it
    // is closed.
    if (std::fclose(f) != 0 || !written) {
        return false;
    }
    // Success is judged by reading the file back, so a value that was written but reads back
    // differently still fails.
    return readCounter(path) == count;
}

bool clearCounter(char const* path) {
    if (path != nullptr) {
        std::remove(rooted(path).c_str());
    }
    // The result of remove is ignored: a file that was already missing counts as cleared, and so
    // does a remaining file that reads back as 0.
    return readCounter(path) == 0;
}

}  // namespace Fwm
}  // namespace Hal

extern "C" int create_fwmgr_dir(void) {
    std::string const dir = Hal::Fwm::rooted(FWM_STATE_DIR);
    // EEXIST is also returned when a plain file has that name, so the stat below checks that a
    // directory is really there.
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        return 0;
    }
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
