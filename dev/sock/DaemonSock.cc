#include "dev/sock/DaemonSock.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "logging/norvlog.h"

namespace Hal {
namespace DaemonSock {

namespace {

// Keeps errno across the clean-up after a failed call.
class ErrnoKeeper {
public:
    ErrnoKeeper() : m_err(errno) {}
    ~ErrnoKeeper() { errno = m_err; }

private:
    int m_err;
};

// How long one poll may block. The production clock is the kernel's
// monotonic clock, which poll's own time-out measures, so it blocks for the
// whole wait; any other clock (a test's) moves only when told to, so it is
// looked at again every few milliseconds.
const int kOtherClockSliceMs = 5;

int pollSliceMs(const Deadline& deadline) {
    bool kernelClock = dynamic_cast<Time::MonotonicSource*>(&Time::source()) != nullptr;
    if (deadline.unlimited) {
        return kernelClock ? -1 : kOtherClockSliceMs;
    }
    Time::Duration left = deadline.at - Time::now();
    if (left.count() <= 0) {
        return 0;
    }
    // Rounded up, so that a poll never ends just short of the deadline.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    if (!kernelClock && ms > kOtherClockSliceMs) {
        return kOtherClockSliceMs;
    }
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

std::string senderText(const sockaddr_un& from, socklen_t fromLen) {
    std::size_t head = offsetof(sockaddr_un, sun_path);
    if (fromLen <= head) {
        return "(unnamed)";
    }
    std::size_t n = fromLen - head;
    if (from.sun_path[0] == '\0') {
        return "(abstract)";
    }
    return std::string(from.sun_path, strnlen(from.sun_path, n));
}

}  // namespace

bool unixAddr(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    if (path.size() > kMaxPath) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

OpenFail openBound(const std::string& clientPath, int& fd) {
    fd = -1;
    sockaddr_un addr;
    if (!unixAddr(clientPath, addr)) {
        return OpenFail::PathTooLong;
    }
    ::unlink(clientPath.c_str());
    struct stat st;
    if (::lstat(clientPath.c_str(), &st) == 0) {
        return OpenFail::Delete;
    }
    int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return OpenFail::Create;
    }
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + clientPath.size() + 1);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        ErrnoKeeper keep;
        ::close(s);
        ::unlink(clientPath.c_str());
        return OpenFail::Bind;
    }
    if (::chmod(clientPath.c_str(), 0700) != 0) {
        ErrnoKeeper keep;
        ::close(s);
        ::unlink(clientPath.c_str());
        return OpenFail::Chmod;
    }
    fd = s;
    return OpenFail::None;
}

void closeBound(int& fd, const std::string& clientPath) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    ::unlink(clientPath.c_str());
}

bool sendTo(int fd, const std::string& serverPath, const void* data, std::size_t length) {
    sockaddr_un addr;
    if (!unixAddr(serverPath, addr)) {
        return false;
    }
    ssize_t n;
    do {
        n = ::sendto(fd, data, length, 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;
    }
    if (static_cast<std::size_t>(n) != length) {
        errno = EMSGSIZE;
        return false;
    }
    return true;
}

Recv receive(int fd, const std::string& serverPath, std::vector<unsigned char>& buf,
             const Deadline& deadline) {
    buf.clear();
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        int r = ::poll(&p, 1, pollSliceMs(deadline));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Recv::WaitFailed;
        }
        if (r == 0) {
            if (!deadline.unlimited && Time::now() >= deadline.at) {
                return Recv::TimedOut;
            }
            continue;
        }
        buf.resize(kMaxDatagram);
        sockaddr_un from;
        std::memset(&from, 0, sizeof(from));
        socklen_t fromLen = sizeof(from);
        ssize_t n;
        do {
            n = ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            buf.clear();
            return Recv::RecvFailed;
        }
        buf.resize(static_cast<std::size_t>(n));
        // Any local process may send here, an empty datagram too: the sender
        // is looked at before the length, so that none of them ends a wait.
        std::string sender = senderText(from, fromLen);
        if (sender != serverPath) {
            NORVLOG(7, LOG_MOD_TALVO_LIBHAL, "dropped a %zd-byte datagram from %s: only %s answers here", n,
                    sender.c_str(), serverPath.c_str());
            buf.clear();
            return Recv::Foreign;
        }
        if (n == 0) {
            errno = ENODATA;
            return Recv::RecvFailed;
        }
        return Recv::Datagram;
    }
}

}  // namespace DaemonSock
}  // namespace Hal
