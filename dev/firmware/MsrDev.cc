/*
 * Reads model-specific registers through the kernel's msr device file. The constructor opens the
 * file, read seeks to the register number and assembles eight bytes, and write refuses. One
 * class-wide lock serializes calls from every MsrDev object.
 */
#include "dev/firmware/MsrDev.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "base/HalRoot.h"
#include "core/LogDev.h"

namespace Hal {

char const msrPrefix[] = "MSR";
char const msrFileIo[] = "File I/O Error";

// One mutex for the whole class, so reads through different MsrDev objects also take turns.
template <>
DevMutex StaticLockable<MsrDev>::lock_("MsrDev");

namespace {

char const kSite[] = "MsrDev";

}  // namespace

MsrDev::MsrDev(std::string const& path) : fd(-1) {
    fd = ::open(rootedPath(path).c_str(), O_RDWR);
    if (fd == -1) {
        throw MsrFileIoErr("", kSite, __LINE__);
    }
}

MsrDev::~MsrDev() {
    if (fd != -1) {
        ::close(fd);
    }
}

unsigned long long MsrDev::read(unsigned short reg) {
    std::lock_guard<DevMutex> guard(lock_);
    // The seek and the read that follows must stay under the lock, since both use the one file
    // offset.
    if (lseek(fd, reg, SEEK_SET) < 0) {
        throw MsrFileIoErr("", kSite, __LINE__);
    }
    unsigned char bytes[8];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;  // a short file reports no error of its own
            }
            throw MsrFileIoErr("Can't read PROCHOT:", kSite, __LINE__);
        }
        got += static_cast<size_t>(n);
    }
    unsigned long long value = 0;
    // Bytes arrive least significant first: 01 00 00 00 00 00 00 00 becomes 1.
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, __FILE__, __LINE__, true)
        << "MSR register 0x" << std::hex << reg << ":0x" << value << std::endl;
    return value;
}

void MsrDev::write(unsigned short, unsigned long long) {
    std::lock_guard<DevMutex> guard(lock_);
    errno = ENOTSUP;
    throw MsrFileIoErr("", kSite, __LINE__);
}

}  // namespace Hal
