#include "SimHalUdpPeer.h"

#include "RunningThread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace HalSim {

namespace {

sockaddr_in ipv4(const char* addr, unsigned short port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, addr, &sa.sin_addr);
    return sa;
}

// Returns a datagram socket bound to addr:port, or -1 with nothing left open when socket or bind
// fails.
int bound(const char* addr, unsigned short port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in sa = ipv4(addr, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

const std::size_t kDatagram = 2060;
// The inverted foreign copy keeps its first 12 bytes and flips everything after them.
const std::size_t kPayloadAt = 12;

}  // namespace

SimHalUdpPeer::~SimHalUdpPeer() {
    stop();
}

bool SimHalUdpPeer::start() {
    // Already running: a second start binds nothing new.
    if (m_thread.joinable()) {
        return true;
    }
    m_fd = bound("127.2.0.1", 6602);
    m_otherFd = bound("127.2.0.3", 6602);
    // Any failure closes whatever did open, and the object stays stopped.
    if (m_fd < 0 || m_otherFd < 0 || ::pipe(m_wake) != 0) {
        stop();
        return false;
    }
    m_thread = HalSim::runningThread([this] { run(); });
    return true;
}

void SimHalUdpPeer::stop() {
    if (m_thread.joinable()) {
        char c = 1;
        // The byte only makes the pipe readable; run returns on that, so join does not block.
        ssize_t n = ::write(m_wake[1], &c, 1);
        (void)n;
        m_thread.join();
    }
    for (int* fd : {&m_fd, &m_otherFd, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void SimHalUdpPeer::run() {
    for (;;) {
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            continue;
        }
        // The pipe is checked first, so a stop wins even when a datagram is waiting too.
        if (p[1].revents != 0) {
            return;
        }
        std::vector<uint8_t> buf(kDatagram + 16);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            continue;
        }
        buf.resize(static_cast<std::size_t>(n));
        // Recording comes before any fault is applied, so silenced datagrams still show up in
        // received().
        SimHalUdpFaults f;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_received.push_back(buf);
            f = m_faults;
        }
        if (f.silent) {
            continue;
        }
        std::vector<uint8_t> answer = buf;
        // The four bytes are inverted before any cut, so a short answer keeps the damaged head.
        if (f.wrongCheck && answer.size() >= 4) {
            for (std::size_t i = 0; i < 4; ++i) {
                answer[i] = static_cast<uint8_t>(~answer[i]);
            }
        }
        if (f.cutTo != 0 && f.cutTo < answer.size()) {
            answer.resize(f.cutTo);
        }
        if (f.foreignFirst) {
            std::vector<uint8_t> copy = answer;
            for (std::size_t i = kPayloadAt; i < copy.size(); ++i) {
                copy[i] = static_cast<uint8_t>(~copy[i]);
            }
            ::sendto(m_otherFd, copy.data(), copy.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
        ::sendto(m_fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

void SimHalUdpPeer::setFaults(const SimHalUdpFaults& faults) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_faults = faults;
}

std::vector<std::vector<uint8_t>> SimHalUdpPeer::received() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_received;
}

}  // namespace HalSim
