/*
 * Reads and writes the switch card's CPLD registers, one driver ioctl per access through the
 * hardware backend. Each access takes the recursive instance lock, so a caller already holding it
 * can nest calls.
 */
#include "dev/card/SccpCpldDev.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "base/HalRoot.h"

namespace Hal {

namespace {

char const kNode[] = "/dev/cpld";
// The driver's requests: direction, type 'F', number, size 1.
unsigned long const kReadReq = 0x80014602UL;
unsigned long const kWriteReq = 0x40014603UL;

}  // namespace

SccpCpldDev::SccpCpldDev(Hw::Backend& hw) : InstLockable("SccpCpldDev"), m_hw(hw) {
    // Non-blocking, so opening the node does not wait on the driver.
    m_fd = ::open(rootedPath(kNode).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        throw SccpCpldOpenErr();
    }
}

SccpCpldDev::~SccpCpldDev() {
    if (m_fd != -1) {
        ::close(m_fd);
    }
}

unsigned char SccpCpldDev::read(unsigned int index) const {
    std::lock_guard<DevMutex> lock(instLock());
    int value = 0;
    // The driver returns the register in `value`; only its low byte is kept.
    if (m_hw.cpldIoctl(m_fd, kReadReq, index, value) != 0) {
        throw SccpCpldRdErr(index);
    }
    return static_cast<unsigned char>(value & 0xFF);
}

void SccpCpldDev::write(unsigned int index, unsigned int value) {
    std::lock_guard<DevMutex> lock(instLock());
    int result = 0;
    // The register index goes in the upper 16 bits and the value in the lower 16; index 3 with
    // value 0x5A gives 0x3005A.
    unsigned long arg = static_cast<unsigned long>(index) * 65536UL + value;
    if (m_hw.cpldIoctl(m_fd, kWriteReq, arg, result) != 0) {
        throw SccpCpldWrErr(index);
    }
}

}  // namespace Hal
