/*
 * Tests the identity side of the four platform services over the CpldBoard fixture. This covers
 * the MAC base, pool and slot from the chassis file or eth0; MAC offset assignment and platform
 * limits; raw CPLD reads and writes; and inventory entries. kClasses pairs a short name with a
 * factory, so each test can run every service over one chassis reader and one simulated CPLD. The
 * first test changes eth0, so it runs inside an isolated network namespace built with a veth pair.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CpldBoard.h"
#include "NetNs.h"
#include "dev/i2c/I2CMuxErr.h"
#include "dev/i2c/I2cCpldErr.h"
#include "dev/net/NetLnkSock.h"
#include "svc/platform/CaldrixPlatformSvc.h"
#include "svc/platform/M637PlatformSvc.h"
#include "svc/platform/PendraxPlatformSvc.h"
#include "svc/platform/R651PlatformSvc.h"

namespace CpldTest {
namespace {

using namespace Hal;

// Builds a service around the chassis reader it is given; the reader is passed by reference.
typedef std::function<std::unique_ptr<PlatformSvc>(ClusterDev&)> Maker;

template <class T>
Maker maker() {
    // The lambda captures nothing. Each call builds a new T over the given reader and returns it
    // as the base PlatformSvc.
    return [](ClusterDev& c) { return std::unique_ptr<PlatformSvc>(new T(c)); };
}

// Tests below pick services by matching these names as strings, for raw access and inventory.
// Renaming an entry changes which services those tests treat as Pendrax-kind.
const std::vector<std::pair<const char*, Maker>> kClasses = {
    {"M637", maker<M637PlatformSvc>()},
    {"Caldrix", maker<CaldrixPlatformSvc>()},
    {"Pendrax", maker<PendraxPlatformSvc>()},
    {"R651", maker<R651PlatformSvc>()},
};

// Adds nothing to CpldBoard; it only names the suite for TEST_F.
class Identity : public CpldBoard {};

// Slot, base address and pool from the chassis file, else eth0's address
// less one, inside a private network.
TEST_F(Identity, SlotAndMacPoolFromTheChassisFileOrEth0) {
    // The lambda returns an empty string on success, "SKIP: " plus a reason when the veth pair
    // cannot be made, and otherwise a text naming the failing case.
    HAL_RUN_ISOLATED(
        [this]() -> std::string {
            std::string why = HalTest::makeVeth("eth0", "peer0");
            if (!why.empty()) {
                return "SKIP: " + why;
            }
            // The cases are traced as follows. A pool of 64 gives last index 63. A pool of 0 gives
            // 65535, which is 0 less one in 16 bits. Without a file, eth0 :10:41 gives base
            // :10:40. eth0 :10:00 gives :10:FF, so only the last byte wraps and there is no borrow
            // into :10. A file lacking the pool size takes eth0's base yet keeps its own slot 2.
            // With neither file nor eth0, the base is empty.
            struct {
                const char* file;  // null: no chassis file
                const char* eth0;  // null: no eth0
                Bytes base;
                uint16_t last;
                uint16_t slot;
            } const cases[] = {
                {"base_mac=02:00:00:00:10:40\nmac_pool_size=64\nslot=3\n",
                 "02:00:00:00:10:41",
                 {2, 0, 0, 0, 0x10, 0x40},
                 63,
                 3},
                {"base_mac=02:00:00:00:10:40\nmac_pool_size=0\n",
                 "02:00:00:00:10:41",
                 {2, 0, 0, 0, 0x10, 0x40},
                 65535,
                 0},
                {nullptr, "02:00:00:00:10:41", {2, 0, 0, 0, 0x10, 0x40}, 63, 0},
                {nullptr, "02:00:00:00:10:00", {2, 0, 0, 0, 0x10, 0xFF}, 63, 0},
                // A file without the pool size gives way to eth0 whole.
                {"base_mac=02:00:00:00:77:00\nslot=2\n",
                 "02:00:00:00:10:00",
                 {2, 0, 0, 0, 0x10, 0xFF},
                 63,
                 2},
                {nullptr, nullptr, {}, 63, 0},
            };
            // Each case first sets or deletes eth0 and resets the shared netlink instance. It then
            // removes the chassis file and makes a fresh reader, so nothing from the previous case
            // is read again.
            for (auto const& c : cases) {
                int st = 0;
                if (c.eth0 != nullptr) {
                    HalTest::sh(std::string("ip link set eth0 address ") + c.eth0 + " 2>&1", &st);
                    HAL_NS_CHECK(st == 0);
                } else {
                    HalTest::sh("ip link del eth0 2>&1", &st);
                }
                NetLnkSock::instance().reset();
                // chassis(nullptr) leaves an existing file in place, so this remove keeps a
                // no-file case from reading the previous case's file.
                std::remove(root.file("/CHASSIS").c_str());
                ClusterDev& file = chassis(c.file);
                for (auto const& k : kClasses) {
                    std::string at = std::string(k.first) + " with " + (c.file ? c.file : "no file") +
                                     " eth0 " + (c.eth0 ? c.eth0 : "none");
                    auto svc = k.second(file);
                    PlatformSvc::MacInfo info;
                    // The field is preset to 9 and checked afterwards, so getMacInfo must leave
                    // macsaPoolSize alone. firstPoolIndex is expected to be 2 in every case.
                    info.macsaPoolSize = 9;
                    svc->getMacInfo(info);
                    if (info.baseMac != c.base || info.firstPoolIndex != 2 || info.lastPoolIndex != c.last ||
                        info.macsaPoolSize != 9) {
                        return "mac info of " + at;
                    }
                    if (svc->getChassisSlotId() != c.slot) {
                        return "slot of " + at;
                    }
                }
            }
            return std::string();
        },
        true);
}

TEST_F(Identity, OffsetsRuleAndLimits) {
    ClusterDev& file = chassis("base_mac=02:00:00:00:10:40\nmac_pool_size=64\n");
    for (auto const& k : kClasses) {
        SCOPED_TRACE(k.first);
        auto svc = k.second(file);
        // Both offsets start at 2, the same as firstPoolIndex in the test above.
        EXPECT_EQ(2, svc->initMacOffset());
        EXPECT_EQ(2, svc->currentMacOffset());
        // The management interface takes index 1, the others the pool from
        // the current offset on; the management interface's name plays no
        // part.
        Intfc mgmt, port;
        mgmt.name = "mgmt";
        port.name = "eth3";
        std::string admin = "mgmt", other = "eth9";
        Bytes a, b, c;
        // The base is :10:40. The interface named "mgmt" gets :41 (index 1) even with "eth9" as
        // the name argument. The port gets pool addresses :42 and then :43 even when that argument
        // is "mgmt". The current offset moves from 2 to 4, and the initial offset stays 2.
        svc->assignIfcMac(mgmt, 0, 1, other, a);
        svc->assignIfcMac(port, 0, 1, admin, b);
        svc->assignIfcMac(port, 0, 2, other, c);
        EXPECT_EQ(Bytes({2, 0, 0, 0, 0x10, 0x41}), a);
        EXPECT_EQ(Bytes({2, 0, 0, 0, 0x10, 0x42}), b);
        EXPECT_EQ(Bytes({2, 0, 0, 0, 0x10, 0x43}), c);
        EXPECT_EQ(4, svc->currentMacOffset());
        EXPECT_EQ(2, svc->initMacOffset());

        PlatformSvc::PlatformLimit limit;
        svc->getPlatformLimit(limit);
        // All four services report the same limits.
        EXPECT_EQ(4094u, limit.maxVlans);
        EXPECT_EQ(32u, limit.maxTrunks);
        EXPECT_EQ(256u, limit.maxStaticL2s);
        EXPECT_EQ(8u, limit.auxLimit);
    }
}

TEST_F(Identity, RawCpldAccessOnlyOnPendraxBoards) {
    ClusterDev& file = chassis(nullptr);
    board(kPendraxCpld, {0x11, 0x22, 0x33, 0x44});
    for (auto const& k : kClasses) {
        SCOPED_TRACE(k.first);
        // Only Pendrax and R651 give raw access. The others return 0 and hand back an empty
        // vector.
        bool raw = std::string(k.first) == "Pendrax" || std::string(k.first) == "R651";
        auto svc = k.second(file);
        Bytes out = {0xEE};
        // The 0xEE already in out is replaced, not appended to. Registers 1 to 3 read back the
        // 0x22, 0x33 and 0x44 loaded by board(). Even the non-raw services clear out.
        EXPECT_EQ(raw ? 3 : 0, svc->readCpld(out, 1, 3));
        EXPECT_EQ(raw ? Bytes({0x22, 0x33, 0x44}) : Bytes(), out);
        cpld.clearAccesses();
        EXPECT_EQ(raw ? 2 : 0, svc->writeCpld({0x55, 0x66}, 5));
        // A two-byte write at register 5 shows as two separate write accesses.
        EXPECT_EQ(raw ? 2u : 0u, cpld.writes().size());
    }
    PendraxPlatformSvc pendrax(file);
    Bytes out;
    // Reading registers 0 to 3 reaches the failing register 2. The later write at 5 reaches
    // failWrite's register 6. The multiplexer failure at 0x71 throws before register 0 is read at
    // all.
    cpld.failRead(2);
    EXPECT_THROW(pendrax.readCpld(out, 0, 4), I2cCpldRdErr);
    cpld.failWrite(6);
    EXPECT_THROW(pendrax.writeCpld({1, 2}, 5), I2cCpldWrErr);
    bus.failTransfers(0x71, 1000);
    EXPECT_THROW(pendrax.readCpld(out, 0, 1), I2CMuxWrErr);
}

TEST_F(Identity, InventoryListsTheCpldBeforeTheProcessors) {
    ClusterDev& file = chassis(nullptr);
    struct {
        const char* cls;
        uint8_t version;
        const char* text;
    } const cases[] = {
        {"M637", 0x23, "0x23"}, {"Caldrix", 0x1A, "0x1a"}, {"Pendrax", 0x05, "0x5"}, {"R651", 0, "0x0"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.cls);
        // Every service runs over the M637 family's board with the version in register 0. The text
        // is lowercase hex without padding: 0x1A shows as "0x1a", 0x05 as "0x5", and 0 as "0x0".
        board(kM637Cpld, {c.version});
        std::unique_ptr<PlatformSvc> svc;
        for (auto const& k : kClasses) {
            if (std::string(k.first) == c.cls) {
                svc = k.second(file);
            }
        }
        // The list starts with two entries. getHwVerInfo keeps them and appends the cpld entry and
        // then the cpus entry, giving four.
        std::vector<HwVerInfo::Device> devices(2);
        devices[0].name = "loader";
        svc->getHwVerInfo(devices);
        ASSERT_EQ(4u, devices.size());
        EXPECT_EQ("loader", devices[0].name);
        EXPECT_EQ("cpld", devices[2].name);
        EXPECT_EQ(4u, devices[2].kind);
        EXPECT_EQ("Norv cpld", devices[2].description);
        EXPECT_EQ((std::map<std::string, std::string>{{"version", c.text}}), devices[2].attributes);
        EXPECT_EQ("cpus", devices[3].name);
    }

    // An unreadable CPLD is "unknown" after one error line; the R651 reads
    // and words it as Pendrax does.
    struct {
        Maker make;
        std::string line;
    } const failing[] = {
        {maker<M637PlatformSvc>(), "3 platform/M637PlatformSvc: M637 CPLD version read failed : "},
        {maker<CaldrixPlatformSvc>(), "3 platform/CaldrixPlatformSvc: Caldrix CPLD version read failed : "},
        {maker<R651PlatformSvc>(), "3 platform/PendraxPlatformSvc: Pendrax CPLD version read failed : "},
    };
    // The read failure at register 0 stays on for all three services. The log is cleared per
    // service, so exactly one error line must follow, then "unknown" as the version. The R651 line
    // carries Pendrax's source and wording.
    cpld.failRead(0);
    for (auto const& f : failing) {
        auto svc = f.make(file);
        log.clear();
        std::vector<HwVerInfo::Device> devices;
        svc->getHwVerInfo(devices);
        ASSERT_EQ(2u, devices.size());
        EXPECT_EQ("unknown", devices[0].attributes["version"]);
        EXPECT_EQ(std::vector<std::string>({f.line + "I2C CPLD read failure"}), svcLines());
    }
}

TEST_F(Identity, PendraxInventoryReadsElevenRegisters) {
    ClusterDev& file = chassis(nullptr);
    R651PlatformSvc svc(file);
    // A twelfth read would throw. The version still comes out as "0x0", and exactly eleven read
    // accesses are recorded.
    cpld.failRead(11);  // beyond the Pendrax record
    std::vector<HwVerInfo::Device> devices;
    svc.getHwVerInfo(devices);
    EXPECT_EQ("0x0", devices.at(0).attributes["version"]);
    int reads = 0;
    for (auto const& a : cpld.accesses()) {
        reads += a.write ? 0 : 1;
    }
    EXPECT_EQ(11, reads);
}

}  // namespace
}  // namespace CpldTest
