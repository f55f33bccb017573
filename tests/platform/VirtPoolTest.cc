/*
 * Tests VirtPlatformSvc's pool of kernel interface addresses, each test inside an isolated run
 * where it creates its own links. On construction the service records each interface's address and
 * logs the addition. findIfMac looks an entry up by name, and nextAvailMac and assignIfcMac hand
 * each entry out once and then answer empty. eth0's address is held back for the management
 * interface named by the admin argument, which may take it again and again. addAvailMac replaces
 * an entry's address without making a taken entry available again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogLines.h"
#include "PlatformFixture.h"
#include "dev/sys/ClusterDev.h"
#include "svc/platform/VirtPlatformSvc.h"

namespace {

using namespace Hal;
using PlatformTest::Mac;

// These are the addresses threeLinks gives eth0, eth1 and eth2.
const Mac kEth0 = {0x02, 0, 0, 0, 0, 0x10};
const Mac kEth1 = {0x02, 0, 0, 0, 0, 0x11};
const Mac kEth2 = {0x02, 0, 0, 0, 0, 0x12};

// Builds a host-owned interface record, the form that assignIfcMac is given.
Intfc ifc(const std::string& name) {
    Intfc i;
    i.name = name;
    i.owner = Intfc::OWNER_HOST;
    return i;
}

// eth0, eth1 and eth2 with known addresses in a private network.
std::string threeLinks() {
    // Each row gives the interface name, its peer and the address to set.
    const char* links[][3] = {{"eth0", "peer0", "02:00:00:00:00:10"},
                              {"eth1", "peer1", "02:00:00:00:00:11"},
                              {"eth2", "peer2", "02:00:00:00:00:12"}};
    for (auto const& l : links) {
        std::string why = PlatformTest::linkWithMac(l[0], l[1], l[2]);
        if (!why.empty()) {
            return why;
        }
    }
    return std::string();
}

TEST(VirtPool, EachKernelAddressOnceAndEth0ForTheManagementInterface) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            std::string why = threeLinks();
            if (!why.empty()) {
                return why;
            }
            HalTest::FixtureRoot root;
            HalTest::LogLines log;
            ClusterDev chassis;
            VirtPlatformSvc svc(chassis);
            HAL_NS_CHECK(log.has(LOG_LVL_DEBUG, "VirtPlatformSvc: adding eth1 MAC"));

            Mac mac;
            svc.findIfMac("eth0", mac);
            HAL_NS_CHECK(mac == kEth0);
            svc.findIfMac("eth2", mac);
            HAL_NS_CHECK(mac == kEth2);
            std::string name = "eth2";
            svc.findIfMac(name, mac);  // the interface's own lookup answers nothing
            HAL_NS_CHECK(mac.empty());

            std::string admin = "mgmt";
            Intfc eth1 = ifc("eth1");
            // The first request for eth1 gets its address; the second gets an empty one and logs
            // exactly one debug line, so each address is handed out once.
            svc.assignIfcMac(eth1, 1, 1, admin, mac);
            HAL_NS_CHECK(mac == kEth1);
            log.clear();
            svc.assignIfcMac(eth1, 1, 1, admin, mac);
            HAL_NS_CHECK(mac.empty());
            HAL_NS_CHECK(log.with(LOG_LVL_DEBUG) ==
                         std::vector<std::string>(
                             {"No available mac for interface (eth1) sending 0.0.0.0.0.0 for PMX to determine"}));

            Intfc eth0 = ifc("eth0");
            svc.assignIfcMac(eth0, 1, 1, admin, mac);
            HAL_NS_CHECK(mac.empty());  // kept for the management interface
            Intfc mgmt = ifc("mgmt");
            // Two rounds show that the management interface can take eth0's address repeatedly,
            // unlike any pool entry.
            for (int i = 0; i < 2; ++i) {
                svc.assignIfcMac(mgmt, 1, 1, admin, mac);
                HAL_NS_CHECK(mac == kEth0);
            }
            // A management interface named like a pool entry takes eth0's
            // address and leaves that entry's own untouched.
            std::string eth2Admin = "eth2";
            Intfc eth2 = ifc("eth2");
            svc.assignIfcMac(eth2, 1, 1, eth2Admin, mac);
            HAL_NS_CHECK(mac == kEth0);
            // With "mgmt" as the admin name, eth2 still gets its own address, because the call
            // above took eth0's instead of eth2's.
            svc.assignIfcMac(eth2, 1, 1, admin, mac);
            HAL_NS_CHECK(mac == kEth2);
            return std::string();
        },
        true);
}

// After eth1's address is taken, replacing it changes what findIfMac answers but leaves the entry
// taken. A new name such as eth9 is added as available. Neither an empty name nor an empty address
// gives a findable entry.
TEST(VirtPool, AddingReplacesWithoutMakingAvailableAgain) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            std::string why = threeLinks();
            if (!why.empty()) {
                return why;
            }
            HalTest::FixtureRoot root;
            ClusterDev chassis;
            VirtPlatformSvc svc(chassis);
            std::string admin = "mgmt";
            Mac mac;
            svc.nextAvailMac("eth1", admin, mac);
            HAL_NS_CHECK(mac == kEth1);

            std::string name = "eth1";
            Mac fresh = {0x02, 0, 0, 0, 0, 0x21};
            svc.addAvailMac(name, fresh);
            svc.findIfMac("eth1", mac);
            HAL_NS_CHECK(mac == fresh);
            svc.nextAvailMac("eth1", admin, mac);
            HAL_NS_CHECK(mac.empty());

            std::string added = "eth9", empty;
            Mac none;
            svc.addAvailMac(added, fresh);
            // Nothing becomes findable under an empty name, as the lookup of "" below confirms.
            svc.addAvailMac(empty, fresh);
            std::string eth3 = "eth3";
            svc.addAvailMac(eth3, none);
            svc.nextAvailMac("eth9", admin, mac);
            HAL_NS_CHECK(mac == fresh);
            svc.findIfMac("", mac);
            HAL_NS_CHECK(mac.empty());
            svc.findIfMac("eth3", mac);
            HAL_NS_CHECK(mac.empty());

            // eth0 added later is kept back just the same.
            std::string eth0 = "eth0";
            svc.addAvailMac(eth0, fresh);
            svc.nextAvailMac("eth0", admin, mac);
            HAL_NS_CHECK(mac.empty());
            return std::string();
        },
        true);
}

// The management interface gets nothing when eth0 is absent, and the preset {1} shows the output
// is cleared rather than left as it was. eth1 still gets its own address.
TEST(VirtPool, WithoutEth0TheManagementInterfaceGetsNothing) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            std::string why = PlatformTest::linkWithMac("eth1", "peer1", "02:00:00:00:00:11");
            if (!why.empty()) {
                return why;
            }
            HalTest::FixtureRoot root;
            ClusterDev chassis;
            VirtPlatformSvc svc(chassis);
            std::string admin = "mgmt";
            Mac mac = {1};
            svc.nextAvailMac("mgmt", admin, mac);
            HAL_NS_CHECK(mac.empty());
            svc.nextAvailMac("eth1", admin, mac);
            HAL_NS_CHECK(mac == kEth1);
            return std::string();
        },
        true);
}

}  // namespace
