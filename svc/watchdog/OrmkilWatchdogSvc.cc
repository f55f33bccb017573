/*
 * Sends watchdog commands as UDP datagrams. init opens the socket, fills in the peer address and
 * puts the guard word in the first four bytes of buf. Each enable writes the interval into the
 * last four bytes and sends the whole buffer. touch, disable and reboot all go through enable.
 * rebootRequested, set by reboot, turns every later enable into a change of flags only.
 */
#include "svc/watchdog/OrmkilWatchdogSvc.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace Hal {

namespace {

char const kPeerAddr[] = "127.2.0.1";

// Most significant byte first: 15 is stored as 00 00 00 0F.
void putBe32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

}  // namespace

OrmkilWatchdogSvc::OrmkilWatchdogSvc() {
    std::strncpy(name, "ORMKIL WDT", sizeof name - 1);
    flags = 0;
    defaultInterval = 15;
    minInterval = 1;
    maxInterval = 255;
    step = 1;
}

OrmkilWatchdogSvc::~OrmkilWatchdogSvc() {
    close();
}

int OrmkilWatchdogSvc::init() {
    if ((flags & kInitialised) != 0) {
        return 0;
    }
    sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return 1;
    }
    peer.sin_family = AF_INET;
    peer.sin_port = htons(kPeerPort);
    ::inet_pton(AF_INET, kPeerAddr, &peer.sin_addr);
    putBe32(buf, kGuardWord);
    flags |= kInitialised;
    return 0;
}

int OrmkilWatchdogSvc::system_active() {
    return 0;
}

int OrmkilWatchdogSvc::enable(u_int16_t seconds) {
    uint16_t t = seconds;
    if (t != 0) {
        roundupInterval(&t);
    }
    // Nothing is sent and currentInterval is kept, so a disable after reboot sends no disarm
    // either.
    if (rebootRequested != 0) {
        flags |= kEnabled;
        return 0;
    }
    currentInterval = t;
    putBe32(buf + 4, t);
    // Without a socket (before init, after close) the send fails.
    ssize_t n = sock < 0 ? -1
                         : ::sendto(sock, buf, sizeof buf, MSG_NOSIGNAL,
                                    reinterpret_cast<sockaddr const*>(&peer), sizeof peer);
    flags |= kEnabled;
    return n == static_cast<ssize_t>(sizeof buf) ? 0 : 1;
}

int OrmkilWatchdogSvc::touch(u_int16_t seconds) {
    if ((flags & kEnabled) == 0) {
        return 1;
    }
    return enable(seconds);
}

int OrmkilWatchdogSvc::disable() {
    int r = enable(0);
    // Cleared after enable(0), which itself sets kEnabled.
    flags &= ~kEnabled;
    return r;
}

int OrmkilWatchdogSvc::reboot() {
    // A one-second interval that nobody renews.
    int r = enable(1);
    // Set only after the send, so that this one enable still goes out.
    rebootRequested = 1;
    return r;
}

int OrmkilWatchdogSvc::close() {
    // A descriptor kept after closing could be another file's by the next send.
    if (sock >= 0) {
        ::close(sock);
        sock = -1;
    }
    flags &= ~kInitialised;
    return 0;
}

}  // namespace Hal
