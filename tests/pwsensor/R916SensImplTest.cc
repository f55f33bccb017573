// The R916 board's sensors on the simulated super-I/O hardware monitor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PwFixture.h"
#include "core/SvcErr.h"
#include "svc/sensor/board/R916SensImpl.h"

namespace {

using Hal::R916SensImpl;
using Hal::SensorSvc;

// The fixture's helpers use the service's public rail table, so the tests follow any change made
// to it.
class R916Test : public PwTest::MonitorFixture {
protected:
    // Every rail at its nominal reading.
    void nominalRails() {
        for (size_t i = 0; i < R916SensImpl::kRailCount; ++i) {
            auto const& r = R916SensImpl::kRails[i];
            mon.setBankReg(r.bank, r.reg, static_cast<unsigned char>(r.nominal_raw));
        }
    }
    // Reads other than bank selection, as "bank:reg " in decimal, in access order.
    std::string railsRead() const {
        std::string out;
        for (auto const& a : reads()) {
            out += std::to_string(a.bank) + ":" + std::to_string(a.reg) + " ";
        }
        return out;
    }
};

TEST_F(R916Test, SetUpCorrectsOnlyWhatIsWrongButAlwaysWritesTheDiodeControl) {
    struct Case {
        unsigned char reg, start, after;
        bool written;
    };
    // Each row starts one bank 0 register at a value and gives what set-up must leave there and
    // whether it writes. For example, 0x47 0x0A becomes 0x5A, 0x4B 0xC3 and 0x83 both become 0x03,
    // 0x59 0xFF becomes 0xAF, and 0x18 0x03 becomes 0x02. A value already right is left unwritten,
    // except 0x5D, which is written even when it holds 0x05.
    Case const cases[] = {
        {0x47, 0x0A, 0x5A, true},  {0x47, 0x5A, 0x5A, false}, {0x4B, 0xC3, 0x03, true},
        {0x4B, 0x83, 0x03, true},  {0x4B, 0x3F, 0x3F, false}, {0x5D, 0xFF, 0x15, true},
        {0x5D, 0x05, 0x05, true},  {0x5D, 0x00, 0x05, true},  {0x59, 0x00, 0x20, true},
        {0x59, 0xFF, 0xAF, true},  {0x59, 0xA0, 0xA0, false}, {0x18, 0x03, 0x02, true},
        {0x18, 0x02, 0x02, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.reg) << " from " << int(c.start));
        mon.setBankReg(0, c.reg, c.start);
        mon.setReg(0x4E, 0x83);  // bank 3 left selected before us
        mon.clearLog();
        long before = secondsSlept();
        R916SensImpl svc(1, 1, 1, 1);
        EXPECT_EQ(c.after, mon.bankReg(0, c.reg));
        EXPECT_EQ(c.written, wrote(c.reg));
        EXPECT_EQ(0, mon.bank());
        // Set-up ends with 0x4E at 0x80, bank 0, even though bank 3 was selected beforehand.
        EXPECT_EQ(0x80, mon.reg(0x4E));
        // The base's pause and this one.
        EXPECT_EQ(2, secondsSlept() - before);
    }
}

TEST_F(R916Test, FanSpeedsAndStatus) {
    struct Case {
        unsigned char count;
        uint32_t speed, status;
    };
    // Speed is 675000 / count, truncated: 135 gives 5000, 1 gives 675000 and 0xFE gives 2657.
    // Counts of 0xFF and 0 read as a stopped fan with status 0.
    Case const cases[] = {{135, 5000, 1}, {1, 675000, 1}, {0xFE, 2657, 1}, {0xFF, 0, 0}, {0, 0, 0}};
    R916SensImpl svc(1, 1, 1, 1);
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.count));
        mon.setReg(0x28, c.count);
        mon.setReg(0x29, c.count);
        // 0xF6 in bank 1 0x50 is read as a signed byte, -10.
        mon.setBankReg(1, 0x50, 0xF6);
        std::vector<SensorSvc::FanStatus> fans(3);
        svc.getChassisFan(fans);
        ASSERT_EQ(1u, fans.size());
        EXPECT_EQ(c.speed, fans[0].fan_speed);
        EXPECT_EQ(c.status, fans[0].status);
        std::vector<SensorSvc::CpuStatus> cpus;
        svc.getCpuInfo(cpus);
        ASSERT_EQ(1u, cpus.size());
        EXPECT_EQ(c.speed, cpus[0].fan_speed);
        // The temperature is reported whatever the fan does.
        EXPECT_EQ(-10, cpus[0].temperature);
    }
}

TEST_F(R916Test, ProcessorTemperatureComesFromBankOneAndBankZeroStaysSelected) {
    R916SensImpl svc(1, 1, 1, 1);
    mon.setBankReg(0, 0x50, 11);
    mon.setBankReg(1, 0x50, 42);
    mon.clearLog();
    std::vector<SensorSvc::CpuStatus> cpus;
    svc.getCpuInfo(cpus);
    EXPECT_EQ(42, cpus.at(0).temperature);
    // Only the fan count and bank 1 0x50 are read; the 11 in bank 0 0x50 is never used.
    EXPECT_EQ("0:41 1:80 ", railsRead());
    EXPECT_EQ(0, mon.bank());
}

TEST_F(R916Test, SystemTemperatureKeepsTheCallersOtherFields) {
    R916SensImpl svc(1, 1, 1, 1);
    // 0xF6 at 0x27 is read as a signed byte, -10.
    mon.setReg(0x27, 0xF6);
    std::vector<SensorSvc::TempStatus> temps(1);
    temps[0].lo_limit = 5;
    temps[0].hi_limit = 50;
    svc.getChassisTemp(temps);
    ASSERT_EQ(1u, temps.size());
    EXPECT_EQ(-10, temps[0].temperature);
    EXPECT_EQ(1, temps[0].chassis);
    EXPECT_EQ("SYSTIN", temps[0].location);
    EXPECT_EQ(5u, temps[0].lo_limit);
    EXPECT_EQ(50u, temps[0].hi_limit);
    // Once cleared, the list is rebuilt with the default limits 0 and 75.
    temps.clear();
    svc.getChassisTemp(temps);
    EXPECT_EQ(0u, temps.at(0).lo_limit);
    EXPECT_EQ(75u, temps.at(0).hi_limit);
}

TEST_F(R916Test, PowerIsGoodOnlyWhileEveryRailIsInRange) {
    R916SensImpl svc(1, 1, 1, 1);
    struct Case {
        unsigned char bank, reg, raw;
        uint32_t status;
        std::vector<std::string> lines;
    };
    // With VCORE at raw 69 every rail passes, while raw 62 gives 988 mV, under 990. A raw 0 on any
    // rail fails the supply without a warning. Raw 255 on PLUS_5VSB gives 6967, over 5500.
    Case const cases[] = {
        {0, 0x20, 69, 1, {}},
        {0, 0x20, 62, 0, {"VCORE = 988 out of range 990/1210"}},
        {5, 0x51, 0, 0, {}},
        {0, 0x23, 0, 0, {}},
        {5, 0x50, 255, 0, {"PLUS_5VSB = 6967 out of range 4500/5500"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.bank) << ":" << std::hex << int(c.reg) << "=" << std::dec << int(c.raw));
        nominalRails();
        mon.setBankReg(c.bank, c.reg, c.raw);
        log.clear();
        mon.clearLog();
        // An empty list gets a fresh record, in which output and fan status are set to 2 as well
        // as input status.
        std::vector<SensorSvc::PwrStatus> pwrs;
        svc.getChassisPwr(pwrs);
        ASSERT_EQ(1u, pwrs.size());
        EXPECT_EQ(c.status, pwrs[0].status);
        EXPECT_EQ(2u, pwrs[0].input_status);
        EXPECT_EQ(2u, pwrs[0].output_status);
        EXPECT_EQ(2u, pwrs[0].fan_status);
        EXPECT_EQ(c.lines, log.with(Hal::LOG_LVL_WARNING));
        EXPECT_EQ("0:32 0:33 0:34 0:36 0:35 5:81 5:80 ", railsRead());
        EXPECT_EQ(0, mon.bank());
    }
}

TEST_F(R916Test, EveryFailingRailLogsInNameOrder) {
    // With two supplies asked, the first entry reports the rails and the second gets only status
    // 2.
    R916SensImpl svc(1, 1, 2, 1);
    nominalRails();
    // Two rails out at once, 0x20 and 0x24, are each logged, in name order.
    mon.setReg(0x20, 62);
    mon.setReg(0x24, 150);
    std::vector<SensorSvc::PwrStatus> pwrs(1);
    pwrs[0].fan_status = 1;
    svc.getChassisPwr(pwrs);
    ASSERT_EQ(2u, pwrs.size());
    EXPECT_EQ(0u, pwrs[0].status);
    // The caller's fan_status of 1 in the first entry is kept.
    EXPECT_EQ(1u, pwrs[0].fan_status);
    EXPECT_EQ(2u, pwrs[1].status);
    EXPECT_EQ((std::vector<std::string>{"MAIN_3_3V = 4381 out of range 2970/3630",
                                        "VCORE = 988 out of range 990/1210"}),
              log.with(Hal::LOG_LVL_WARNING));
}

TEST_F(R916Test, CountsBeyondTheBoardAreRefusedWhenAsked) {
    {
        // These counts ask for two temperatures and three supplies, both beyond the board's one.
        R916SensImpl svc(1, 2, 3, 1);
        mon.clearLog();
        std::vector<SensorSvc::TempStatus> temps;
        try {
            svc.getChassisTemp(temps);
            FAIL();
        } catch (Hal::BadParmSvcErr const& e) {
            EXPECT_STREQ("R916 Sensor: exceeded temperature sensor count limit", e.what());
        }
        // The list is grown to the asked two, with default limits, before the refusal, and nothing
        // is read.
        EXPECT_EQ(2u, temps.size());
        EXPECT_EQ(75u, temps[1].hi_limit);
        EXPECT_TRUE(reads().empty());

        nominalRails();
        mon.clearLog();
        std::vector<SensorSvc::PwrStatus> pwrs;
        try {
            svc.getChassisPwr(pwrs);
            FAIL();
        } catch (Hal::BadParmSvcErr const& e) {
            EXPECT_STREQ("R916 Sensor: exceeded powersupply count limit", e.what());
        }
        // Refused only after the rails were read.
        EXPECT_EQ(7u, reads().size());
        // The supply list is grown to three before the throw.
        EXPECT_EQ(3u, pwrs.size());
    }
    {
        // This time the counts ask for two fans and two processors, both beyond the board.
        R916SensImpl svc(2, 1, 1, 2);
        mon.clearLog();
        std::vector<SensorSvc::FanStatus> fans(1);
        fans[0].fan_speed = 7;
        EXPECT_THROW(svc.getChassisFan(fans), Hal::BadParmSvcErr);
        // A refused fan query leaves the caller's entry as it was.
        EXPECT_EQ(7u, fans.at(0).fan_speed);
        std::vector<SensorSvc::CpuStatus> cpus(1);
        try {
            svc.getCpuInfo(cpus);
            FAIL();
        } catch (Hal::BadParmSvcErr const& e) {
            EXPECT_STREQ("R916 Sensor: exceeded cpu limit", e.what());
        }
        // Neither refusal reads a register.
        EXPECT_TRUE(reads().empty());
    }
}

// The board's one record is written only where the count asks for one: a
// count of 0 yields an empty list and reads nothing.
TEST_F(R916Test, CountsOfZeroYieldEmptyListsAndReadNothing) {
    // All four counts are zero.
    R916SensImpl svc(0, 0, 0, 0);
    mon.clearLog();
    std::vector<SensorSvc::FanStatus> fans(2);
    std::vector<SensorSvc::CpuStatus> cpus(2);
    std::vector<SensorSvc::TempStatus> temps(2);
    std::vector<SensorSvc::PwrStatus> pwrs(2);
    svc.getChassisFan(fans);
    svc.getCpuInfo(cpus);
    svc.getChassisTemp(temps);
    // This check comes before the power query, so it covers only the first three queries.
    EXPECT_TRUE(reads().empty());
    svc.getChassisPwr(pwrs);
    EXPECT_TRUE(fans.empty());
    EXPECT_TRUE(cpus.empty());
    EXPECT_TRUE(temps.empty());
    EXPECT_TRUE(pwrs.empty());
    // The power query logs no rail warning at a count of zero.
    EXPECT_TRUE(log.with(Hal::LOG_LVL_WARNING).empty());
}

}  // namespace
