#ifndef HAL_BASE_SCOPEDFD_H
#define HAL_BASE_SCOPEDFD_H

#include <unistd.h>

#include <cerrno>

namespace Hal {

// Owns one open descriptor and closes it when it goes, so that every error
// path out of a device operation leaves nothing open. errno survives the
// close, for an error built after the guard is gone.
class ScopedFd {
public:
    explicit ScopedFd(int fd = -1) : m_fd(fd) {}
    ~ScopedFd() { reset(); }
    ScopedFd(ScopedFd const&) = delete;
    ScopedFd& operator=(ScopedFd const&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            int err = errno;
            ::close(m_fd);
            errno = err;
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

}  // namespace Hal

#endif
