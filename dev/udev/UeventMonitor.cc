/*
 * Wraps a kernel uevent netlink socket. start opens and binds it, and getNextUevent checks it with
 * a zero timeout and reads one datagram into a Uevent. stop or the destructor closes it, and sock_
 * is -1 while nothing is open.
 */
#include "dev/udev/UeventMonitor.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "base/FdWait.h"

namespace Hal {

// Prefix and messages used as template arguments of the three ErrnoErr types in the header.
char const UeventMonitorExPrefix[] = "Uevent Monitor";
char const UeventMonitorOpenExStr[] = "Open Error";
char const UeventMonitorBindExStr[] = "Bind Error";
char const UeventMonitorPollExStr[] = "Poll Error";

namespace {

// The largest event taken whole; a longer one is read this far.
int const kMaxEvent = 4096;

}  // namespace

UeventMonitor::~UeventMonitor() {
    stop();
}

void UeventMonitor::start() {
    // Afresh: an earlier start may have left an unbound socket behind.
    stop();
    // SOCK_CLOEXEC keeps the descriptor from passing into programs this process executes.
    sock_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (sock_ < 0) {
        throw UeventMonitorOpenErr();
    }
    sockaddr_nl addr;
    std::memset(&addr, 0, sizeof addr);
    addr.nl_family = AF_NETLINK;
    // The kernel allows one netlink socket per port id, so a second open monitor in the same
    // process fails to bind.
    addr.nl_pid = static_cast<__u32>(::getpid());
    addr.nl_groups = 0xFFFFFFFFu;
    if (::bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        throw UeventMonitorBindErr();
    }
}

void UeventMonitor::stop() {
    if (sock_ >= 0) {
        ::close(sock_);
    }
    sock_ = -1;
}

bool UeventMonitor::getNextUevent(Uevent* event) {
    event->clear();
    // A zero wait only checks readiness, so this call never blocks.
    int ready = Time::waitReadable(sock_, Time::Duration::zero());
    if (ready < 0) {
        throw UeventMonitorPollErr();
    }
    if (ready == 0) {
        return false;
    }
    char buf[kMaxEvent];
    for (;;) {
        std::memset(buf, 0, sizeof buf);
        sockaddr_nl from;
        std::memset(&from, 0, sizeof from);
        socklen_t fromLen = sizeof from;
        ssize_t n =
            ::recvfrom(sock_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        // With MSG_DONTWAIT an empty queue returns -1 here instead of blocking.
        if (n <= 0) {
            return false;
        }
        // Port id 0 marks the kernel as sender. A datagram longer than buf arrives cut to its
        // size, and the rest is dropped.
        if (from.nl_pid == 0) {
            return event->initializeWithMessage(buf, static_cast<int>(n));
        }
    }
}

}  // namespace Hal
