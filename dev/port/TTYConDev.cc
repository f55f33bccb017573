/*
 * Reads and sets a serial console's line speed, translating between BAUD codes and termios speeds
 * through one five-row table. Each call takes the class lock, opens the rooted device path anew,
 * and reads the attributes through the backend before changing or checking them; the ScopedFd
 * closes the device when the call ends.
 */
#include "dev/port/TTYConDev.h"

#include <fcntl.h>

#include <cerrno>
#include <mutex>

#include "base/HalRoot.h"
#include "base/ScopedFd.h"

namespace Hal {

char const ttyCon[] = "TTYDev";
char const ttyConBadParm[] = "Bad Parameter";
char const ttyConOpen[] = "open error";
char const ttyConIo[] = "I/O error";

template <>
DevMutex StaticLockable<TTYConDev>::lock_("TTYConDev");

namespace {

char const kSource[] = "TTYConDev";

struct SpeedRow {
    BAUD baud;
    speed_t speed;
};

SpeedRow const kSpeeds[] = {
    {BAUD_9600, B9600},   {BAUD_19200, B19200},   {BAUD_38400, B38400},
    {BAUD_57600, B57600}, {BAUD_115200, B115200},
};

// Codes outside the table throw TTYConBadParmErr; setBaud converts before opening the device, so a
// bad code never touches it.
speed_t toSpeed(BAUD baud) {
    for (SpeedRow const& row : kSpeeds) {
        if (row.baud == baud) {
            return row.speed;
        }
    }
    throw TTYConBadParmErr();
}

BAUD toBaud(speed_t speed) {
    for (SpeedRow const& row : kSpeeds) {
        if (row.speed == speed) {
            return row.baud;
        }
    }
    throw TTYConBadParmErr();
}

}  // namespace

TTYConDev::TTYConDev(std::string const& path, Hw::Backend& hw) : m_path(path), m_hw(hw) {}

int TTYConDev::openLine() {
    // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    int fd = ::open(rootedPath(m_path).c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw TTYConOpenErr();
    }
    return fd;
}

void TTYConDev::setBaud(BAUD baud) {
    std::lock_guard<DevMutex> lock(lock_);
    speed_t speed = toSpeed(baud);
    ScopedFd fd(openLine());
    Hw::Backend::TermAttrs attrs{};
    int err = m_hw.tcGetAttr(fd.get(), attrs);
    if (err != 0) {
        // The backend returns the error number; the exception takes it from errno.
        errno = err;
        throw TTYConIoErr(kSource, __LINE__);
    }
    attrs.inSpeed = speed;
    attrs.outSpeed = speed;
    err = m_hw.tcSetAttr(fd.get(), TCSANOW, attrs);
    if (err != 0) {
        errno = err;
        throw TTYConIoErr(kSource, __LINE__);
    }
}

BAUD TTYConDev::getBaud() {
    std::lock_guard<DevMutex> lock(lock_);
    ScopedFd fd(openLine());
    Hw::Backend::TermAttrs attrs{};
    int err = m_hw.tcGetAttr(fd.get(), attrs);
    if (err != 0) {
        errno = err;
        throw TTYConIoErr(kSource, __LINE__);
    }
    // An input speed of 0 means "same as output".
    if (attrs.inSpeed != attrs.outSpeed && attrs.inSpeed != 0) {
        throw TTYConBadParmErr();
    }
    // Input 0 with output B9600 gives BAUD_9600; input B19200 against output B9600 has already
    // thrown above.
    return toBaud(attrs.outSpeed);
}

}  // namespace Hal
