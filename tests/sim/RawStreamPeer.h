/*
 * A test either opens a RawListener, hands its addressText() to the code under test and takes the
 * connection with acceptOne, or reaches the code under test's own listener with connectTcp or
 * connectLocal. Either way it gets a RawStream that owns one descriptor, which can be moved but
 * never copied. Bytes built with streamBlock go out through sendAll, and readBlock reads the same
 * framing back through readExactly, each call with its own deadline in milliseconds. Failures to
 * set up or to send throw std::runtime_error, while reads report a short or closed result through
 * what they return.
 */
#ifndef HAL_TESTS_SIM_RAWSTREAMPEER_H
#define HAL_TESTS_SIM_RAWSTREAMPEER_H

// A stream peer written straight on the socket calls, for checking what the
// message library puts on the wire without going through its own classes:
// listeners on a loopback port chosen by the kernel or on a scratch Unix
// path, streams that send raw bytes and read blocks with a deadline.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace HalSim {

// "type, length" header (16-bit big-endian each) followed by the payload.
inline std::string streamBlock(unsigned type, std::string const& payload) {
    // Example: type 0x0102 with payload "abc" gives the bytes 01 02 00 03 followed by "abc"; only
    // the low 16 bits of the type and of the size reach the header.
    std::string out;
    out += static_cast<char>((type >> 8) & 0xFF);
    out += static_cast<char>(type & 0xFF);
    out += static_cast<char>((payload.size() >> 8) & 0xFF);
    out += static_cast<char>(payload.size() & 0xFF);
    return out + payload;
}

class RawStream {
public:
    explicit RawStream(int fd = -1) : m_fd(fd) {}
    ~RawStream() { close(); }
    // The source is left at -1, so its destructor and close() leave the moved descriptor open.
    RawStream(RawStream&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    // Closes the descriptor held so far before taking the other one; the self-check keeps a
    // self-move from closing its own descriptor.
    RawStream& operator=(RawStream&& o) noexcept {
        if (this != &o) {
            close();
            m_fd = o.m_fd;
            o.m_fd = -1;
        }
        return *this;
    }
    RawStream(RawStream const&) = delete;
    RawStream& operator=(RawStream const&) = delete;

    static RawStream connectTcp(uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed socket() or connect() closes whatever was opened and throws, so a RawStream
        // returned from here holds a connected descriptor.
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            throw std::runtime_error("RawStream: tcp connect failed");
        }
        return RawStream(fd);
    }
    static RawStream connectLocal(std::string const& path) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The address is zero-initialised and the copy stops one byte short, so sun_path stays
        // terminated; a longer path is cut.
        std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            throw std::runtime_error("RawStream: local connect failed");
        }
        return RawStream(fd);
    }

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    void sendAll(std::string const& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL makes a send to a peer that has gone away fail with an error, thrown
            // below, instead of raising SIGPIPE in the test process; a return of 0 also counts as
            // a failure.
            ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                throw std::runtime_error("RawStream: send failed");
            }
            done += static_cast<size_t>(n);
        }
    }

    // Exactly `n` bytes, or fewer when the stream ends or `ms` pass first.
    std::string readExactly(size_t n, int ms = 2000) {
        std::string out;
        // One deadline covers the whole read, so several partial arrivals together cannot take
        // longer than ms.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < n) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) {
                break;
            }
            pollfd p{m_fd, POLLIN, 0};
            // A poll that times out or fails goes round again, and the deadline check above ends
            // the loop.
            if (::poll(&p, 1, left) <= 0) {
                continue;
            }
            char buf[16384];
            // Asks for no more than is still missing, so bytes past n stay in the socket for the
            // next read.
            size_t want = n - out.size() < sizeof(buf) ? n - out.size() : sizeof(buf);
            ssize_t got = ::recv(m_fd, buf, want, 0);
            // 0 means the peer closed; what arrived so far is returned short.
            if (got <= 0) {
                break;
            }
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }

    // One block: type and payload; type -1 when it did not arrive whole.
    struct Block {
        int type = -1;
        std::string payload;
    };
    Block readBlock(int ms = 2000) {
        Block b;
        std::string h = readExactly(4, ms);
        if (h.size() != 4) {
            return b;
        }
        // Example: header bytes 00 05 00 03 give type 5 and a payload of 3 bytes, which gets a
        // fresh ms deadline of its own.
        unsigned len = (static_cast<unsigned char>(h[2]) << 8) | static_cast<unsigned char>(h[3]);
        std::string p = readExactly(len, ms);
        if (p.size() != len) {
            return b;
        }
        // The type is set only once the whole payload has come, so type -1 tells the caller the
        // block was short.
        b.type = (static_cast<unsigned char>(h[0]) << 8) | static_cast<unsigned char>(h[1]);
        b.payload = p;
        return b;
    }

    // True when the other side closed the stream within `ms`.
    bool seesClose(int ms = 2000) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) {
            return false;
        }
        char c;
        // The byte is peeked rather than consumed, so pending data makes this false and stays
        // readable; a recv of 0 means the stream ended.
        return ::recv(m_fd, &c, 1, MSG_PEEK) == 0;
    }

private:
    int m_fd;
};

class RawListener {
public:
    ~RawListener() { close(); }
    // The source's descriptor becomes -1, so its close() neither closes the socket nor unlinks the
    // path.
    RawListener(RawListener&& o) noexcept : m_fd(o.m_fd), m_port(o.m_port), m_path(std::move(o.m_path)) {
        o.m_fd = -1;
    }
    RawListener(RawListener const&) = delete;
    RawListener& operator=(RawListener const&) = delete;

    // On 127.0.0.1, at the given port or, with 0, one the kernel picks.
    static RawListener tcp(uint16_t port = 0, int backlog = 8) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // SO_REUSEADDR lets a fixed port be bound again while an earlier connection on it lingers
        // in TIME_WAIT.
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, backlog) != 0) {
            ::close(fd);
            throw std::runtime_error("RawListener: tcp bind/listen failed");
        }
        socklen_t len = sizeof(a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return RawListener(fd, ntohs(a.sin_port), std::string());
    }
    static RawListener local(std::string const& path) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
        // Binding fails if a file already exists at path; close() unlinks it on teardown.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 8) != 0) {
            ::close(fd);
            throw std::runtime_error("RawListener: local bind/listen failed");
        }
        return RawListener(fd, 0, path);
    }

    uint16_t port() const { return m_port; }
    int fd() const { return m_fd; }
    // The address text the message library reads for this listener.
    std::string addressText() const {
        return m_path.empty() ? "inettcp://127.0.0.1:" + std::to_string(m_port) : "local://" + m_path;
    }

    // One connection, or a closed stream when none arrives within `ms`.
    RawStream acceptOne(int ms = 2000) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) {
            return RawStream();
        }
        // A failed accept4 yields -1, which is the same closed stream as a timeout.
        return RawStream(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
    }

    void close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
            // Only the instance that still owns the descriptor unlinks, so a moved-from listener
            // leaves the socket file to its new owner.
            if (!m_path.empty()) {
                ::unlink(m_path.c_str());
            }
        }
    }

private:
    // Private, so listeners come only from tcp() and local().
    RawListener(int fd, uint16_t port, std::string path) : m_fd(fd), m_port(port), m_path(std::move(path)) {}
    int m_fd;
    uint16_t m_port;
    std::string m_path;
};

}  // namespace HalSim

#endif
