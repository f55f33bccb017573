// Probes of the kernel interfaces that some network tests drive (NetNs.h).
// Kept out of the header: the kernel's headers define names (DUPLEX_FULL,
// SPEED_UNKNOWN) that the system's own headers use.
#include <net/if.h>
// After <net/if.h>: the kernel's headers then leave its types alone.
#include <linux/ethtool.h>
#include <linux/fib_rules.h>
#include <linux/mii.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "NetNs.h"

namespace HalTest {

namespace {

// Whether the tests run under the user-mode emulator that serves a 32-bit
// build on a kernel without 32-bit support: the build is told so.
#ifndef HAL_TEST_EMULATED
#define HAL_TEST_EMULATED 0
#endif
constexpr bool kEmulated = HAL_TEST_EMULATED != 0;

// Each probe asks the kernel something it answers with a refusal of its own
// (no such device, not supported by loopback), never "not a known request",
// which only a layer between the process and the kernel gives. Empty when
// the request reaches the kernel, else the request and the refusal.
std::string refusal(KernelPath path) {
    auto refused = [](char const* what) { return std::string(what) + " (" + std::strerror(errno) + ")"; };
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return "";
    }
    struct ifreq ifr {};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
    std::string out;
    switch (path) {
        case KernelPath::EthtoolIoctl: {
            struct ethtool_cmd cmd {};
            cmd.cmd = ETHTOOL_GSET;
            ifr.ifr_data = reinterpret_cast<char*>(&cmd);
            if (ioctl(fd, SIOCETHTOOL, &ifr) != 0 && (errno == ENOTTY || errno == ENOSYS)) {
                out = refused("the ethtool request SIOCETHTOOL");
            }
            break;
        }
        case KernelPath::MiiIoctl:
            if (ioctl(fd, SIOCGMIIPHY, &ifr) != 0 && (errno == ENOTTY || errno == ENOSYS)) {
                out = refused("the MII request SIOCGMIIPHY");
            }
            break;
        case KernelPath::RenameIoctl:
            std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "hal-none");
            std::snprintf(ifr.ifr_newname, sizeof ifr.ifr_newname, "hal-none2");
            if (ioctl(fd, SIOCSIFNAME, &ifr) != 0 && (errno == ENOTTY || errno == ENOSYS)) {
                out = refused("the rename request SIOCSIFNAME");
            }
            break;
        case KernelPath::RuleMessages: {
            int nl = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
            if (nl < 0) {
                break;
            }
            struct {
                nlmsghdr h;
                fib_rule_hdr r;
            } req{};
            req.h.nlmsg_len = sizeof req;
            req.h.nlmsg_type = RTM_GETRULE;
            req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
            req.r.family = AF_INET;
            sockaddr_nl to{};
            to.nl_family = AF_NETLINK;
            if (sendto(nl, &req, sizeof req, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0 &&
                (errno == EOPNOTSUPP || errno == ENOSYS)) {
                out = refused("an rtnetlink rule message");
            }
            close(nl);
            break;
        }
    }
    close(fd);
    return out;
}

}  // namespace

bool kernelServes(KernelPath path, char const* checks) {
    std::string const why = refusal(path);
    if (why.empty()) {
        return true;
    }
    if (!kEmulated) {
        ADD_FAILURE() << why << " does not reach the kernel from this process, and the run is not under the "
                      << "emulator; left out: " << checks;
        return false;
    }
    ::testing::TestInfo const* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::printf("left out under the emulator: %s.%s: %s, as %s does not reach the kernel through it\n",
                test != nullptr ? test->test_suite_name() : "", test != nullptr ? test->name() : "", checks,
                why.c_str());
    std::fflush(stdout);
    return false;
}

}  // namespace HalTest
