// The S2765 board's sensors: three banked monitors on the simulated host
// SMBus, the supply signals at 0x2F and the parallel-port EEPROM, all in the
// program-wide simulation its EEPROM singleton needs.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "I2cFixture.h"
#include "LogLines.h"
#include "ProcessSim.h"
#include "SimBankedMonitor.h"
#include "base/SimParport.h"
#include "core/SvcErr.h"
#include "svc/sensor/host/S2765SensImpl.h"

namespace {

using Hal::S2765SensImpl;
using Hal::SensorSvc;
using HalSim::SimBankedMonitor;

// mons[i] is attached at kAddrs[i]; the constructor sets them up in this order.
unsigned const kAddrs[] = {0x29, 0x2A, 0x2B};
// Byte address 0x148 is word 0xA4 of the first chip.
unsigned const kPsuWord = 0xA4;

// The simulation is process-wide, so the fixture attaches its monitors and signal registers on
// construction and detaches every address on destruction, leaving nothing to answer the next test.
class S2765Test : public ::testing::Test {
protected:
    S2765Test() : ps(HalTest::ProcessSim::get()) {
        for (size_t i = 0; i < 3; ++i) {
            ps.hostBus().attach(kAddrs[i], &mons[i]);
        }
        ps.hostBus().attach(0x2F, &signals);
        ps.hostBus().clearTrace();
        // The EEPROM outlives each test, so the supply word starts at 0.
        setWord(0);
    }
    ~S2765Test() override {
        for (unsigned a : kAddrs) {
            ps.hostBus().attach(a, nullptr);
        }
        ps.hostBus().attach(0x2F, nullptr);
    }
    void setWord(uint16_t w) { ps.sim().parport().cpld().eeprom(0).setWord(kPsuWord, w); }
    size_t eepromCommands() { return ps.sim().parport().cpld().eeprom(0).commands().size(); }
    // Counts transfers whose first message goes to the signal registers at 0x2F.
    size_t signalTransfers() {
        size_t n = 0;
        for (auto const& t : ps.hostBus().trace()) {
            n += !t.msgs.empty() && t.msgs[0].addr == 0x2F ? 1 : 0;
        }
        return n;
    }
    // Read accesses logged by all three monitors; writes are not counted.
    size_t reads() {
        size_t n = 0;
        for (auto const& m : mons) {
            for (auto const& a : m.log()) {
                n += a.write ? 0 : 1;
            }
        }
        return n;
    }
    void clearLogs() {
        for (auto& m : mons) {
            m.clearLog();
        }
    }

    HalTest::ProcessSim& ps;
    Hal::Time::ScopedFakeSource clock;
    HalTest::LogLines log;
    SimBankedMonitor mons[3];
    Hal::Hw::SimI2cRegisters signals;
};

TEST_F(S2765Test, ThreeMonitorsAreSetUpInOrderWithAPauseAfterEach) {
    mons[0].set(0, 0x47, 0x03);
    mons[0].set(0, 0x4B, 0xC5);
    mons[1].set(0, 0x47, 0xFC);
    mons[2].set(0, 0x47, 0x50);
    mons[0].set(0, 0x4E, 0x04);  // another bank left selected
    Hal::Time::Duration t0 = Hal::Time::now();
    // Arguments are the fan, supply and CPU counts. Each monitor first selects bank 0 with 4E=00.
    // Register 0x47 keeps its low four bits and gets 0xA above them: 0x03 becomes A3, 0xFC becomes
    // AC and 0x50 becomes A0. The +Ns gaps put the monitors at 0, 2 and 4 seconds and the return
    // at 6.
    S2765SensImpl svc(3, 2, 2);
    Hal::Time::Duration end = Hal::Time::now();
    EXPECT_EQ("4E=00 r47 47=A3 r4B 4B=85 3D=87 59=40 5D=0E +6s", mons[0].accesses(t0, end));
    EXPECT_EQ("+2s 4E=00 r47 47=AC 3B=87 3C=87 +4s", mons[1].accesses(t0, end));
    EXPECT_EQ("+4s 4E=00 r47 47=A0 59=20 5D=0E +2s", mons[2].accesses(t0, end));
    EXPECT_EQ(std::chrono::seconds(6), clock.fake().slept());
}

TEST_F(S2765Test, FansReportFailureBitsOnly) {
    struct Case {
        int numfan;
        uint8_t first, second;
        std::vector<uint32_t> status;
    };
    // Fault bits sit in bank 4, in register 0x5A of mons[0] and 0x59 of mons[1]. Per the cases,
    // 0x08 in the first fails fan 1, 0x40 and 0x80 in the second fail fans 2 and 3, and status 1
    // means no fault bit is set.
    Case const cases[] = {
        {1, 0x08, 0x00, {0}},       {1, 0xF7, 0x00, {1}},    {3, 0x00, 0x40, {1, 0, 1}},
        {3, 0x00, 0x80, {1, 1, 0}}, {2, 0x08, 0xC0, {0, 0}}, {0, 0x08, 0x40, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.numfan);
        S2765SensImpl svc(c.numfan, 0, 0);
        mons[0].set(4, 0x5A, c.first);
        mons[1].set(4, 0x59, c.second);
        // The preset speed and the extra entries show that the call resizes the vector to the fan
        // count and writes speed 0.
        std::vector<SensorSvc::FanStatus> fans(5);
        fans[0].fan_speed = 7;
        svc.getChassisFan(fans);
        ASSERT_EQ(c.status.size(), fans.size());
        for (size_t i = 0; i < fans.size(); ++i) {
            EXPECT_EQ(c.status[i], fans[i].status) << i;
            EXPECT_EQ(0u, fans[i].fan_speed) << i;
        }
        if (c.numfan >= 1) {
            EXPECT_EQ(4, mons[0].bank());
        }
    }
}

TEST_F(S2765Test, CpusFromTheFirstAndThirdMonitor) {
    S2765SensImpl svc(0, 0, 2);
    struct Case {
        unsigned char count;
        int rpm;
    } const cases[] = {{0, 0}, {1, 337500}, {135, 2500}, {255, 1323}};
    for (auto const& c : cases) {
        EXPECT_EQ(c.rpm, svc.cnvrtSpeed(c.count)) << int(c.count);
    }
    // CPU 1 reads its count at mons[0] bank 0 register 0x28 and its temperature at bank 2 register
    // 0x50. CPU 2 uses mons[2] register 0x29 and bank 1. Temperatures are signed bytes, so 0xF6 is
    // -10.
    mons[0].set(0, 0x28, 135);
    mons[0].set(2, 0x50, 0xF6);
    mons[2].set(0, 0x29, 255);
    mons[2].set(1, 0x50, 0x2D);
    std::vector<SensorSvc::CpuStatus> cpus(3);
    svc.getCpuInfo(cpus);
    ASSERT_EQ(2u, cpus.size());
    EXPECT_EQ(-10, cpus[0].temperature);
    EXPECT_EQ(2500u, cpus[0].fan_speed);
    EXPECT_EQ(45, cpus[1].temperature);
    EXPECT_EQ(1323u, cpus[1].fan_speed);
    EXPECT_EQ(2, mons[0].bank());
    EXPECT_EQ(1, mons[2].bank());

    S2765SensImpl none(0, 0, 0);
    none.getCpuInfo(cpus);
    EXPECT_TRUE(cpus.empty());
}

TEST_F(S2765Test, CountsBeyondTheBoardAreRefusedBeforeAnyRead) {
    S2765SensImpl svc(4, 3, 3);
    // Drops the constructor's own accesses so that reads() sees only the queries.
    clearLogs();
    size_t eeprom = eepromCommands();
    std::vector<SensorSvc::FanStatus> fans(1);
    std::vector<SensorSvc::CpuStatus> cpus(1);
    std::vector<SensorSvc::PwrStatus> pwrs(1);
    struct Case {
        char const* text;
        std::function<void()> call;
    } const cases[] = {
        {"S2765 Sensor: exceeded fan count limit", [&] { svc.getChassisFan(fans); }},
        {"S2765 Sensor: exceeded cpu limit", [&] { svc.getCpuInfo(cpus); }},
        {"S2765 Sensor: exceeded power supply limit", [&] { svc.getChassisPwr(pwrs); }},
    };
    for (auto const& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (Hal::BadParmSvcErr const& e) {
            EXPECT_STREQ(c.text, e.what());
        }
    }
    EXPECT_EQ(1u, fans.size());
    EXPECT_EQ(1u, cpus.size());
    EXPECT_EQ(1u, pwrs.size());
    EXPECT_EQ(0u, reads());
    EXPECT_EQ(eeprom, eepromCommands());
}

TEST_F(S2765Test, SuppliesFromTheEepromWordAndTheSignals) {
    struct Case {
        char const* name;
        int numpwr;
        uint16_t word;
        uint8_t signalBits;
        bool signalsFail;
        std::vector<uint32_t> status;
        size_t eepromReads, signalReads;
    };
    // With two supplies the EEPROM word is read once. Only with 0x0001 are the signals read, and
    // then bit 0 gives supply 1 and bit 1 gives supply 2. When the signals are not read, or the
    // read fails, the statuses are 1 and 2.
    Case const cases[] = {
        {"no supplies", 0, 0x0001, 0x03, false, {}, 0, 0},
        {"one supply", 1, 0x0001, 0x00, false, {1}, 0, 0},
        {"no signals", 2, 0xFFFE, 0x00, false, {1, 2}, 1, 0},
        {"second good", 2, 0x0001, 0x02, false, {0, 1}, 1, 1},
        {"both good", 2, 0x0001, 0x03, false, {1, 1}, 1, 1},
        {"signals fail", 2, 0x0001, 0x03, true, {1, 2}, 1, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        S2765SensImpl svc(0, c.numpwr, 0);
        setWord(c.word);
        signals.set(0x47, c.signalBits);
        signals.setNak(c.signalsFail);
        ps.hostBus().clearTrace();
        log.clear();
        size_t eeprom = eepromCommands();
        int open = I2cTest::openDescriptors();
        std::vector<SensorSvc::PwrStatus> pwrs(3);
        // The preset input status shows that every input, output and fan status is overwritten
        // with 2.
        pwrs[0].input_status = 1;
        svc.getChassisPwr(pwrs);
        ASSERT_EQ(c.status.size(), pwrs.size());
        for (size_t i = 0; i < pwrs.size(); ++i) {
            EXPECT_EQ(c.status[i], pwrs[i].status) << i;
            EXPECT_EQ(2u, pwrs[i].input_status) << i;
            EXPECT_EQ(2u, pwrs[i].output_status) << i;
            EXPECT_EQ(2u, pwrs[i].fan_status) << i;
        }
        EXPECT_EQ(c.eepromReads, eepromCommands() - eeprom);
        EXPECT_EQ(c.signalReads, signalTransfers());
        // The descriptor count must be the same after the call, also when the signal read fails.
        EXPECT_EQ(open, I2cTest::openDescriptors());
        // A failing signal read is dropped without a word.
        for (auto const& l : log.all()) {
            EXPECT_EQ(Hal::LOG_LVL_DEBUG, l.level) << l.text;
        }
    }
}

TEST_F(S2765Test, NoChassisTemperatures) {
    S2765SensImpl svc(0, 0, 0);
    std::vector<SensorSvc::TempStatus> temps(2);
    svc.getChassisTemp(temps);
    EXPECT_TRUE(temps.empty());
    // This board's index offset is 0; Brimlo's is 100.
    EXPECT_EQ(0, svc.idxOffset());
}

}  // namespace
