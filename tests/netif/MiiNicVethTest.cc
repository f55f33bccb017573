// The NIC device on the kernel's ethtool and MII requests: a veth pair in a
// private network namespace, which answers ethtool queries, refuses media
// changes and has no PHY.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>

#include "NetNs.h"
#include "OpenFds.h"
#include "dev/net/MiiNicDev.h"

namespace {

using HalTest::sh;

// Runs f and returns the message of any std::exception it throws, or "no error", so each check is
// a single string comparison that covers both a wrong error and a missing one.
template <class F>
std::string errorOf(F const& f) {
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no error";
}

TEST(MiiNicVeth, mediaOfAVirtualLink) {
    // Each flag records whether the kernel carries out that request here; when it does not, only
    // the checks that depend on it are left out and the rest still run.
    bool const mii =
        HalTest::kernelServes(HalTest::KernelPath::MiiIoctl, "the refusal of a link without a PHY");
    bool const ethtool = HalTest::kernelServes(
        HalTest::KernelPath::EthtoolIoctl, "the media read through ethtool and the refused autonegotiation");
    HAL_RUN_ISOLATED(
        [mii, ethtool] {
            std::string r = HalTest::makeVeth("v0", "v1");
            if (!r.empty()) {
                return "SKIP: " + r;
            }
            // The descriptor count is taken before any device exists, so the checks below can show
            // that a failed constructor leaves nothing open and that a live device holds exactly
            // one descriptor.
            int fds = openFds();
            if (mii) {
                HAL_NS_CHECK(errorOf([] { Hal::MiiNicDev dev("v0"); }) ==
                             "MiiNic: failed to get intfc address ");
            }
            // Sixteen letters plus the terminating NUL do not fit in the kernel's 16-byte
            // interface name.
            HAL_NS_CHECK(errorOf([] { Hal::MiiNicDev dev("abcdefghijklmnop"); }) ==
                         "MiiNic: infc name too long ");
            HAL_NS_CHECK(openFds() == fds);

            int st = 0;
            // The link is taken down for the rename and brought up again, and st receives the
            // shell's exit status.
            sh("ip link set v0 down && ip link set v0 name mgmt_bp && ip link set mgmt_bp up", &st);
            HAL_NS_CHECK(st == 0);
            // The backplane link is taken without a PHY.
            Hal::MiiNicDev dev("mgmt_bp");
            HAL_NS_CHECK(openFds() == fds + 1);
            if (!ethtool) {
                return std::string();
            }
            // Every output starts at a value the call must overwrite, so any field left untouched
            // makes the check fail.
            bool autoneg = true, link = false;
            unsigned speed = 9, duplex = 9;
            dev.getmedia_ethtool(autoneg, speed, duplex, link);
            // 10000 Mb/s has no speed code.
            HAL_NS_CHECK(link && speed == 0 && duplex == 2 && !autoneg);

            // Taking the peer down drops v0's carrier, so link, speed and duplex all read as zero
            // on the next query.
            sh("ip link set v1 down", &st);
            HAL_NS_CHECK(st == 0);
            dev.getmedia_ethtool(autoneg, speed, duplex, link);
            HAL_NS_CHECK(!link && speed == 0 && duplex == 0 && !autoneg);

            // The veth driver refuses the autonegotiation restart, and the message ends with the
            // errno text.
            HAL_NS_CHECK(errorOf([&] { dev.autoneg_ethtool(); }) ==
                         "MiiNic: Ethtool cmd failure: Operation not supported");
            HAL_NS_CHECK(openFds() == fds + 1);
            return std::string();
        },
        true);
}

}  // namespace
