/*
 * Reads and sets terminal line settings. The Linux backend wraps tcgetattr and tcsetattr and
 * carries the input and output speeds beside the termios block. The simulated backend keeps
 * settings per file, keyed by device and inode, so every descriptor and path on one node shares
 * them. Lines never set read as 9600 baud both ways, and failTcGet and failTcSet make every later
 * get or set fail with a chosen errno until it is reset to 0.
 */
#include <sys/stat.h>

#include <cerrno>

#include "base/HwBackend.h"

namespace Hal {
namespace Hw {

int LinuxBackend::tcGetAttr(int fd, TermAttrs& attrs) {
    termios t{};
    if (::tcgetattr(fd, &t) < 0) {
        return errno;
    }
    attrs.tio = t;
    // The speeds are read out separately so a caller need not decode them from the termios flags.
    attrs.inSpeed = cfgetispeed(&t);
    attrs.outSpeed = cfgetospeed(&t);
    return 0;
}

int LinuxBackend::tcSetAttr(int fd, int when, TermAttrs const& attrs) {
    termios t = attrs.tio;
    // Input first: a zero input speed only raises a flag, and the output
    // speed then sets the one speed field this C library keeps.
    if (cfsetispeed(&t, attrs.inSpeed) < 0 || cfsetospeed(&t, attrs.outSpeed) < 0) {
        return errno;
    }
    return ::tcsetattr(fd, when, &t) < 0 ? errno : 0;
}

namespace {

using LineKey = std::pair<uint64_t, uint64_t>;

LineKey lineKeyOf(struct stat const& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool lineKey(int fd, LineKey& key, int& err) {
    struct stat st {};
    // A negative descriptor is reported as EBADF without calling fstat.
    if (fd < 0 || fstat(fd, &st) < 0) {
        err = fd < 0 ? EBADF : errno;
        return false;
    }
    key = lineKeyOf(st);
    return true;
}

Backend::TermAttrs defaultLine() {
    Backend::TermAttrs a{};
    cfsetispeed(&a.tio, B9600);
    cfsetospeed(&a.tio, B9600);
    a.inSpeed = B9600;
    a.outSpeed = B9600;
    return a;
}

}  // namespace

int SimBackend::tcGetAttr(int fd, TermAttrs& attrs) {
    LineKey key;
    int err = 0;
    if (!lineKey(fd, key, err)) {
        return err;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The injected error is checked after the descriptor, so a bad descriptor still gives its own
    // errno.
    if (m_tcGetErr != 0) {
        return m_tcGetErr;
    }
    auto it = m_termLines.find(key);
    attrs = it == m_termLines.end() ? defaultLine() : it->second;
    return 0;
}

int SimBackend::tcSetAttr(int fd, int when, TermAttrs const& attrs) {
    LineKey key;
    int err = 0;
    if (!lineKey(fd, key, err)) {
        return err;
    }
    // An invalid when value is refused before the injected fault is checked, so EINVAL wins over
    // it.
    if (when != TCSANOW && when != TCSADRAIN && when != TCSAFLUSH) {
        return EINVAL;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_tcSetErr != 0) {
        return m_tcSetErr;
    }
    m_termLines[key] = attrs;
    return 0;
}

bool SimBackend::setTermAttrs(std::string const& path, TermAttrs const& attrs) {
    struct stat st {};
    // Tests set a line by path; the same device-and-inode key makes the setting visible to
    // descriptors open on that file.
    if (stat(path.c_str(), &st) < 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_termLines[lineKeyOf(st)] = attrs;
    return true;
}

bool SimBackend::termAttrs(std::string const& path, TermAttrs& attrs) {
    struct stat st {};
    if (stat(path.c_str(), &st) < 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_termLines.find(lineKeyOf(st));
    attrs = it == m_termLines.end() ? defaultLine() : it->second;
    return true;
}

void SimBackend::failTcGet(int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tcGetErr = err;
}

void SimBackend::failTcSet(int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tcSetErr = err;
}

}  // namespace Hw
}  // namespace Hal
