/*
 * Tests the platform service's remaining duties. These are startup logging and clearing of the
 * CPLD watchdog count, counter clearing, overtemperature shutdown, a backplane speed decided once
 * per process, and the TRQ ingress mirror bit set through the parallel-port FPGA. Chassis role,
 * limits and MAC offsets are checked too. The Mibrel and Zembal2 subclasses get their own
 * fixtures. The MAC pool comes from the chassis SEEPROM or, when that is unreadable, from eth0
 * inside an isolated network namespace.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "BladePlatformFixture.h"
#include "FirmwareImage.h"
#include "LogLines.h"
#include "NetNs.h"
#include "base/CommandRunner.h"
#include "svc/platform/MibrelPlatformSvc.h"
#include "svc/platform/Zembal2PlatformSvc.h"

namespace {

using namespace BladePlatformTest;
using Hal::LOG_LVL_ERR;
using Hal::LOG_LVL_NOTICE;

// TRQ word holding the ingress mirror bit.
const uint32_t kTrqIngress = 0x7000000;

class Service : public ServiceFixture<> {};

TEST_F(Service, StartupLogReportsAndClearsTheWatchdogCount) {
    const std::string notice =
        "CPLD indicates prior Host CPU reboot caused by *** Host Watchdog timeout ***  (count = 3) "
        "Clearing.\n";
    const std::string stuck = "Unable to clear CPLD watchdog timeout counter. Counter = 3\n";
    struct Case {
        const char* name;
        Bytes counters;
        uint8_t writeStatus;
        bool noticed;
        bool stuck;
    } const cases[] = {
        {"count 0", {0x00, 0x00}, 0, false, false},
        {"count 3 clears", {0x00, 0xC0}, 0, true, false},
        {"count 3 stays", {0x00, 0xC0}, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCpld(cpldBlock(36, 0x0A, c.counters));
        sim->ownPic().setCpldWriteStatus(c.writeStatus);
        std::size_t writes = sim->ownPic().cpldWrites().size();
        auto slept = clock.fake().slept();
        log.clear();
        svc->logStartupInfo();
        EXPECT_EQ(c.noticed, log.has(LOG_LVL_NOTICE, notice));
        EXPECT_EQ(c.stuck, log.has(LOG_LVL_ERR, stuck));
        EXPECT_EQ(c.stuck, !log.with(LOG_LVL_ERR).empty());
        // A noticed count costs exactly one CPLD write and one second of sleep.
        EXPECT_EQ(c.noticed ? 1u : 0u, sim->ownPic().cpldWrites().size() - writes);
        EXPECT_EQ(c.noticed ? std::chrono::seconds(1) : std::chrono::seconds(0),
                  clock.fake().slept() - slept);
    }
}

TEST_F(Service, ClearingAndShutdownGoThroughTheCpld) {
    sim->ownPic().setMute(true);
    // A muted PIC makes clearing report false.
    EXPECT_FALSE(svc->clearCpldCounters());
    sim->ownPic().setMute(false);
    setCpld(cpldBlock(36, 0x0A));
    EXPECT_TRUE(svc->clearCpldCounters());

    // Records commands instead of running them, so the shutdown only logs "/bin/sync".
    Hal::Cmd::ScopedRecordingRunner runner;
    auto slept = clock.fake().slept();
    svc->overtempShutdown();
    EXPECT_EQ(std::vector<std::string>{"/bin/sync"}, runner.rec().commands());
    EXPECT_EQ(std::chrono::seconds(1), clock.fake().slept() - slept);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_EMERG, "Critical Blade 3 overheat detected!"));
}

TEST_F(Service, BackplaneSpeedIsDecidedOncePerProcess) {
    struct Case {
        uint8_t r9;
        uint32_t speed;
    } const cases[] = {
        {0x02, 8},  // chassis id 0
        {0x4A, 8},  // chassis id 1, revision 2
        {0x2A, 7},  // chassis id 1, revision 1
        {0x12, 7},  // chassis id 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r9);
        // The cached speed is forgotten per case, so each block decides anew.
        Hal::VoltranePlatformSvc::forgetBackplaneSpeed();
        setCpld(cpldBlock(18, c.r9));
        EXPECT_EQ(c.speed, svc->getChassisBackplaneSpeed());
        std::size_t reads = cpldReads();
        // A block that would give the other speed: the cached value must hold with no new CPLD
        // read.
        setCpld(cpldBlock(18, c.speed == 8 ? 0x12 : 0x02));
        EXPECT_EQ(c.speed, svc->getChassisBackplaneSpeed());
        EXPECT_EQ(reads, cpldReads());
    }
    EXPECT_TRUE(log.has(Hal::LOG_LVL_NOTICE, "platform chassis backplane speed:20G"));
    // The last case, r9 0x12, is chassis 2, revision 0.
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "chassis (slot:chasId:RevId):3:2:0"));
}

TEST_F(Service, HigigMirroringFlipsTheIngressMirrorBit) {
    struct Case {
        const char* ifName;
        bool enable;
        uint32_t before;
        uint32_t after;
    } const cases[] = {
        {"3/10.1", true, 4, 0x10004},
        {"3/10.1", false, 0x10004, 4},
        {"3/10.2", true, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ifName) + (c.enable ? " on" : " off"));
        hw.sim().parport().setTrqWord(kTrqIngress, c.before);
        hw.sim().parport().clearEvents();
        log.clear();
        svc->setHigigMirror(c.ifName, c.enable);
        EXPECT_EQ(c.after, hw.sim().parport().trqWord(kTrqIngress));
        bool supported = std::string(c.ifName) == "3/10.1";
        EXPECT_EQ(supported, !hw.sim().parport().events().empty());
        EXPECT_EQ(!supported,
                  log.has(Hal::LOG_LVL_DEBUG, "Higig mirroring not supported on interface 3/10.2"));
        EXPECT_EQ(supported, log.has(Hal::LOG_LVL_INFO, std::string(c.enable ? "enabling" : "disabling") +
                                                            " (TRQ) higig mirroring on interface 3/10.1"));
    }
}

TEST_F(Service, HigigMirroringWithoutTheFpgaNamesTheDevicesError) {
    // No southbridge is added, so building the FPGA fails.
    fpgaPresent = false;
    std::string msg = thrownText<Hal::DevIOErr>([&] { svc->setHigigMirror("3/10.1", true); });
    // The message starts with the service's prefix, followed by the FPGA's own error text.
    EXPECT_EQ(0u, msg.find("VoltranePlatformSvc: TRQ not found PPort Fpga: ")) << msg;
    // The enabling line is logged before the FPGA is reached.
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "enabling (TRQ) higig mirroring on interface 3/10.1"));
}

TEST_F(Service, ChassisRoleLimitsAndOffsets) {
    svc->setChassisPrimary(5);
    svc->setChassisController(true);
    EXPECT_EQ(5, svc->getChassisPrimary());
    EXPECT_TRUE(svc->isChassisController());
    EXPECT_EQ(3, svc->getChassisSlotId());
    Hal::PlatformSvc::PlatformLimit l;
    svc->getPlatformLimit(l);
    EXPECT_EQ(4094u, l.maxVlans);
    EXPECT_EQ(32u, l.maxTrunks);
    EXPECT_EQ(256u, l.maxStaticL2s);
    EXPECT_EQ(8u, l.auxLimit);
    EXPECT_EQ(1, svc->initMacOffset());
    EXPECT_EQ(1, svc->currentMacOffset());
}

class Mibrel : public ServiceFixture<Hal::MibrelPlatformSvc> {};

// Mibrel differs in aux limit and MAC offsets and has no 8111 address. Its ten counters are keyed
// by CMOS register.
TEST_F(Mibrel, OwnLimitsOffsetsPoolAndNoBridge) {
    Hal::PlatformSvc::PlatformLimit l;
    svc->getPlatformLimit(l);
    EXPECT_EQ(16u, l.auxLimit);
    EXPECT_EQ(4094u, l.maxVlans);
    EXPECT_EQ(0, svc->initMacOffset());
    EXPECT_EQ(0, svc->currentMacOffset());
    svc->currentMacOffset(7);
    EXPECT_EQ(7, svc->currentMacOffset());
    EXPECT_EQ(0u, svc->get8111Addr());
    EXPECT_EQ(10u, svc->counters().size());
    EXPECT_STREQ("Pre-OS recovery cycles: ", svc->counters().at(0x65).name);
}

TEST_F(Mibrel, StartupWalksTheBiosCountersWithTheSmbiosBuild) {
    HalTest::PhysMemImage mem(root.file("/dev/mem"));
    // SMBIOS system version "3.41" is read as BIOS build 341.
    HalTest::putSmbios(mem,
                       HalTest::smbiosBiosInfo(3, {"V", "1.0", "01/02/2010"}) +
                           HalTest::smbiosSystemInfo("V1", "3.41") + HalTest::smbiosEnd(),
                       3);
    Hal::Hw::SimCmosBank& bank = *hw.sim().board().cmos[0];
    // Only registers 0x55 and 0x65 are non-zero, so only those two are logged as warnings.
    bank.setReg(0x55, 2);
    bank.setReg(0x65, 7);
    hw.sim().ports().clearTrace();
    HalTest::LogLines logs;
    svc->logStartupInfo();
    EXPECT_EQ(341, svc->getBiosBuild());
    EXPECT_EQ((std::vector<std::string>{"Post-OS recovery cycles: 2", "Pre-OS recovery cycles: 7"}),
              logs.with(Hal::LOG_LVL_WARNING));
    // Every one of the ten counters is read and cleared, in index order.
    std::vector<unsigned> indexes;
    unsigned clears = 0;
    for (const Hal::Hw::PortAccess& a : hw.sim().ports().trace()) {
        // Port 0x70 selects a register and a 0 written to 0x71 clears it.
        if (a.out && a.port == 0x70) {
            indexes.push_back(a.value);
        } else if (a.out && a.port == 0x71 && a.value == 0) {
            ++clears;
        }
    }
    EXPECT_EQ((std::vector<unsigned>{0x55, 0x58, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x65}), indexes);
    EXPECT_EQ(10u, clears);
    EXPECT_EQ(0, bank.reg(0x55));
    EXPECT_EQ(0, bank.reg(0x65));
}

class Zembal2 : public ServiceFixture<Hal::Zembal2PlatformSvc> {};

TEST_F(Zembal2, ModuleIdsFromTheSlot) {
    // CAN id 5 puts the blade in slot 2, giving module ids 7 and 4.
    reopen(5);  // slot 2
    EXPECT_EQ(7, svc->getTrqModId());
    EXPECT_EQ(4, svc->getTrqEgressModId());
    EXPECT_EQ(1, svc->initMacOffset());
}

// ---- MAC pool ----

class MacPool : public ServiceFixture<> {};

TEST_F(MacPool, ChassisSeepromGivesBaseAndPool) {
    SimSegmentHeader h;
    h.baseMac = {0x00, 0x0a, 0xf7, 0x01, 0x02, 0x00};
    // Pool exponent 8 gives 2^8 = 256 addresses, indexes 0 to 255.
    h.poolExp = 8;
    sim->pic(2, 0x50);
    load(2, 0x50, 0xA4, 0, SimChassisCan::segment(h, {}));
    Hal::PlatformSvc::MacInfo info;
    info.firstPoolIndex = 9;
    info.macsaPoolSize = 33;
    svc->getMacInfo(info);
    EXPECT_EQ(h.baseMac, info.baseMac);
    // firstPoolIndex is reset to 0, while the caller's macsaPoolSize of 33 is kept.
    EXPECT_EQ(0, info.firstPoolIndex);
    EXPECT_EQ(255, info.lastPoolIndex);
    EXPECT_EQ(33, info.macsaPoolSize);

    Hal::MibrelPlatformSvc mibrel(devices());
    Hal::PlatformSvc::MacInfo m;
    mibrel.getMacInfo(m);
    EXPECT_EQ(255, m.lastPoolIndex);
    // Mibrel keeps the same pool but sets the SA pool size to 4096.
    EXPECT_EQ(4096, m.macsaPoolSize);
}

// An unreadable chassis SEEPROM: the management interface's address and 512
// addresses. Everything lives in the isolated child, whose network has eth0.
TEST(MacPoolFallback, UnreadableSeepromGivesEth0AndFiveHundredTwelve) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            std::string why = HalTest::makeVeth("eth0", "peer0");
            if (!why.empty()) {
                // Without a veth pair the child reports a skip instead of a failure.
                return "SKIP: " + why;
            }
            int st = 0;
            // A fixed address on eth0, which the fallback must return as the base MAC.
            HalTest::sh("ip link set eth0 address 02:00:00:00:00:44 2>&1", &st);
            HAL_NS_CHECK(st == 0);
            // A fixture driven by hand in the child. The empty TestBody makes it concrete, and run
            // calls SetUp and TearDown itself.
            struct Child : ServiceFixture<> {
                void TestBody() override {}
                void run(Hal::PlatformSvc::MacInfo& info, Hal::PlatformSvc::MacInfo& m) {
                    SetUp();
                    svc->getMacInfo(info);
                    Hal::MibrelPlatformSvc mibrel(devices());
                    mibrel.getMacInfo(m);
                    TearDown();
                }
            } f;
            Hal::PlatformSvc::MacInfo info;
            Hal::PlatformSvc::MacInfo m;
            f.run(info, m);
            HAL_NS_CHECK((info.baseMac == Bytes{0x02, 0, 0, 0, 0, 0x44}));
            // 512 addresses from index 0 give 511 as the last index.
            HAL_NS_CHECK(info.lastPoolIndex == 511 && info.firstPoolIndex == 0);
            HAL_NS_CHECK(m.lastPoolIndex == 511 && m.macsaPoolSize == 4096);
            return std::string();
        },
        true);
}

}  // namespace
