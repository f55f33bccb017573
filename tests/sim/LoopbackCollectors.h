#ifndef HAL_TESTS_SIM_LOOPBACKCOLLECTORS_H
#define HAL_TESTS_SIM_LOOPBACKCOLLECTORS_H

// Stand-ins for the collector daemons on the loopback network (a datagram
// collector and a line-oriented stream collector on fixed addresses), and a
// runner that puts a test body into a private network namespace, so that the
// fixed ports of the collectors are the test's own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace HalSim {

// How long a collector waits for bytes that should already be on their way;
// only reached when the code under test fails to send.
constexpr int kCollectorWaitMs = 2000;

inline sockaddr_in loopbackAddr(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

inline bool waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r == 1;
}

// Receives datagrams on one address.
class UdpCollector {
public:
    UdpCollector(const char* ip, uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopbackAddr(ip, port);
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            m_error = std::string("bind ") + ip + ":" + std::to_string(port) + ": " + std::strerror(errno);
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~UdpCollector() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    UdpCollector(UdpCollector const&) = delete;
    UdpCollector& operator=(UdpCollector const&) = delete;
    bool ok() const { return m_fd >= 0; }
    std::string const& error() const { return m_error; }
    // One datagram, or "<nothing>" when none came within the wait.
    std::string receive(int timeoutMs = kCollectorWaitMs) {
        if (m_fd < 0 || !waitReadable(m_fd, timeoutMs)) {
            return "<nothing>";
        }
        char buf[70000];
        ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
        return n < 0 ? "<error>" : std::string(buf, static_cast<size_t>(n));
    }

private:
    int m_fd = -1;
    std::string m_error;
};

// Listens on one address and reads newline-ended lines from the connection
// it accepted last.
class TcpCollector {
public:
    TcpCollector(const char* ip, uint16_t port) : m_addr(loopbackAddr(ip, port)) { listen(); }
    ~TcpCollector() { closeAll(); }
    TcpCollector(TcpCollector const&) = delete;
    TcpCollector& operator=(TcpCollector const&) = delete;
    bool ok() const { return m_listen >= 0; }
    std::string const& error() const { return m_error; }

    bool listen() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&m_addr), sizeof(m_addr)) != 0 ||
            ::listen(m_listen, 4) != 0) {
            m_error = std::string("listen: ") + std::strerror(errno);
            ::close(m_listen);
            m_listen = -1;
        }
        return m_listen >= 0;
    }
    // Takes a pending connection if there is one.
    bool acceptConn(int timeoutMs = kCollectorWaitMs) {
        if (m_listen < 0 || !waitReadable(m_listen, timeoutMs)) {
            return false;
        }
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        closeConn();
        m_conn = fd;
        m_pending.clear();
        return true;
    }
    // One line without its newline, or "<nothing>" when none came in time.
    std::string readLine(int timeoutMs = kCollectorWaitMs) {
        for (;;) {
            size_t nl = m_pending.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_pending.substr(0, nl);
                m_pending.erase(0, nl + 1);
                return line;
            }
            if (m_conn < 0 || !waitReadable(m_conn, timeoutMs)) {
                return "<nothing>";
            }
            char buf[65536];
            ssize_t n = ::recv(m_conn, buf, sizeof(buf), 0);
            if (n <= 0) {
                return "<closed>";
            }
            m_pending.append(buf, static_cast<size_t>(n));
        }
    }
    // Bytes received but not yet returned as lines.
    std::string const& unread() const { return m_pending; }
    void closeConn() {
        if (m_conn >= 0) {
            ::close(m_conn);
            m_conn = -1;
        }
    }
    void closeAll() {
        closeConn();
        if (m_listen >= 0) {
            ::close(m_listen);
            m_listen = -1;
        }
    }

private:
    sockaddr_in m_addr;
    int m_listen = -1;
    int m_conn = -1;
    std::string m_pending;
    std::string m_error;
};

struct NetnsResult {
    bool refused = false;  // no private namespace could be made here
    std::string text;      // why refused, or the body's failures ("" when it passed)
};

// Runs `body` in a forked child inside a new network namespace with its
// loopback interface up. The body returns "" on success, else what failed.
inline NetnsResult runInPrivateNetwork(std::function<std::string()> const& body) {
    NetnsResult result;
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
        result.text = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        result.text = std::string("fork: ") + std::strerror(errno);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        return result;
    }
    if (pid == 0) {
        ::close(pipefd[0]);
        std::string out;
        int code = 0;
        if (::unshare(CLONE_NEWNET) != 0) {
            out = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
            code = 2;
        } else {
            int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq ifr{};
            std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
            if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &ifr) != 0 ||
                (ifr.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &ifr) != 0)) {
                out = std::string("bringing lo up: ") + std::strerror(errno);
                code = 2;
            } else {
                out = body();
                code = out.empty() ? 0 : 1;
            }
            if (s >= 0) {
                ::close(s);
            }
        }
        size_t off = 0;
        while (off < out.size()) {
            ssize_t n = ::write(pipefd[1], out.data() + off, out.size() - off);
            if (n <= 0) {
                break;
            }
            off += static_cast<size_t>(n);
        }
        ::_exit(code);
    }
    ::close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            result.text.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(pipefd[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        result.refused = true;
    } else if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && result.text.empty())) {
        result.text = "child ended abnormally (status " + std::to_string(status) + ")";
    }
    return result;
}

}  // namespace HalSim

#endif
