/*
 * Sets the host console's speed by sending a command into the console shell's pipe, which is
 * opened once in the constructor and closed in the destructor. Speed text comes from the shared
 * rate table.
 */
#include "dev/card/SccpConShDev.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "base/HalRoot.h"
#include "dev/card/MkSccpConShDev.h"
#include "dev/card/SccpRates.h"

namespace Hal {

std::string const ConShPath("/var/run/tullvane.fifo");

SccpConShDev::SccpConShDev(std::string const& path) : m_lock("SccpConShDev") {
    // Opening read-write means the open does not wait for the shell to be reading the FIFO.
    m_fd = ::open(rootedPath(path).c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        throw SccpConShOpenErr();
    }
}

// The constructor throws on a failed open, so m_fd is always an open descriptor here.
SccpConShDev::~SccpConShDev() {
    ::close(m_fd);
}

void SccpConShDev::setBaud(BAUD baud) {
    // Holding the lock keeps two commands from interleaving in the pipe.
    std::lock_guard<DevMutex> lock(m_lock);
    char const* text = sccpRateText(baud);
    if (text == nullptr) {
        throw SccpConShBadParmErr();
    }
    // The shell reads NUL-terminated commands.
    std::string cmd = std::string("SET SPEED NEW ") + text;
    ssize_t n;
    do {
        // Sends the NUL as well; for BAUD_9600, "SET SPEED NEW 9600" is 18 characters, so 19 bytes
        // are written.
        n = ::write(m_fd, cmd.c_str(), cmd.size() + 1);
    } while (n < 0 && errno == EINTR);
    // A short write is not resumed; it is reported as an error.
    if (n != static_cast<ssize_t>(cmd.size() + 1)) {
        throw SccpConShIoErr();
    }
}

BAUD SccpConShDev::getBaud() {
    return BAUD_NONE;
}

}  // namespace Hal
