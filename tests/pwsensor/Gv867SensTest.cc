// The R92 board's sensors (Gv867) and the R916 service on the simulated
// super-I/O hardware monitor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PwFixture.h"
#include "core/SvcErr.h"
#include "svc/sensor/board/Gv867SensSvc.h"
#include "svc/sensor/board/R916SensSvc.h"

namespace {

using Hal::Gv867SensImpl;
using Hal::SensorSvc;
// The four counts are, in order, fans, temperature sensors, power supplies and processors, as the
// refusals further down bear out. This board reports two fans, two temperatures, one supply and
// one processor.
typedef Hal::Gv867SensSvc<2, 2, 1, 1> Gv867;

class Gv867Test : public PwTest::MonitorFixture {
protected:
    // Puts each rail register listed in the service's own rail table at its nominal raw reading. A
    // power query then passes unless a case moves one rail afterwards.
    void nominalRails() {
        for (size_t i = 0; i < Gv867SensImpl::kRailCount; ++i) {
            auto const& r = Gv867SensImpl::kRails[i];
            mon.setBankReg(r.bank, r.reg, static_cast<unsigned char>(r.nominal_raw));
        }
    }
    // Lists the reads other than bank selection as "bank:reg " in decimal, in the order the
    // service made them. This pins down both which registers are read and in what order.
    std::string regsRead() const {
        std::string out;
        for (auto const& a : reads()) {
            out += std::to_string(a.bank) + ":" + std::to_string(a.reg) + " ";
        }
        return out;
    }
};

TEST_F(Gv867Test, SetUpSharesTheR916sAndPausesTwiceInAll) {
    mon.setBankReg(0, 0x47, 0x0A);
    mon.setBankReg(0, 0x4B, 0xC3);
    mon.setBankReg(0, 0x5D, 0xFF);
    mon.setBankReg(0, 0x59, 0x00);
    mon.setBankReg(0, 0x18, 0x01);
    Gv867 svc;
    // Set-up must leave these values: 0x0A becomes 0x5A, 0xC3 becomes 0x03, 0xFF in bank 0 0x5D
    // becomes 0x15, 0x00 becomes 0x20 and 0x01 becomes 0x00, with bank 0 selected at the end.
    EXPECT_EQ(0x5A, mon.reg(0x47));
    EXPECT_EQ(0x03, mon.reg(0x4B));
    EXPECT_EQ(0x15, mon.bankReg(0, 0x5D));
    EXPECT_EQ(0x20, mon.bankReg(0, 0x59));
    EXPECT_EQ(0x00, mon.reg(0x18));
    // Two whole seconds, one pause more than the base's single one.
    EXPECT_EQ(2, secondsSlept());
    EXPECT_EQ(0, mon.bank());
    EXPECT_EQ(0, svc.idxOffset());

    // Nothing to correct: only the diode control is written.
    mon.clearLog();
    // The registers already hold the corrected values, so a second service writes only 0x4D and
    // 0x5D. writes() leaves the bank selection out.
    Gv867 again;
    std::vector<std::string> written;
    for (auto const& a : writes()) {
        written.push_back(std::to_string(a.reg));
    }
    EXPECT_EQ((std::vector<std::string>{"77", "93"}), written);  // 0x4D, 0x5D
}

TEST_F(Gv867Test, FansCountDifferentlyAndAZeroCountIsAStoppedFan) {
    Gv867 svc;
    struct Case {
        unsigned char count;
        uint32_t speed0, speed1, cpu;
    };
    // Speeds follow 337500 / count for the first fan and the processor, and 1350000 / count for
    // the second fan. A count of 135 gives 2500 and 10000, 1 gives 337500 and 1350000, and 255 and
    // 0 both give 0.
    Case const cases[] = {
        {135, 2500, 10000, 2500}, {255, 0, 0, 0}, {0, 0, 0, 0}, {1, 337500, 1350000, 337500}};
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.count));
        mon.setReg(0x28, c.count);
        mon.setReg(0x2A, c.count);
        mon.setReg(0x29, c.count);
        // Five entries go in, and the query cuts the list to the board's two fans.
        std::vector<SensorSvc::FanStatus> fans(5);
        svc.getChassisFan(fans);
        ASSERT_EQ(2u, fans.size());
        EXPECT_EQ(c.speed0, fans[0].fan_speed);
        EXPECT_EQ(c.speed1, fans[1].fan_speed);
        // A fan has status 1 exactly when its speed is non-zero.
        EXPECT_EQ(c.speed0 != 0 ? 1u : 0u, fans[0].status);
        EXPECT_EQ(c.speed1 != 0 ? 1u : 0u, fans[1].status);
        std::vector<SensorSvc::CpuStatus> cpus;
        svc.getCpuInfo(cpus);
        EXPECT_EQ(c.cpu, cpus.at(0).fan_speed);
    }
}

TEST_F(Gv867Test, TemperaturesAddTheirCorrectionModulo256) {
    Gv867 svc;
    struct Case {
        unsigned char a, b;
        int temp;
    };
    // The reading plus its correction is taken modulo 256 and read as a signed byte. For example,
    // 80 + 251 = 331, less 256 gives 75; 200 + 0 is read as -56; 0x30 + 0xFE = 302 gives 46; and
    // 0x7F + 0x02 = 129 gives -127.
    Case const cases[] = {{80, 251, 75}, {200, 0, -56}, {0x30, 0xFE, 46}, {0x7F, 0x02, -127}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.a) << "+" << int(c.b));
        // Each pair sets one temperature source and its correction: 0x27 with bank 4 0x54, bank 2
        // 0x50 with bank 4 0x56, and bank 1 0x50 with bank 4 0x55. All three must give the same
        // result for a case to hold.
        mon.setReg(0x27, c.a);
        mon.setBankReg(4, 0x54, c.b);
        mon.setBankReg(2, 0x50, c.a);
        mon.setBankReg(4, 0x56, c.b);
        mon.setBankReg(1, 0x50, c.a);
        mon.setBankReg(4, 0x55, c.b);
        std::vector<SensorSvc::TempStatus> temps;
        svc.getChassisTemp(temps);
        ASSERT_EQ(2u, temps.size());
        EXPECT_EQ(c.temp, temps[0].temperature);
        EXPECT_EQ(c.temp, temps[1].temperature);
        std::vector<SensorSvc::CpuStatus> cpus;
        svc.getCpuInfo(cpus);
        EXPECT_EQ(c.temp, cpus.at(0).temperature);
    }
    mon.clearLog();
    std::vector<SensorSvc::CpuStatus> cpus;
    svc.getCpuInfo(cpus);
    // The processor query reads the fan count at 0x29, then bank 1 registers 0x50 and 0x51, then
    // the correction at bank 4 0x55.
    EXPECT_EQ("0:41 1:80 1:81 4:85 ", regsRead());
    mon.clearLog();
    std::vector<SensorSvc::TempStatus> temps;
    svc.getChassisTemp(temps);
    // Chassis temperatures are read as 0x27 and its correction first, then bank 2 0x50 and 0x51
    // and their correction, and the query leaves bank 0 selected.
    EXPECT_EQ("0:39 4:84 2:80 2:81 4:86 ", regsRead());
    EXPECT_EQ(0, mon.bank());
}

TEST_F(Gv867Test, TemperatureEntriesKeepTheCallersLimitsAndGetNamed) {
    Gv867 svc;
    std::vector<SensorSvc::TempStatus> temps(3);
    temps[0].lo_limit = 3;
    temps[0].hi_limit = 33;
    temps[1].lo_limit = 4;
    temps[1].hi_limit = 44;
    // The limits the caller put in survive the query, and the third entry is dropped while names
    // and chassis numbers are written.
    svc.getChassisTemp(temps);
    ASSERT_EQ(2u, temps.size());
    EXPECT_EQ("SYSTIN", temps[0].location);
    EXPECT_EQ("AUXTIN", temps[1].location);
    EXPECT_EQ(1, temps[1].chassis);
    EXPECT_EQ(33u, temps[0].hi_limit);
    EXPECT_EQ(4u, temps[1].lo_limit);
    // With an empty list the entries are made fresh, and the second one carries the default limits
    // 0 and 75.
    temps.clear();
    svc.getChassisTemp(temps);
    EXPECT_EQ(0u, temps.at(1).lo_limit);
    EXPECT_EQ(75u, temps.at(1).hi_limit);
}

TEST_F(Gv867Test, PowerIsGoodOnlyWhileEveryRailIsInRange) {
    Gv867 svc;
    struct Case {
        char const* what;
        unsigned char bank, reg, raw;
        unsigned char bank2, reg2, raw2;  // a second rail, 0 raw2: left nominal
        uint32_t status;
        std::vector<std::string> lines;
    };
    // Raw 187 on VBAT reads as 2967 mV, 3 under its low limit. With two rails out, the warnings
    // come sorted by rail name, not by register. A raw 0 fails the supply but logs no warning.
    Case const cases[] = {
        {"nominal", 0, 0x20, 87, 0, 0, 0, 1, {}},
        {"VBAT low", 5, 0x51, 187, 0, 0, 0, 0, {"VBAT = 2967 out of range 2970/3630"}},
        {"two out",
         0,
         0x20,
         200,
         0,
         0x21,
         100,
         0,
         {"PLUS_12V = 6122 out of range 10800/13200", "VCORE = 3218 out of range 1260/1540"}},
        {"no reading", 0, 0x22, 0, 0, 0, 0, 0, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        nominalRails();
        mon.setBankReg(c.bank, c.reg, c.raw);
        if (c.raw2 != 0) {
            mon.setBankReg(c.bank2, c.reg2, c.raw2);
        }
        log.clear();
        mon.clearLog();
        // Three entries go in and one comes out. The caller's fan_status of 1 is kept, while
        // input_status is set to 2.
        std::vector<SensorSvc::PwrStatus> pwrs(3);
        pwrs[0].fan_status = 1;
        svc.getChassisPwr(pwrs);
        ASSERT_EQ(1u, pwrs.size());
        EXPECT_EQ(c.status, pwrs[0].status);
        EXPECT_EQ(2u, pwrs[0].input_status);
        EXPECT_EQ(1u, pwrs[0].fan_status);
        EXPECT_EQ(c.lines, log.with(Hal::LOG_LVL_WARNING));
        // All seven rail registers are read in every case, in this fixed order.
        EXPECT_EQ("0:32 0:33 0:34 0:36 0:35 5:81 5:80 ", regsRead());
    }
}

TEST_F(Gv867Test, CountsBeyondTheBoardAreRefused) {
    // Each count is one beyond what the board has, so every query refuses.
    Gv867SensImpl svc(3, 3, 2, 2);
    mon.clearLog();
    struct Case {
        char const* message;
        std::function<void()> run;
    };
    std::vector<SensorSvc::FanStatus> fans(1);
    std::vector<SensorSvc::CpuStatus> cpus(1);
    std::vector<SensorSvc::TempStatus> temps;
    std::vector<SensorSvc::PwrStatus> pwrs;
    std::vector<Case> const cases = {
        {"Gv867 Sensor: exceeded fan count limit", [&] { svc.getChassisFan(fans); }},
        {"Gv867 Sensor: exceeded cpu limit", [&] { svc.getCpuInfo(cpus); }},
        {"Gv867 Sensor: exceeded temperature sensor count limit", [&] { svc.getChassisTemp(temps); }},
        {"Gv867 Sensor: exceeded powersupply count limit", [&] { svc.getChassisPwr(pwrs); }},
    };
    for (Case const& c : cases) {
        try {
            c.run();
            // Reached only if the query returned instead of throwing.
            ADD_FAILURE() << c.message;
        } catch (Hal::BadParmSvcErr const& e) {
            EXPECT_STREQ(c.message, e.what());
        }
    }
    // Fan and processor refusals leave the caller's lists at their old sizes. The temperature and
    // supply lists are already grown to the asked 3 and 2 when refused. No register has been read
    // by any of the four.
    EXPECT_EQ(1u, fans.size());
    EXPECT_EQ(1u, cpus.size());
    EXPECT_EQ(3u, temps.size());
    EXPECT_EQ(2u, pwrs.size());
    EXPECT_TRUE(reads().empty());
}

TEST_F(Gv867Test, SmallerCountsFillOnlyTheEntriesPresent) {
    // These counts are below the board's: one fan, one temperature, no supply and no processor.
    // The processor and supply lists are emptied rather than filled.
    Gv867SensImpl svc(1, 1, 0, 0);
    std::vector<SensorSvc::FanStatus> fans;
    std::vector<SensorSvc::CpuStatus> cpus(2);
    std::vector<SensorSvc::TempStatus> temps;
    std::vector<SensorSvc::PwrStatus> pwrs(2);
    svc.getChassisFan(fans);
    svc.getCpuInfo(cpus);
    svc.getChassisTemp(temps);
    svc.getChassisPwr(pwrs);
    EXPECT_EQ(1u, fans.size());
    EXPECT_TRUE(cpus.empty());
    ASSERT_EQ(1u, temps.size());
    EXPECT_EQ("SYSTIN", temps[0].location);
    EXPECT_TRUE(pwrs.empty());
}

TEST_F(Gv867Test, TheR916ServiceIsTheR916BoardWithOneOfEach) {
    // One of each on the R916 service: every list gets one entry, and the temperature is named
    // SYSTIN.
    Hal::R916SensSvc<1, 1, 1, 1> svc;
    std::vector<SensorSvc::FanStatus> fans;
    std::vector<SensorSvc::CpuStatus> cpus;
    std::vector<SensorSvc::TempStatus> temps;
    std::vector<SensorSvc::PwrStatus> pwrs;
    svc.getChassisFan(fans);
    svc.getCpuInfo(cpus);
    svc.getChassisTemp(temps);
    svc.getChassisPwr(pwrs);
    EXPECT_EQ(1u, fans.size());
    EXPECT_EQ(1u, cpus.size());
    EXPECT_EQ("SYSTIN", temps.at(0).location);
    EXPECT_EQ(1u, pwrs.size());
}

}  // namespace
