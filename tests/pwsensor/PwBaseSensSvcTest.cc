// The power-rail base: monitor start-up, the rail check and the tables.
#include <gtest/gtest.h>

#include <cerrno>

#include "PwFixture.h"
#include "dev/port/CMOSDev.h"
#include "svc/sensor/board/PwBaseSensSvc.h"

namespace {

using Hal::PwBaseSensSvc;
using Hal::PwPwrSens;

// The base alone, with the readers a derived service must give it.
struct Bare : PwBaseSensSvc {
    // The empty readers only make the base constructible; each test drives the base's own members.
    void getChassisFan(std::vector<FanStatus>&) override {}
    void getCpuInfo(std::vector<CpuStatus>&) override {}
    void getChassisTemp(std::vector<TempStatus>&) override {}
    void getChassisPwr(std::vector<PwrStatus>&) override {}
    using PwBaseSensSvc::loadRails;
    using PwBaseSensSvc::nominals;
    using PwBaseSensSvc::rails;
    using PwBaseSensSvc::railsInRange;
};

class PwBaseTest : public PwTest::MonitorFixture {};

TEST_F(PwBaseTest, StartsTheMonitorAndPausesOnce) {
    struct Case {
        unsigned char config;
        bool written;
    };
    // If bit 0 of 0x40 is already set, nothing is written. Otherwise the value is written back
    // with bit 0 added, keeping the top bit, so 0x80 becomes 0x81.
    for (Case c : {Case{0x00, true}, Case{0x80, true}, Case{0x01, false}, Case{0x81, false}}) {
        SCOPED_TRACE(int(c.config));
        mon.clearLog();
        mon.setReg(0x40, c.config);
        mon.setReg(0x4D, 0);
        long before = secondsSlept();
        Bare svc;
        EXPECT_EQ(c.written, wrote(0x40));
        EXPECT_EQ(c.config | 0x01, mon.reg(0x40));
        // 0x4D is set to 0x15 whatever it held before.
        EXPECT_EQ(0x15, mon.reg(0x4D));
        // The base pauses one whole second during construction.
        EXPECT_EQ(1, secondsSlept() - before);
        EXPECT_EQ(0, svc.idxOffset());
    }
}

TEST_F(PwBaseTest, RefusedPortsLeaveNoService) {
    // With port permission refused, construction throws before any monitor register is touched.
    hw.sim().ports().refuseIoperm(EPERM);
    EXPECT_THROW(Bare(), Hal::CMOSIoErr);
    EXPECT_TRUE(mon.log().empty());
}

// A VCORE rail whose nominal 1400 mV reads as raw 87, with limits 1260 and 1540.
PwPwrSens vcore(uint8_t raw) {
    PwPwrSens r;
    r.name = "VCORE";
    r.nominal = 1400;
    r.lo_limit = 1260;
    r.hi_limit = 1540;
    r.nominal_raw = 87;
    r.raw = raw;
    return r;
}

TEST_F(PwBaseTest, ConvertsToTheNearestMillivoltAndChecksBothBoundsInclusively) {
    Bare svc;
    struct Case {
        uint8_t raw;
        int result;
        char const* line;  // null: no line
    };
    // Conversion is raw * 1400 / 87, rounded to the nearest millivolt. Raw 79 gives 1271.3, so
    // 1271, and 95 gives 1528.7, so 1529. Raw 78 and 96 give 1255 and 1545, just outside the
    // limits. Raw 0 fails without a warning.
    Case const cases[] = {
        {87, 1, nullptr},
        {79, 1, nullptr},  // 1271
        {95, 1, nullptr},  // 1529
        {78, 0, "VCORE = 1255 out of range 1260/1540"},
        {96, 0, "VCORE = 1545 out of range 1260/1540"},
        {0, 0, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.raw));
        log.clear();
        EXPECT_EQ(c.result, svc.convertPwr(vcore(c.raw)));
        auto lines = log.with(Hal::LOG_LVL_WARNING);
        if (c.line == nullptr) {
            EXPECT_TRUE(log.all().empty());
        } else {
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ(c.line, lines[0]);
            // The warning carries the base's log source.
            EXPECT_EQ("sensor/PwBaseSensSvc", log.all()[0].source);
        }
    }
    // A limit that the value meets exactly is in range, at either end.
    PwPwrSens atLow = vcore(78);
    atLow.lo_limit = 1255;
    EXPECT_EQ(1, svc.convertPwr(atLow));
    PwPwrSens atHigh = vcore(96);
    atHigh.hi_limit = 1545;
    EXPECT_EQ(1, svc.convertPwr(atHigh));
    // The scale applies to the rounded value; the printed value is truncated.
    PwPwrSens scaled = vcore(87);
    // 1400 * 0.9995 = 1399.3, which passes against the 1260 low limit. It fails once the low limit
    // is 1400, and the warning prints it as 1399.
    scaled.scale = 0.9995f;
    log.clear();
    EXPECT_EQ(1, svc.convertPwr(scaled));
    scaled.lo_limit = 1400;
    EXPECT_EQ(0, svc.convertPwr(scaled));
    EXPECT_EQ(std::vector<std::string>{"VCORE = 1399 out of range 1400/1540"},
              log.with(Hal::LOG_LVL_WARNING));
}

TEST_F(PwBaseTest, ARailWithoutNominalReadingFailsWithoutDividing) {
    Bare svc;
    PwPwrSens r = vcore(87);
    // With nominal_raw 0 the conversion fails and logs an error naming the rail, instead of
    // dividing by zero.
    r.nominal_raw = 0;
    EXPECT_EQ(0, svc.convertPwr(r));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "VCORE"));
}

TEST_F(PwBaseTest, TablesComeFromRowsAndTheCheckLeavesThemAlone) {
    Bare svc;
    PwBaseSensSvc::RailRow const rows[] = {
        {"VCORE", PwBaseSensSvc::VCORE, 1400, 1260, 1540, 87, 0, 0x20},
        {"B_RAIL", PwBaseSensSvc::PLUS_12V, 12000, 10800, 13200, 111, 0, 0x21},
        {"A_RAIL", PwBaseSensSvc::VBAT, 3300, 2970, 3630, 202, 5, 0x51},
    };
    // The preset 1 is overwritten, because loading rows fills the nominal table as well as the
    // rail map.
    svc.nominals()[PwBaseSensSvc::VCORE] = 1;
    svc.loadRails(rows, 3);
    EXPECT_EQ(1400, svc.nominals()[PwBaseSensSvc::VCORE]);
    ASSERT_EQ(3u, svc.rails().size());
    PwPwrSens const& a = svc.rails()["A_RAIL"];
    EXPECT_EQ("A_RAIL", a.name);
    EXPECT_EQ(3300, a.nominal);
    EXPECT_EQ(2970.0f, a.lo_limit);
    EXPECT_EQ(3630.0f, a.hi_limit);
    EXPECT_EQ(202, a.nominal_raw);
    // A row carries no scale, so the loaded rail keeps 1.0.
    EXPECT_EQ(1.0f, a.scale);

    // The inserter replaces a rail of the same name.
    Hal::PwPwrInserter insert(svc.rails());
    insert("A_RAIL", 5000, 4500, 5500, 183, 1.0f);
    EXPECT_EQ(5000, svc.rails()["A_RAIL"].nominal);
    EXPECT_EQ(3u, svc.rails().size());

    // Every failing rail gets its own line, in name order, and the table's
    // records keep their values.
    svc.rails()["A_RAIL"].raw = 100;
    svc.rails()["B_RAIL"].raw = 50;
    svc.rails()["VCORE"].raw = 87;
    // After the check, VCORE still holds value -1 and A_RAIL still holds raw 100. So railsInRange
    // converts without writing results back into the records.
    svc.rails()["VCORE"].value = -1;
    // VCORE at raw 87 is in range, but the rails at 100 and 50 are not. The check fails and logs
    // both, A_RAIL before B_RAIL.
    EXPECT_FALSE(svc.railsInRange());
    auto lines = log.with(Hal::LOG_LVL_WARNING);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(0u, lines[0].find("A_RAIL = "));
    EXPECT_EQ(0u, lines[1].find("B_RAIL = "));
    EXPECT_EQ(-1.0f, svc.rails()["VCORE"].value);
    EXPECT_EQ(100, svc.rails()["A_RAIL"].raw);
}

}  // namespace
