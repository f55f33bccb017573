/*
 * Tests the platform services of four board variants plus the base and null services. The base
 * service leaves the records it is given unchanged, and the null service throws NoSuchSvcErr
 * carrying the refused method's signature. Each board reads its slot, chassis id, serial, MAC base
 * and pool bounds from a /CHASSIS file written under a fixture root. Where the file lacks the
 * data, several boards fall back to eth0's address inside an isolated run. Chassis-based MAC
 * assignment hands out the base address plus a per-board offset that advances with each call. The
 * switch-card variant's SEEPROM registers are read through a simulated I2C bus.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogLines.h"
#include "PlatformFixture.h"
#include "base/HwBackend.h"
#include "base/SimI2c.h"
#include "base/TimeSource.h"
#include "core/DevErr.h"
#include "core/SvcErr.h"
#include "dev/sys/ClusterDev.h"
#include "dev/net/NetLnkSock.h"
#include "dev/i2c/SeepromErr.h"
#include "svc/platform/BasePlatformSvc.h"
#include "svc/platform/JuskHostPlatformSvc.h"
#include "svc/platform/JuskSccpPlatformSvc.h"
#include "svc/platform/R916PlatformSvc.h"
#include "svc/platform/ServerPlatformSvc.h"

namespace {

using namespace Hal;
using PlatformTest::Mac;

// Lets the tests loop over the variants; a Board streams and converts as its integer, which is
// what the failure messages print.
enum Board { JUSK_HOST, SERVER, R916, JUSK_SCCP };

// Every service built here shares the caller's ClusterDev, so tests that build several boards in
// one scope read the same chassis.
std::unique_ptr<PlatformSvc> makeBoard(Board b, ClusterDev& chassis) {
    switch (b) {
        case JUSK_HOST:
            return std::make_unique<JuskHostPlatformSvc>(chassis);
        case SERVER:
            return std::make_unique<ServerPlatformSvc>(chassis);
        case R916:
            return std::make_unique<R916PlatformSvc>(chassis);
        case JUSK_SCCP:
            return std::make_unique<JuskSccpPlatformSvc>(chassis);
    }
    // Reached only if b is outside the enum, because every enumerator returns above.
    return nullptr;
}

// The base service's getters leave both records as passed and report slot 0, while the null
// service answers 0 total slots but throws for each of the other three calls.
TEST(BaseAndNullPlatformSvc, BaseLeavesRecordsAsPassedAndNullRefuses) {
    BasePlatformSvc base;
    PlatformSvc::MacInfo mac;
    mac.baseMac = {1, 2, 3, 4, 5, 6};
    mac.firstPoolIndex = 7;
    mac.lastPoolIndex = 9;
    mac.macsaPoolSize = 3;
    base.getMacInfo(mac);
    EXPECT_EQ(mac.baseMac, Mac({1, 2, 3, 4, 5, 6}));
    // The three pool fields are compared through their sum, 7 + 9 + 3 = 19.
    EXPECT_EQ(mac.firstPoolIndex + mac.lastPoolIndex + mac.macsaPoolSize, 7 + 9 + 3);
    PlatformSvc::PlatformLimit limit{5, 6, 7, 8};
    base.getPlatformLimit(limit);
    EXPECT_EQ(limit.maxVlans + limit.maxTrunks + limit.maxStaticL2s + limit.auxLimit, 5u + 6 + 7 + 8);
    EXPECT_EQ(base.getChassisSlotId(), 0);

    NullPlatformSvc null;
    EXPECT_EQ(null.getChassisTotalSlots(), 0);
    // Each entry pairs a call with the exact text that NoSuchSvcErr::what() must return, which is
    // the refused method's full signature.
    std::vector<std::pair<std::function<void()>, std::string>> refused = {
        {[&] { null.getChassisSlotId(); }, "virtual uint16_t Hal::NullPlatformSvc::getChassisSlotId()"},
        {[&] { null.getMacInfo(mac); }, "virtual void Hal::NullPlatformSvc::getMacInfo(Hal::PlatformSvc::MacInfo&)"},
        {[&] { null.getPlatformLimit(limit); },
         "virtual void Hal::NullPlatformSvc::getPlatformLimit(Hal::PlatformSvc::PlatformLimit&)"},
    };
    for (auto const& r : refused) {
        try {
            r.first();
            // Reached only when the call returns normally; an exception of any type other than
            // NoSuchSvcErr escapes and fails the test.
            ADD_FAILURE() << "nothing thrown for " << r.second;
        } catch (NoSuchSvcErr& e) {
            EXPECT_EQ(std::string(e.what()), r.second);
        }
    }
}

// With kFullChassis every board reports slot 1, id "CH-9" and serial "SN-42"; without the file
// they report 0 and empty strings. /proc/cpuinfo is written so that getHwVerInfo has a "cpus"
// entry to report.
TEST(ServerBoards, IdentityFromTheChassisFile) {
    HalTest::FixtureRoot root;
    root.write("/proc/cpuinfo", PlatformTest::kCpuInfo);
    for (bool withFile : {true, false}) {
        if (withFile) {
            root.write("/CHASSIS", PlatformTest::kFullChassis);
        } else {
            // Deleting the file written in the first pass gives the no-file case on the same root.
            std::remove(root.file("/CHASSIS").c_str());
        }
        ClusterDev chassis;
        for (Board b : {JUSK_HOST, SERVER, R916, JUSK_SCCP}) {
            auto svc = makeBoard(b, chassis);
            // The "old" presets show that the getters overwrite the strings, setting them empty
            // when there is no file.
            std::string id = "old", serial = "old";
            svc->getChassisId(id);
            svc->getSystemSerialId(serial);
            EXPECT_EQ(svc->getChassisSlotId(), withFile ? 1 : 0) << b;
            EXPECT_EQ(id, withFile ? "CH-9" : "") << b;
            EXPECT_EQ(serial, withFile ? "SN-42" : "") << b;
            std::vector<HwVerInfo::Device> devices;
            svc->getHwVerInfo(devices);
            ASSERT_EQ(devices.size(), b == JUSK_SCCP ? 0u : 1u) << b;  // the switch-card variant lists none
            if (!devices.empty()) {
                EXPECT_EQ(devices[0].name, "cpus");
            }
        }
    }
}

// JuskSccp starts at offset 2, so two calls give base + 2 and base + 3 and leave the current
// offset at 4, while initMacOffset stays 2.
TEST(ServerBoards, ChassisRuleStartsAtEachBoardsOffset) {
    HalTest::FixtureRoot root;
    root.write("/CHASSIS", PlatformTest::kFullChassis);
    ClusterDev chassis;
    const Mac plus2 = {0x00, 0x0a, 0xf7, 0x10, 0x20, 0x02};
    const Mac plus3 = {0x00, 0x0a, 0xf7, 0x10, 0x20, 0x03};

    JuskSccpPlatformSvc sccp(chassis);
    Mac a, b;
    sccp.assignChassisBasedMac(a);
    sccp.assignChassisBasedMac(b);
    EXPECT_EQ(a, plus2);
    EXPECT_EQ(b, plus3);
    EXPECT_EQ(sccp.currentMacOffset(), 4);
    EXPECT_EQ(sccp.initMacOffset(), 2);

    ServerPlatformSvc server(chassis);
    server.assignChassisBasedMac(a);
    // The server variant's first address is kChassisMac, taken from the same file.
    EXPECT_EQ(a, PlatformTest::kChassisMac);

    // The Jusk host's base address is what the host sets, not the file's.
    JuskHostPlatformSvc host(chassis);
    host.assignChassisBasedMac(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(host.currentMacOffset(), 0);
    Mac set = {0x02, 0, 0, 0, 0, 0x10};
    host.setBaseMac(set);
    // With base ...:10 and offset 5, the next address ends in 0x10 + 5 = 0x15.
    host.currentMacOffset(5);
    host.assignChassisBasedMac(a);
    EXPECT_EQ(a, Mac({0x02, 0, 0, 0, 0, 0x15}));
    // probeBits starts at 0 and reads back whatever was last set.
    EXPECT_EQ(host.probeBits(), 0u);
    host.probeBits(0x30);
    EXPECT_EQ(host.probeBits(), 0x30u);
}

// Base address and pool for each chassis file, with eth0 in a private
// network as the fallback.
TEST(ServerBoards, MacInfoFromTheChassisFileOrEth0) {
    // The lambda returns an empty string on success and otherwise the reason for failing; it first
    // creates eth0, paired with peer0, carrying a known address.
    HAL_RUN_ISOLATED(
        []() -> std::string {
            std::string why = PlatformTest::linkWithMac("eth0", "peer0", "02:00:00:00:00:10");
            // A non-empty reason means the link could not be created, and that reason becomes the
            // test's result.
            if (!why.empty()) {
                return why;
            }
            const Mac eth0 = {0x02, 0, 0, 0, 0, 0x10};
            const Mac chassisMac = PlatformTest::kChassisMac;
            // These three partial files carry, in turn, a base address with no pool size, a pool
            // size of 0, and a pool of 64 on slot 0.
            const char* onlyBase = "base_mac=00:0a:f7:10:20:00\nslot=2\n";
            const char* poolZero = "base_mac=00:0a:f7:10:20:00\nmac_pool_size=0\nslot=3\n";
            const char* onSlot0 = "base_mac=00:0a:f7:10:20:00\nmac_pool_size=64\nslot=0\n";
            // Its recognisable values show which cases leave the record untouched.
            PlatformSvc::MacInfo sentinel;
            sentinel.baseMac = {0xEE};
            sentinel.firstPoolIndex = 7;
            sentinel.lastPoolIndex = 8;
            sentinel.macsaPoolSize = 5;
            struct {
                const char* file;  // null: no chassis file
                Board board;
                bool fresh;  // else the record starts as the sentinel
                Mac base;
                uint16_t first, last;
            } const cases[] = {
                {nullptr, SERVER, true, eth0, 1, 3},
                {nullptr, R916, true, eth0, 1, 4},
                {nullptr, JUSK_SCCP, true, eth0, 2, 63},
                {nullptr, JUSK_HOST, false, {0xEE}, 7, 8},
                {onlyBase, SERVER, true, eth0, 1, 3},
                {onlyBase, R916, true, eth0, 1, 4},
                {onlyBase, JUSK_SCCP, true, eth0, 2, 63},
                {onlyBase, JUSK_HOST, true, chassisMac, 0, 0},
                {poolZero, SERVER, true, chassisMac, 2, 65535},
                {poolZero, JUSK_HOST, true, chassisMac, 2, 65535},
                {PlatformTest::kFullChassis, R916, false, chassisMac, 2, 63},
                {PlatformTest::kFullChassis, JUSK_HOST, false, chassisMac, 2, 63},
                {onSlot0, JUSK_HOST, false, {0xEE}, 7, 8},
                {onSlot0, JUSK_SCCP, true, chassisMac, 2, 63},
            };
            // Expected values: a base address without a pool size still makes the server, R916 and
            // SCCP variants fall back to eth0. A pool of 64 gives bounds 2..63, and a pool of 0
            // gives 2..65535, the 16-bit wrap of 0 - 1. The host leaves the record alone with no
            // file or on slot 0.
            for (auto const& c : cases) {
                // Each case gets its own root and ClusterDev, so no file or state carries over
                // from the case before.
                HalTest::FixtureRoot root;
                if (c.file != nullptr) {
                    root.write("/CHASSIS", c.file);
                }
                ClusterDev chassis;
                auto svc = makeBoard(c.board, chassis);
                PlatformSvc::MacInfo info;
                if (!c.fresh) {
                    info = sentinel;
                }
                svc->getMacInfo(info);
                std::string at = std::string(" board ") + std::to_string(c.board) + " file " +
                                 (c.file ? c.file : "none");
                if (info.baseMac != c.base || info.firstPoolIndex != c.first || info.lastPoolIndex != c.last) {
                    return "mac info" + at + ": bounds " + std::to_string(info.firstPoolIndex) + ".." +
                           std::to_string(info.lastPoolIndex);
                }
                // In none of the cases may getMacInfo write macsaPoolSize: it stays 0 on a fresh
                // record and 5 on the sentinel.
                if (info.macsaPoolSize != (c.fresh ? 0 : 5)) {
                    return "macsa pool touched" + at;
                }
            }
            return std::string();
        },
        true);
}

// With no chassis file and no eth0 in the isolated run, the server keeps its 1..3 bounds but has
// no base address. Assignment then yields an empty address and leaves the offset at 0.
TEST(ServerBoards, WithoutEth0TheFallbackHasNoAddress) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            HalTest::FixtureRoot root;
            ClusterDev chassis;
            ServerPlatformSvc server(chassis);
            PlatformSvc::MacInfo info;
            server.getMacInfo(info);
            HAL_NS_CHECK(info.baseMac.empty());
            HAL_NS_CHECK(info.firstPoolIndex == 1 && info.lastPoolIndex == 3);
            Mac mac;
            server.assignChassisBasedMac(mac);
            HAL_NS_CHECK(mac.empty() && server.currentMacOffset() == 0);
            return std::string();
        },
        true);
}

// The board SEEPROM of the switch-card variant on a simulated bus.
class SccpEeprom : public ::testing::Test {
protected:
    // The empty file gives the bus a device node, which a later test removes to make the open
    // fail. The EEPROM answers at address 0x52, and each of its 0x200 bytes holds i * 7 + 1
    // truncated to 8 bits; offset 0x80, for example, holds 0x81. Because 7 is odd, any 256
    // consecutive offsets hold distinct bytes, so a read from the wrong offset shows.
    SccpEeprom() {
        root.write("/dev/i2c/0", "");
        bus = &hw.sim().i2cBus(root.file("/dev/i2c/0"));
        bus->attach(0x52, &eeprom);
        for (unsigned i = 0; i < 0x200; ++i) {
            eeprom.load(i, {static_cast<uint8_t>(i * 7 + 1)});
        }
    }
    // Builds the expected register contents directly from the simulated EEPROM's storage,
    // bypassing the bus.
    Mac bytesAt(unsigned offset, unsigned n) {
        Mac out;
        for (unsigned i = 0; i < n; ++i) {
            out.push_back(eeprom.at(offset + i));
        }
        return out;
    }

    HalTest::FixtureRoot root;
    Hw::ScopedSimBackend hw;
    Time::ScopedFakeSource clock;
    HalTest::LogLines log;
    Hw::SimI2cEeprom eeprom;
    // Points into hw's simulation and is set in the constructor, so it is usable only while hw
    // lives.
    Hw::SimI2cBus* bus = nullptr;
    ClusterDev chassis;
};

// Register numbers select an offset and length: 9 gives 4 bytes at 0x148, 0 gives 20 bytes at
// 0x80, and 11 gives 20 bytes at 0x194. Number 12 is in range but unsupported, while 13 and -1 are
// invalid; a refused register leaves the output as it was and logs exactly one warning.
TEST_F(SccpEeprom, RegistersByTheTable) {
    JuskSccpPlatformSvc svc(chassis);
    Mac out = {0xAA};
    svc.getEepromRegisterData(9, out);
    EXPECT_EQ(out, bytesAt(0x148, 4));
    svc.getEepromRegisterData(0, out);
    EXPECT_EQ(out, bytesAt(0x80, 20));
    svc.getEepromRegisterData(11, out);
    EXPECT_EQ(out, bytesAt(0x194, 20));

    struct {
        int reg;
        const char* line;
    } const refused[] = {
        {12, "Unsupported Register name:12"},
        {13, "Invalid Register name:13"},
        {-1, "Invalid Register name:-1"},
    };
    for (auto const& r : refused) {
        log.clear();
        // Reset before each case so that an untouched output can be told apart from the previous
        // read.
        out = {0xAA};
        svc.getEepromRegisterData(r.reg, out);
        EXPECT_EQ(out, Mac({0xAA})) << r.reg;
        EXPECT_EQ(log.with(LOG_LVL_WARNING), std::vector<std::string>({r.line}));
    }
}

// Both a failed transfer (SeepromRdErr) and a missing device node (SeepromOpenErr) empty the
// output before the error propagates.
TEST_F(SccpEeprom, DeviceErrorsEmptyTheOutputAndPassOn) {
    JuskSccpPlatformSvc svc(chassis);
    Mac out = {0xAA};
    bus->failTransfers(0x52, 1);
    EXPECT_THROW(svc.getEepromRegisterData(3, out), SeepromRdErr);
    EXPECT_TRUE(out.empty());

    // Removing the node makes opening the bus fail on the next read.
    std::remove(root.file("/dev/i2c/0").c_str());
    out = {0xAA};
    EXPECT_THROW(svc.getEepromRegisterData(3, out), SeepromOpenErr);
    EXPECT_TRUE(out.empty());
}

}  // namespace
