#ifndef HAL_DEV_SCCPCONSHDEV_H
#define HAL_DEV_SCCPCONSHDEV_H

#include <string>

#include "core/DevMutex.h"
#include "dev/card/SccpConShErr.h"
#include "svc/con/BAUD.h"

namespace Hal {

// The switch card's host console, whose speed belongs to the console shell
// process: this device only hands that process a speed command through its
// command pipe. The pipe stays open for the life of the object.
class SccpConShDev {
public:
    // Opens the pipe at `path` (under the root) read-write, so that opening
    // never waits for a reader. Throws SccpConShOpenErr.
    explicit SccpConShDev(std::string const& path);
    ~SccpConShDev();
    SccpConShDev(SccpConShDev const&) = delete;
    SccpConShDev& operator=(SccpConShDev const&) = delete;

    // Writes "SET SPEED NEW <rate>" with its NUL in one write. Throws
    // SccpConShBadParmErr for a rate outside the table (nothing is written)
    // and SccpConShIoErr for a failed or short write.
    void setBaud(BAUD baud);
    // Always BAUD_NONE: the shell's speed cannot be read back through the pipe.
    BAUD getBaud();

private:
    DevMutex m_lock;
    int m_fd;
};

}  // namespace Hal

#endif
