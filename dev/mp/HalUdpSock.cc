/*
 * Wraps one bound IPv4 datagram socket that talks to a single remote endpoint. create parses both
 * addresses, opens and binds the socket, and keeps the remote address and the receive time-out for
 * send and recv to use. Header words go to network order on send and back to host order only on an
 * accepted receive. recv waits against one deadline and drops datagrams from any other source.
 */
#include "dev/mp/HalUdpSock.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/FdWait.h"
#include "base/TimeSource.h"
#include "core/LogDev.h"

namespace Hal {

namespace {

// Swaps only the three header words; the payload bytes are left as they travel.
void headerOrder(hal_udp_msg_t* msg, uint32_t (*conv)(uint32_t)) {
    msg->magic = conv(msg->magic);
    msg->hdr1 = conv(msg->hdr1);
    msg->hdr2 = conv(msg->hdr2);
}

uint32_t toNet(uint32_t v) {
    return htonl(v);
}

uint32_t toHost(uint32_t v) {
    return ntohl(v);
}

// inet_pton gives 1 only for valid dotted IPv4 text, so anything else makes this false.
bool ipv4(const std::string& text, unsigned short port, sockaddr_in& sa) {
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    return inet_pton(AF_INET, text.c_str(), &sa.sin_addr) == 1;
}

}  // namespace

HalUdpSock::~HalUdpSock() {
    if (sockFd >= 0) {
        ::close(sockFd);
    }
}

int HalUdpSock::create(const std::string& local, unsigned short lport, const std::string& remote,
                       unsigned short rport, timeval tmo) {
    localAddr = local;
    localPort = lport;
    remoteAddr = remote;
    remotePort = rport;
    timeout = tmo;
    sockaddr_in localSa;
    if (!ipv4(localAddr, localPort, localSa) || !ipv4(remoteAddr, remotePort, remoteSa)) {
        // Bad address text sets EINVAL so the caller's errno still tells why the call gave -1.
        errno = EINVAL;
        return -1;
    }
    sockFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sockFd < 0) {
        return -1;
    }
    if (::bind(sockFd, reinterpret_cast<sockaddr*>(&localSa), sizeof localSa) != 0) {
        // Kept across close, which may change errno, so the caller sees the bind failure.
        int err = errno;
        ::close(sockFd);
        sockFd = -1;
        errno = err;
        return -1;
    }
    return sockFd;
}

int HalUdpSock::send(hal_udp_msg_t* msg) {
    // The caller's struct is changed in place; on a little-endian host, sending the same struct
    // again would swap its words back.
    headerOrder(msg, toNet);
    ssize_t n = ::sendto(sockFd, msg, sizeof *msg, 0, reinterpret_cast<sockaddr*>(&remoteSa), sizeof remoteSa);
    if (n < 0) {
        int err = errno;
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, "dev/HalUdpSock", __LINE__, true)
            << "HalUdpSock send failed with error " << std::strerror(err) << std::endl;
        errno = err;
    }
    return static_cast<int>(n);
}

int HalUdpSock::recv(hal_udp_msg_t* msg) {
    // The deadline is fixed once, so dropped datagrams and interrupted reads do not lengthen the
    // total wait; a {2, 0} time-out gives at most about 2 s.
    Time::Duration limit = std::chrono::seconds(timeout.tv_sec) + std::chrono::microseconds(timeout.tv_usec);
    Time::Duration deadline = Time::now() + limit;
    for (;;) {
        Time::Duration left = deadline - Time::now();
        // A deadline already passed becomes a zero wait, which only polls.
        int r = Time::waitReadable(sockFd, left > Time::Duration::zero() ? left : Time::Duration::zero());
        if (r < 0) {
            int err = errno;
            LogDev::Ostream os;
            os(LOG_LVL_DEBUG, "dev/HalUdpSock", __LINE__, true)
                << "HalUdpSock select failed with error " << std::strerror(err) << std::endl;
            return -1;
        }
        if (r == 0) {
            LogDev::Ostream os;
            os(LOG_LVL_DEBUG, "dev/HalUdpSock", __LINE__, true) << "HalUdpSock timer expired." << std::endl;
            return 0;
        }
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        // Non-blocking, so a readiness that is gone by now loops back to the wait instead of
        // blocking past the deadline.
        ssize_t n = ::recvfrom(sockFd, msg, sizeof *msg, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            int err = errno;
            LogDev::Ostream os;
            os(LOG_LVL_DEBUG, "dev/HalUdpSock", __LINE__, true)
                << "HalUdpSock recv failed with error " << std::strerror(err) << std::endl;
            return -1;
        }
        // Anyone on the loopback network can reach the bound port; only the
        // management processor's answers count.
        if (fromLen != sizeof from || from.sin_family != AF_INET || from.sin_port != remoteSa.sin_port ||
            from.sin_addr.s_addr != remoteSa.sin_addr.s_addr) {
            char text[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            LogDev::Ostream os;
            os(LOG_LVL_DEBUG, "dev/HalUdpSock", __LINE__, true)
                << "HalUdpSock dropped a datagram from " << text << ":" << ntohs(from.sin_port) << std::endl;
            continue;
        }
        headerOrder(msg, toHost);
        return static_cast<int>(n);
    }
}

}  // namespace Hal
