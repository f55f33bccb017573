// The datagram watchdog of the older appliances, against a collector on the
// daemon's address in a private network.
#include <gtest/gtest.h>

#include <string>

#include "LoopbackCollectors.h"
#include "NetNs.h"
#include "svc/watchdog/OrmkilWatchdogSvc.h"

namespace {

using Hal::OrmkilWatchdogSvc;

// The datagram the daemon gets for `seconds`.
std::string datagram(uint32_t seconds) {
    uint32_t const g = OrmkilWatchdogSvc::kGuardWord;
    char const b[8] = {char(g >> 24),       char(g >> 16),       char(g >> 8),       char(g),
                       char(seconds >> 24), char(seconds >> 16), char(seconds >> 8), char(seconds)};
    return std::string(b, 8);
}

// Sends a marker to `port` of `ip`: the next datagram the collector there
// gets is the marker only when nothing else was sent since the last one.
bool mark(char const* ip, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = HalSim::loopbackAddr(ip, port);
    bool ok = fd >= 0 && ::sendto(fd, "mark", 4, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) == 4;
    if (fd >= 0) {
        ::close(fd);
    }
    return ok;
}

#define NOTHING_MORE(col, ip) HAL_NS_CHECK(mark(ip, 5555) && (col).receive() == "mark")

TEST(UdpWatchdog, IntervalsAreRoundedIntoOneToTwoFiftyFive) {
    HAL_RUN_ISOLATED(
        [] {
            HalSim::UdpCollector daemon("127.2.0.1", 5555);
            HAL_NS_CHECK(daemon.ok());
            OrmkilWatchdogSvc wd;
            // Before any enable, touch sends nothing.
            HAL_NS_CHECK(wd.init() == 0);
            HAL_NS_CHECK(wd.touch(10) == 1);
            NOTHING_MORE(daemon, "127.2.0.1");
            struct {
                uint16_t asked;
                uint32_t sent;
            } const cases[] = {{300, 255}, {15, 15}, {1, 1}, {255, 255}, {0, 0}};
            for (auto const& c : cases) {
                HAL_NS_CHECK(wd.enable(c.asked) == 0);
                HAL_NS_CHECK(daemon.receive() == datagram(c.sent));
            }
            HAL_NS_CHECK(wd.touch(20) == 0);
            HAL_NS_CHECK(daemon.receive() == datagram(20));
            HAL_NS_CHECK(wd.disable() == 0);
            HAL_NS_CHECK(daemon.receive() == datagram(0));
            HAL_NS_CHECK(wd.touch(20) == 1);
            HAL_NS_CHECK(wd.system_active() == 0);
            NOTHING_MORE(daemon, "127.2.0.1");
            return std::string();
        },
        true);
}

TEST(UdpWatchdog, RebootSendsOneSecondAndNothingAfter) {
    HAL_RUN_ISOLATED(
        [] {
            HalSim::UdpCollector daemon("127.2.0.1", 5555);
            HAL_NS_CHECK(daemon.ok());
            OrmkilWatchdogSvc wd;
            HAL_NS_CHECK(wd.init() == 0);
            HAL_NS_CHECK(wd.enable(60) == 0);
            HAL_NS_CHECK(daemon.receive() == datagram(60));
            HAL_NS_CHECK(wd.reboot() == 0);
            HAL_NS_CHECK(daemon.receive() == datagram(1));
            // No heartbeat takes the reboot back.
            HAL_NS_CHECK(wd.touch(10) == 0);
            HAL_NS_CHECK(wd.enable(60) == 0);
            HAL_NS_CHECK(wd.disable() == 0);
            HAL_NS_CHECK(wd.touch(10) == 1);
            NOTHING_MORE(daemon, "127.2.0.1");
            return std::string();
        },
        true);
}

TEST(UdpWatchdog, WithoutSocketSendsFailAndTouchKeepsTrying) {
    HAL_RUN_ISOLATED(
        [] {
            HalSim::UdpCollector daemon("127.2.0.1", 5555);
            HAL_NS_CHECK(daemon.ok());
            OrmkilWatchdogSvc wd;
            // Not initialised: the send fails, the watchdog counts as enabled.
            HAL_NS_CHECK(wd.enable(30) == 1);
            HAL_NS_CHECK(wd.touch(30) == 1);
            HAL_NS_CHECK(wd.init() == 0);
            HAL_NS_CHECK(wd.touch(30) == 0);
            HAL_NS_CHECK(daemon.receive() == datagram(30));
            // A second init keeps the socket.
            HAL_NS_CHECK(wd.init() == 0);
            HAL_NS_CHECK(wd.touch(40) == 0);
            HAL_NS_CHECK(daemon.receive() == datagram(40));
            // After close nothing goes out on the old descriptor, whoever
            // holds its number now; init opens a new socket.
            HAL_NS_CHECK(wd.close() == 0);
            HalSim::UdpCollector other("127.0.0.1", 5555);
            HAL_NS_CHECK(wd.touch(50) == 1);
            NOTHING_MORE(daemon, "127.2.0.1");
            NOTHING_MORE(other, "127.0.0.1");
            HAL_NS_CHECK(wd.init() == 0);
            HAL_NS_CHECK(wd.touch(50) == 0);
            HAL_NS_CHECK(daemon.receive() == datagram(50));
            return std::string();
        },
        true);
}

}  // namespace
