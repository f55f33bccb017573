#ifndef HAL_DEV_SCCPUBOOTDEV_H
#define HAL_DEV_SCCPUBOOTDEV_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/DevMutex.h"
#include "dev/card/SccpUbootErr.h"
#include "svc/con/BAUD.h"

// The library is built with 64-bit file offsets on every target; a user built
// otherwise would disagree with it about envOffset. The package's compile
// flags (pkg-config, the CMake targets) carry the setting.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64, as the package's compile flags say");

namespace Hal {

// The switch card's boot-loader environment: read straight from the boot
// flash, changed only through the environment tool "/bin/ubootenv" (run by
// the command runner), so every query reads the flash afresh.
class SccpUbootDev {
public:
    // Bytes read from the environment's start on each query.
    static constexpr std::size_t kEnvBytes = 0x20000;

    // Opens the flash at `path` (under the root) read-only. Throws
    // SccpUbootFlashOpenErr.
    explicit SccpUbootDev(std::string const& path);
    ~SccpUbootDev();
    SccpUbootDev(SccpUbootDev const&) = delete;
    SccpUbootDev& operator=(SccpUbootDev const&) = delete;

    // Whether the environment's quiet entry says yes. Throws
    // SccpUbootFlashSeekErr and SccpUbootFlashBadEntryErr.
    bool isQuietSet();
    // The environment's console rate. Throws SccpUbootFlashSeekErr and
    // SccpUbootFlashBadRateErr.
    BAUD getBaud();
    // Runs the tool only when the flag differs; the errors of isQuietSet pass
    // on, so an environment without a quiet entry does not get one here.
    // Throws SccpUbootIoErr when the tool fails.
    void setQuiet(bool on);
    // Throws SccpUbootBadParmErr for a rate outside the table and
    // SccpUbootIoErr when the tool fails.
    void setBaud(BAUD baud);
    // The quiet flag as the tool reports it. Throws SccpUbootEnvOpenErr when
    // the tool cannot be started.
    bool quietGet();

    // The readers behind the queries, for any bytes.
    // Offset of the environment in a flash of `size` bytes (negative when the
    // size is unknown).
    static off_t envOffset(long long size);
    // The quiet flag, or the rate, in `len` bytes read from the environment's
    // start (its 5-byte header included); the first occurrence of the key
    // counts. Throw as isQuietSet and getBaud do.
    static bool quietIn(char const* block, std::size_t len);
    static BAUD baudIn(char const* block, std::size_t len);
    // Whether the first line the tool printed reports the flag set.
    static bool quietLine(std::string const& output);

private:
    // Reads the environment block into `buf`; the count read.
    std::size_t readEnv(std::vector<char>& buf);
    void runTool(std::string const& args);

    DevMutex m_lock;
    int m_fd;
    std::string m_path;
    std::vector<char> m_quietBuf;
    std::vector<char> m_baudBuf;
};

}  // namespace Hal

#endif
