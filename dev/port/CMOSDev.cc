/*
 * Gives access to the CMOS registers: port I/O through the hardware backend, and NVRAM bytes
 * through the /dev/nvram device. The constructor must first be granted the port range. getNvram
 * and setNvram map a register number to a device offset, take the class lock, and open the device
 * afresh on each call. setNvram keeps the two checksum bytes in step with the byte it changes.
 */
#include "dev/port/CMOSDev.h"

#include <fcntl.h>

#include <cerrno>
#include <mutex>

#include "base/HalRoot.h"
#include "base/ScopedFd.h"

namespace Hal {

char const cmos[] = "cmos";
char const cmosIo[] = "I/O failure";
char const cmosOpen[] = "failed to open";
char const cmosMap[] = "mapping failure";
char const cmosSeek[] = "seek failure";
char const cmosBadParm[] = "invalid parameter";

// One lock for every CMOSDev, so NVRAM updates from all instances are serialised.
template <>
DevMutex StaticLockable<CMOSDev>::lock_("CMOSDev");

namespace {

char const kNvramPath[] = "/dev/nvram";
// The clock registers before the NVRAM device's first byte.
unsigned int const kFirstReg = 14;
unsigned int const kLastReg = 127;
off_t const kSumHigh = 0x30;
off_t const kSumLow = 0x31;

unsigned int const kGrantFrom = 0;
unsigned int const kGrantCount = 0x3FF;

off_t offsetOf(unsigned int reg) {
    if (reg < kFirstReg || reg > kLastReg) {
        throw CMOSBadParmErr();
    }
    // Register 14 is offset 0 and register 127 is offset 113; 13 or 128 throws.
    return static_cast<off_t>(reg - kFirstReg);
}

int openNvram(int flags) {
    int fd = ::open(rootedPath(kNvramPath).c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        throw CMOSOpenErr();
    }
    return fd;
}

// A byte that was not read must not reach the caller or a checksum: a short
// read (a device shorter than the register) fails like an error.
unsigned char readAt(int fd, off_t off) {
    unsigned char b = 0;
    if (::pread(fd, &b, 1, off) != 1) {
        throw CMOSIoErr();
    }
    return b;
}

void writeAt(int fd, off_t off, unsigned char b) {
    if (::pwrite(fd, &b, 1, off) != 1) {
        throw CMOSIoErr();
    }
}

}  // namespace

CMOSDev::CMOSDev(Hw::Backend& hw) : m_hw(hw) {
    // Ports 0 through 0x3FF are requested; a refusal makes construction fail.
    if (m_hw.ioperm(kGrantFrom, kGrantCount, 1) != 0) {
        throw CMOSIoErr();
    }
}

unsigned char CMOSDev::inByte(unsigned int port) {
    // The caller gets 0xFF unless the backend stores a byte.
    unsigned char value = 0xFF;
    m_hw.inByte(port, value);
    return value;
}

void CMOSDev::outByte(unsigned char value, unsigned int port) {
    m_hw.outByte(value, port);
}

int CMOSDev::ioPl(int level) {
    int err = m_hw.iopl(level);
    if (err != 0) {
        // Turns the backend's error number into errno and a -1 return.
        errno = err;
        return -1;
    }
    return 0;
}

unsigned char CMOSDev::getNvram(unsigned int reg, unsigned char mask) {
    // A bad register throws before the lock is taken or the device is opened.
    off_t off = offsetOf(reg);
    std::lock_guard<DevMutex> lock(lock_);
    ScopedFd fd(openNvram(O_RDONLY));
    return readAt(fd.get(), off) & mask;
}

void CMOSDev::setNvram(unsigned char value, unsigned int reg, unsigned char mask) {
    off_t off = offsetOf(reg);
    std::lock_guard<DevMutex> lock(lock_);
    ScopedFd fd(openNvram(O_RDWR));
    // The checksum is read before anything is written, so a failed read leaves the device
    // unchanged. The checksum bytes are device offsets used directly, not through offsetOf.
    unsigned char old = readAt(fd.get(), off);
    unsigned char now = static_cast<unsigned char>((old & ~mask) | value);
    unsigned int sum =
        (static_cast<unsigned int>(readAt(fd.get(), kSumHigh)) << 8) | readAt(fd.get(), kSumLow);
    writeAt(fd.get(), off, now);
    // The checksum moves by the change in the byte, modulo 16 bits: sum 0x0100, old 0x05 and new
    // 0x03 give 0x00FE.
    sum = (sum + now - old) & 0xFFFF;
    writeAt(fd.get(), kSumHigh, static_cast<unsigned char>(sum >> 8));
    writeAt(fd.get(), kSumLow, static_cast<unsigned char>(sum));
}

}  // namespace Hal
