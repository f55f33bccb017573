/*
 * Creates a pseudo-terminal pair, puts its slave side in raw mode and publishes the slave's name
 * as a symbolic link, then serves reads and writes on the master side. The constructor keeps both
 * descriptors in ScopedFd holders until every step, the link included, has succeeded, and only
 * then moves them into the members that shutdown closes. The link is removed only by a shutdown
 * that found the pair open, and the destructor calls shutdown too.
 */
#include "dev/port/PseudoTerm.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "base/FdWait.h"
#include "base/HalRoot.h"
#include "base/ScopedFd.h"

namespace Hal {

char const ptsPrefix[] = "Psuedo Terminal";
char const ptsFileIo[] = "File I/O Error";

std::string const LCD_TERM_DEV = "/dev/lcd";

namespace {

char const kSource[] = "PseudoTerm";
// The kernel's multiplexer hands out a new pair on each open.
char const kMultiplexer[] = "/dev/ptmx";

[[noreturn]] void fail(unsigned int line) {
    throw PseudoTermErr(kSource, line);
}

// For calls that return their error number instead of setting errno, such as ptsname_r and the
// backend's attribute calls; the exception reports errno.
[[noreturn]] void failWith(int err, unsigned int line) {
    errno = err;
    fail(line);
}

}  // namespace

PseudoTerm::PseudoTerm(std::string const& linkPath, Hw::Backend& hw) : m_linkPath(linkPath) {
    ScopedFd master(::open(kMultiplexer, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.valid()) {
        fail(__LINE__);
    }
    if (::grantpt(master.get()) < 0) {
        fail(__LINE__);
    }
    if (::unlockpt(master.get()) < 0) {
        fail(__LINE__);
    }
    // A name longer than this buffer makes ptsname_r fail with ERANGE, which is then thrown.
    char name[128] = {0};
    int err = ::ptsname_r(master.get(), name, sizeof name);
    if (err != 0) {
        failWith(err, __LINE__);
    }
    if (name[0] == '\0') {
        failWith(ENOTTY, __LINE__);
    }
    m_slavePath = name;
    ScopedFd slave(::open(name, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid()) {
        fail(__LINE__);
    }
    Hw::Backend::TermAttrs attrs{};
    err = hw.tcGetAttr(slave.get(), attrs);
    if (err != 0) {
        failWith(err, __LINE__);
    }
    cfmakeraw(&attrs.tio);
    err = hw.tcSetAttr(slave.get(), TCSANOW, attrs);
    if (err != 0) {
        failWith(err, __LINE__);
    }
    // Any old link at the path is removed first, its result ignored, so that symlink does not fail
    // on a name that already exists.
    std::string link = rootedPath(m_linkPath);
    ::unlink(link.c_str());
    if (::symlink(name, link.c_str()) < 0) {
        fail(__LINE__);
    }
    m_master = master.release();
    m_slave = slave.release();
}

PseudoTerm::~PseudoTerm() {
    shutdown();
}

int PseudoTerm::read(std::vector<unsigned char>& data, int length, long seconds, long microseconds) {
    if (length < 0) {
        errno = EINVAL;
        return -1;
    }
    // A wait of 0 and 0 skips the poll and lets the blocking read wait; 1 and 500000 waits at most
    // 1.5 seconds.
    if (seconds != 0 || microseconds != 0) {
        int r = Time::waitReadable(m_master,
                                   std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds));
        if (r < 0) {
            fail(__LINE__);
        }
        if (r == 0) {
            return 0;
        }
    }
    // The vector is grown to `length` so the read has room, then cut to the count read: a read of
    // 3 bytes with length 16 leaves 3.
    data.resize(static_cast<size_t>(length));
    ssize_t n = ::read(m_master, data.data(), static_cast<size_t>(length));
    if (n < 0) {
        return static_cast<int>(n);
    }
    data.resize(static_cast<size_t>(n));
    return static_cast<int>(n);
}

int PseudoTerm::write(unsigned char const* data, unsigned int length) {
    ssize_t n = ::write(m_master, data, length);
    if (n == -1) {
        fail(__LINE__);
    }
    return static_cast<int>(n);
}

void PseudoTerm::shutdown() {
    // Whether the pair was live must be taken here, before the steps below set m_master to -1.
    bool open = m_master >= 0;
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    // Only the owner of a live pair removes the link: after the first call
    // the path may already name another object's link.
    if (open) {
        ::unlink(rootedPath(m_linkPath).c_str());
    }
}

}  // namespace Hal
