// The K88, K45 (Jx1424) and K612 (Gv157) sensors: the super-I/O hardware
// monitor and the chip's configuration ports on the simulated port space.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PwFixture.h"
#include "core/SvcErr.h"
#include "svc/sensor/host/Gv157SensSvc.h"
#include "svc/sensor/host/Jx1424SensSvc.h"
#include "svc/sensor/host/K88SensSvc.h"

namespace {

using Hal::SensorSvc;
using Hal::SuperIoSensImpl;

class SuperIoTest : public PwTest::MonitorFixture {
protected:
    // The chip's configuration registers, reached through ports 0x2E and 0x2F.
    Hal::Hw::SimSuperIoConfig& sio = *hw.sim().board().superIo;

    // The configuration ports' accesses: "w2e=87", "r2f".
    std::vector<std::string> configPorts() {
        // Each access to 0x2E or 0x2F becomes "w<port>=<value>" or "r<port>" in hex, and all other
        // ports are dropped.
        std::vector<std::string> out;
        for (auto const& a : hw.sim().ports().trace()) {
            if (a.port != 0x2E && a.port != 0x2F) {
                continue;
            }
            char buf[16];
            if (a.out) {
                std::snprintf(buf, sizeof buf, "w%x=%02x", a.port, a.value);
            } else {
                std::snprintf(buf, sizeof buf, "r%x", a.port);
            }
            out.push_back(buf);
        }
        return out;
    }
};

// Builds a service from the counts of fans, temperatures, supplies and processors; the caller owns
// the result.
typedef std::function<SuperIoSensImpl*(int, int, int, int)> Maker;
struct Board {
    char const* word;
    Maker make;
};
// One maker per board, so the shared tests run over K88, Jx1424 and Gv157 in turn.
std::vector<Board> const kBoards = {
    {"K88", [](int f, int t, int p, int c) { return new Hal::K88SensImpl(f, t, p, c); }},
    {"Jx1424", [](int f, int t, int p, int c) { return new Hal::Jx1424SensImpl(f, t, p, c); }},
    {"Gv157", [](int f, int t, int p, int c) { return new Hal::Gv157SensImpl(f, t, p, c); }},
};

TEST_F(SuperIoTest, AConfigurationReadIsOneWholeSequence) {
    Hal::K88SensSvc<2, 1, 2, 2> svc;
    sio.setDeviceReg(8, 0xF1, 0x08);
    hw.sim().ports().clearTrace();
    EXPECT_EQ(0x08, svc.read_sio_reg(8, 0xF1));
    // One read is the full sequence: 0x87 written twice to 0x2E, device 8 chosen through index
    // 0x07, index 0xF1 written and its data read, then 0xAA written. After it, configuration mode
    // is off.
    EXPECT_EQ((std::vector<std::string>{"w2e=87", "w2e=87", "w2e=07", "w2f=08", "w2e=f1", "r2f", "w2e=aa"}),
              configPorts());
    EXPECT_FALSE(sio.configMode());
}

TEST_F(SuperIoTest, SecondSupplyIsBitThreeOfItsSignalsTheFirstIsNeverRead) {
    for (Board const& b : kBoards) {
        SCOPED_TRACE(b.word);
        std::unique_ptr<SuperIoSensImpl> svc(b.make(0, 1, 2, 1));
        // Bit 3 (0x08) of device 8 register 0xF1 decides the second supply: 0x08 and 0xFF give
        // status 1, and 0xF7 and 0x00 give 0. The first supply is 1 in every case.
        for (unsigned char signals : {0x08, 0xF7, 0xFF, 0x00}) {
            SCOPED_TRACE(int(signals));
            sio.setDeviceReg(8, 0xF1, signals);
            std::vector<SensorSvc::PwrStatus> pwrs;
            svc->getChassisPwr(pwrs);
            ASSERT_EQ(2u, pwrs.size());
            EXPECT_EQ(1u, pwrs[0].status);
            EXPECT_EQ(2u, pwrs[0].input_status);
            EXPECT_EQ((signals & 0x08) != 0 ? 1u : 0u, pwrs[1].status);
            EXPECT_EQ(2u, pwrs[1].fan_status);
        }
        // With one supply asked, the configuration ports are not touched at all.
        std::unique_ptr<SuperIoSensImpl> one(b.make(0, 1, 1, 1));
        hw.sim().ports().clearTrace();
        std::vector<SensorSvc::PwrStatus> pwrs;
        one->getChassisPwr(pwrs);
        ASSERT_EQ(1u, pwrs.size());
        EXPECT_EQ(1u, pwrs[0].status);
        EXPECT_TRUE(hw.sim().ports().trace().empty());
    }
}

TEST_F(SuperIoTest, SetUpProgramsMonitorAndChipOnce) {
    struct Case {
        unsigned char divisor, after;
        long pause;
    };
    // Divisor 0x0A becomes 0x5A and 0x4F becomes 0x5F, each written with a one-second pause. 0x5A
    // and 0xFF are left alone, with no write and no pause.
    for (Case c : {Case{0x0A, 0x5A, 1}, Case{0x5A, 0x5A, 0}, Case{0x4F, 0x5F, 1}, Case{0xFF, 0xFF, 0}}) {
        SCOPED_TRACE(int(c.divisor));
        mon.setReg(0x47, c.divisor);
        mon.setReg(0x40, 0x01);
        mon.setBankReg(0, 0x59, 0xFF);
        sio.setReg(0x2A, 0xFF);
        sio.setDeviceReg(8, 0x30, 0);
        mon.clearLog();
        long before = secondsSlept();
        Hal::Gv157SensSvc<1, 1, 2, 1> svc;
        EXPECT_EQ(c.after, mon.reg(0x47));
        EXPECT_EQ(c.divisor != c.after, wrote(0x47));
        EXPECT_EQ(c.pause, secondsSlept() - before);
        // 0x40 already has bit 0 set, so it is not written.
        EXPECT_FALSE(wrote(0x40));
        EXPECT_EQ(0x15, mon.reg(0x4D));
        EXPECT_EQ(0x10, mon.bankReg(0, 0x59));
        EXPECT_EQ(0x01, mon.bankReg(0, 0x5D));
        // Chip register 0x2A goes from 0xFF to 0xEF, device 8 register 0x30 is set to 0x01, and
        // configuration mode is left off.
        EXPECT_EQ(0xEF, sio.reg(0x2A));
        EXPECT_EQ(0x01, sio.deviceReg(8, 0x30));
        EXPECT_EQ(0, mon.bank());
        EXPECT_FALSE(sio.configMode());
    }
    // With 0x40 at 0x80, the K88 service sets bit 0, giving 0x81.
    mon.setReg(0x40, 0x80);
    Hal::K88SensSvc<2, 1, 2, 2> svc;
    EXPECT_EQ(0x81, mon.reg(0x40));
    EXPECT_EQ(0, svc.idxOffset());
}

TEST_F(SuperIoTest, FansByBoard) {
    Hal::K88SensSvc<2, 1, 2, 2> k88;
    Hal::Gv157SensSvc<1, 1, 2, 1> k612;
    Hal::Jx1424SensSvc<0, 1, 2, 2> k45;
    struct Case {
        unsigned char first, second;
        uint32_t k88[4];  // fan 1 status, speed, fan 2 status, speed
        uint32_t k612[2];
    };
    // The K88 reads 675000 / count, and the K612 reads 1350000 / count from the first fan only. A
    // count of 100 gives 6750 and 13500, 135 gives 5000 and 10000, and 1 gives 675000. A count of
    // 0 stops the K88's first fan, but its second stays at status 1.
    Case const cases[] = {
        {100, 100, {1, 6750, 1, 6750}, {1, 13500}},
        {0, 0, {0, 0, 1, 0}, {0, 0}},
        // Kept as the board reports it: a first fan at 0xFF is good at 0.
        {0xFF, 0xFF, {1, 0, 1, 0}, {0, 0}},
        {135, 1, {1, 5000, 1, 675000}, {1, 10000}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.first) << "/" << int(c.second));
        mon.setReg(0x2B, c.first);
        mon.setReg(0x2C, c.second);
        std::vector<SensorSvc::FanStatus> fans(4);
        k88.getChassisFan(fans);
        ASSERT_EQ(2u, fans.size());
        uint32_t got[4] = {fans[0].status, fans[0].fan_speed, fans[1].status, fans[1].fan_speed};
        EXPECT_TRUE(std::equal(got, got + 4, c.k88));
        k612.getChassisFan(fans);
        ASSERT_EQ(1u, fans.size());
        EXPECT_EQ(c.k612[0], fans[0].status);
        EXPECT_EQ(c.k612[1], fans[0].fan_speed);
        // The K45 board has no fans, so a list of three is emptied without any register read.
        fans.resize(3);
        mon.clearLog();
        k45.getChassisFan(fans);
        EXPECT_TRUE(fans.empty());
        EXPECT_TRUE(reads().empty());
    }
}

TEST_F(SuperIoTest, CpusAndBoardTemperatureWithTheirOffsets) {
    // Processor 1 has fan count 135, so 5000, and a temperature of 0x30 at bank 1 0x50 plus 0xFE
    // at bank 4 0x55, 302 mod 256 = 46. Processor 2 has fan 0xFF, so 0, and 0x7F + 0x02 = 129,
    // read as -127.
    mon.setReg(0x28, 135);
    mon.setReg(0x29, 0xFF);
    mon.setBankReg(1, 0x50, 0x30);
    mon.setBankReg(4, 0x55, 0xFE);
    mon.setBankReg(2, 0x50, 0x7F);
    mon.setBankReg(4, 0x56, 0x02);
    // The board temperature 0x30 + 0xFE gives 46 as well.
    mon.setReg(0x27, 0x30);
    mon.setBankReg(4, 0x54, 0xFE);
    for (Board const& b : kBoards) {
        SCOPED_TRACE(b.word);
        // Gv157 refuses a second processor, so it is made with one.
        std::unique_ptr<SuperIoSensImpl> svc(b.make(0, 1, 2, std::string(b.word) == "Gv157" ? 1 : 2));
        std::vector<SensorSvc::CpuStatus> cpus(5);
        svc->getCpuInfo(cpus);
        bool two = std::string(b.word) != "Gv157";
        ASSERT_EQ(two ? 2u : 1u, cpus.size());
        EXPECT_EQ(5000u, cpus[0].fan_speed);
        EXPECT_EQ(46, cpus[0].temperature);
        if (two) {
            EXPECT_EQ(0u, cpus[1].fan_speed);
            EXPECT_EQ(-127, cpus[1].temperature);
        }
        std::vector<SensorSvc::TempStatus> temps;
        svc->getChassisTemp(temps);
        ASSERT_EQ(1u, temps.size());
        EXPECT_EQ(46, temps[0].temperature);
        EXPECT_EQ(1, temps[0].chassis);
        EXPECT_EQ("Board", temps[0].location);
        EXPECT_EQ(0u, temps[0].lo_limit);
        EXPECT_EQ(75u, temps[0].hi_limit);
        // Limits set by the caller are kept by the next query.
        temps[0].lo_limit = 9;
        temps[0].hi_limit = 99;
        svc->getChassisTemp(temps);
        EXPECT_EQ(9u, temps[0].lo_limit);
        EXPECT_EQ(99u, temps[0].hi_limit);
        EXPECT_EQ(0, mon.bank());
    }
}

TEST_F(SuperIoTest, CountsBeyondTheBoardAreRefusedInItsOwnWords) {
    struct Case {
        size_t board;
        int counts[4];
        char const* message;
        size_t vectorAfter;  // the size the refusing query leaves
    };
    // The counts are fans, temperatures, supplies, processors. Every list starts with one entry,
    // so the product of sizes equals the size of the refused list. Fan and processor refusals
    // leave 1, while temperature and supply lists are first grown to the asked 2 and 3.
    Case const cases[] = {
        {0, {3, 1, 2, 2}, "K88 Sensor: exceeded fan count limit", 1},
        {1, {1, 1, 2, 2}, "Jx1424 Sensor: exceeded fan count limit", 1},
        {2, {2, 1, 2, 1}, "Gv157 Sensor: exceeded fan count limit", 1},
        {1, {0, 1, 2, 3}, "Jx1424 Sensor: exceeded cpu limit", 1},
        {2, {1, 1, 2, 2}, "Gv157 Sensor: exceeded cpu limit", 1},
        {0, {2, 2, 2, 2}, "K88 Sensor: exceeded temperature sensor count limit", 2},
        {2, {1, 1, 3, 1}, "Gv157 Sensor: exceeded powersupply count limit", 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        std::unique_ptr<SuperIoSensImpl> svc(
            kBoards[c.board].make(c.counts[0], c.counts[1], c.counts[2], c.counts[3]));
        std::vector<SensorSvc::FanStatus> fans(1);
        std::vector<SensorSvc::CpuStatus> cpus(1);
        std::vector<SensorSvc::TempStatus> temps(1);
        std::vector<SensorSvc::PwrStatus> pwrs(1);
        std::string what = c.message;
        try {
            // The query to run is chosen from a word in the expected message.
            if (what.find("fan") != std::string::npos) {
                svc->getChassisFan(fans);
            } else if (what.find("cpu") != std::string::npos) {
                svc->getCpuInfo(cpus);
            } else if (what.find("temperature") != std::string::npos) {
                svc->getChassisTemp(temps);
            } else {
                svc->getChassisPwr(pwrs);
            }
            ADD_FAILURE();
        } catch (Hal::BadParmSvcErr const& e) {
            EXPECT_EQ(what, e.what());
        }
        EXPECT_EQ(c.vectorAfter, fans.size() * cpus.size() * temps.size() * pwrs.size());
    }
}

// Another user of the CMOS ports holds their class lock: no board's
// configuration sequence may touch a port before it lets go.
TEST_F(SuperIoTest, ConfigurationSequencesWaitForTheCmosLock) {
    for (Board const& b : kBoards) {
        SCOPED_TRACE(b.word);
        std::unique_ptr<SuperIoSensImpl> svc(b.make(0, 1, 2, 1));
        hw.sim().ports().clearTrace();
        std::atomic<bool> started{false};
        // The lock is taken before the reader thread starts, so the thread's read has to wait on
        // it.
        Hal::StaticLockable<Hal::CMOSDev>::lock_.lock();
        std::thread reader([&] {
            started = true;
            svc->read_sio_reg(8, 0xF1);
        });
        // Waits until the thread runs, then yields a while, giving it the chance to reach the
        // ports if it were not held back.
        while (!started) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 1000; ++i) {
            std::this_thread::yield();
        }
        // No configuration port was touched while the lock was held.
        EXPECT_TRUE(configPorts().empty());
        Hal::StaticLockable<Hal::CMOSDev>::lock_.unlock();
        reader.join();
        // Once the lock is released, the whole seven-access read goes through.
        EXPECT_EQ(7u, configPorts().size());
    }
}

}  // namespace
