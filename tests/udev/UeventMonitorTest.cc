/*
 * Tests the kernel uevent monitor inside an isolated network namespace, using veth pairs to make
 * the kernel emit add and remove events. getNextUevent returns false once nothing is pending and
 * clears the event it was given. It skips messages that a local process sends to the uevent group,
 * yet still takes kernel events queued behind them. The monitor tolerates a second stop. A second
 * monitor in the same process cannot bind until the first stops, since both want the process id as
 * port id.
 */
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "NetNs.h"
#include "base/ScopedFd.h"
#include "dev/udev/UeventMonitor.h"

namespace {

// A uevent socket of the test's own, bound by the kernel's choice of port id
// to the given groups; -1 when refused.
int ueventSocket(unsigned groups) {
    // SOCK_CLOEXEC keeps the descriptor out of commands the test starts through the shell.
    Hal::ScopedFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT));
    sockaddr_nl addr;
    // Zeroing leaves nl_pid at 0, so the kernel picks the port id and this socket cannot clash
    // with the monitor's.
    std::memset(&addr, 0, sizeof addr);
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = groups;
    // A socket that opened but would not bind is closed, so the caller gets -1 for either failure.
    if (fd.valid() && ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        fd.reset();
    }
    return fd.release();
}

bool endsWith(std::string const& s, std::string const& tail) {
    // The size check comes first so that s.size() - tail.size() cannot wrap.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(UeventMonitor, TakesTheKernelsEventsAndNoOneElses) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            Hal::UeventMonitor mon;
            // Started before the veth pair is made, so the add events are already queued for it.
            mon.start();
            std::string why = HalTest::makeVeth("uevA", "uevB");
            if (!why.empty())
                return "SKIP: " + why;

            bool added = false;
            Hal::Uevent ev;
            int taken = 0;
            // Drains every queued event; the cap of 1000 ends the test if events never stop
            // coming.
            while (mon.getNextUevent(&ev)) {
                HAL_NS_CHECK(++taken < 1000);
                std::map<std::string, std::string> vars;
                ev.getEventVarTable(vars);
                if (vars["ACTION"] == "add" && endsWith(vars["DEVPATH"], "/uevA"))
                    added = true;
            }
            HAL_NS_CHECK(added);

            // Nothing pending: false, and the event comes back empty.
            ev.initializeWithMessage("h\0STALE=1\0", 10);
            HAL_NS_CHECK(!mon.getNextUevent(&ev));
            std::map<std::string, std::string> vars;
            ev.getEventVarTable(vars);
            HAL_NS_CHECK(vars.empty());

            // A forged "mount" from a local process reaches the group (the
            // witness sees it) but not the monitor.
            Hal::ScopedFd witness(ueventSocket(1));
            Hal::ScopedFd forger(ueventSocket(0));
            HAL_NS_CHECK(witness.valid() && forger.valid());
            // The sent length drops the literal's own trailing NUL and keeps the message's NULs.
            char const forged[] = "mount@/block/sdb\0ACTION=mount\0DEVPATH=/block/sdb\0";
            sockaddr_nl to;
            std::memset(&to, 0, sizeof to);
            to.nl_family = AF_NETLINK;
            to.nl_groups = 1;
            auto forge = [&]() {
                ssize_t n = ::sendto(forger.get(), forged, sizeof forged - 1, 0,
                                     reinterpret_cast<sockaddr*>(&to), sizeof to);
                return n == static_cast<ssize_t>(sizeof forged - 1);
            };
            HAL_NS_CHECK(forge());
            pollfd p{witness.get(), POLLIN, 0};
            // A zero timeout means the datagram must already be readable by the witness when the
            // monitor is asked.
            HAL_NS_CHECK(::poll(&p, 1, 0) == 1);
            HAL_NS_CHECK(!mon.getNextUevent(&ev));

            // A kernel event behind a forged one is still taken.
            HAL_NS_CHECK(forge());
            HAL_NS_CHECK(HalTest::sh("ip link del uevA 2>&1").empty());
            bool removed = false;
            while (mon.getNextUevent(&ev)) {
                std::string action = ev.getEventVar("ACTION");
                HAL_NS_CHECK(action != "mount");
                if (action == "remove" && endsWith(ev.getEventVar("DEVPATH"), "/uevA"))
                    removed = true;
            }
            HAL_NS_CHECK(removed);

            // A repeated stop does not throw, and a stopped monitor reports nothing.
            mon.stop();
            mon.stop();
            HAL_NS_CHECK(!mon.getNextUevent(&ev));
            return std::string();
        },
        true);
}

// Both monitors of a process want its id as port id.
TEST(UeventMonitor, SecondBindOfTheProcessIsRefusedUntilTheFirstStops) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            Hal::UeventMonitor first;
            first.start();
            // A second start on a running monitor does not throw.
            first.start();
            Hal::UeventMonitor second;
            try {
                // The bind fails with EADDRINUSE because the first monitor already holds the
                // process id as port id.
                second.start();
                return "second monitor bound the same port id";
            } catch (Hal::UeventMonitorBindErr const& e) {
                HAL_NS_CHECK(std::string(e.what()) == "Uevent Monitor: Bind Error  [Address already in use]");
            }
            first.stop();
            // Once the first has stopped, the port id is free and the second monitor receives the
            // next kernel event.
            second.start();
            HAL_NS_CHECK(HalTest::makeVeth("uevC", "uevD").empty());
            Hal::Uevent ev;
            HAL_NS_CHECK(second.getNextUevent(&ev));
            return std::string();
        },
        true);
}

}  // namespace
