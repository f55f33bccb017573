// The Brimlo board's sensors: the ADM1026 at 0x2E on the simulated
// switch-card bus, beside the CPLD and temperature sensor of its family.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SccpSensFixture.h"
#include "SimAdm1026.h"
#include "dev/i2c/I2cErr.h"
#include "svc/sensor/board/BrimloSensImpl.h"

namespace {

using Hal::BrimloSensImpl;
using Hal::SensorSvc;

// Adds the ADM1026 simulator at 0x2E to the shared switch-card bus. The destructor detaches it and
// clears injected failures so the next test starts without them.
class BrimloSensTest : public SccpSens::SccpFixture {
protected:
    static constexpr unsigned kAdmAddr = 0x2E;

    BrimloSensTest() { ps.sccpBus().attach(kAdmAddr, &adm); }
    ~BrimloSensTest() override {
        ps.sccpBus().attach(kAdmAddr, nullptr);
        ps.sccpBus().failTransfers(kAdmAddr, 0);
    }
    // The monitor's transfers: "60=E1" a register write, "r00" a read.
    std::string admTransfers() {
        std::string out;
        char buf[16];
        for (auto const& t : ps.sccpBus().trace()) {
            // Skips other addresses and empty messages. A write followed by a read message is a
            // register read, and a write of two or more bytes is a register write. A lone one-byte
            // write is left out.
            if (t.msgs.empty() || t.msgs[0].addr != kAdmAddr || t.msgs[0].data.empty()) {
                continue;
            }
            auto const& d = t.msgs[0].data;
            if (t.msgs.size() > 1 && t.msgs[1].read()) {
                std::snprintf(buf, sizeof buf, "r%02X ", d[0]);
            } else if (d.size() > 1) {
                std::snprintf(buf, sizeof buf, "%02X=%02X ", d[0], d[1]);
            } else {
                continue;
            }
            out += buf;
        }
        if (!out.empty()) {
            // Drops the space after the last entry.
            out.pop_back();
        }
        return out;
    }

    HalSim::SimAdm1026 adm;
};

TEST_F(BrimloSensTest, ConstructionSetsTheFanLimitsThenStartsMonitoring) {
    struct Case {
        int numfan;
        char const* expected;
    } const cases[] = {
        {2, "60=E1 61=E1 r00 00=11"},
        {0, "r00 00=11"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.numfan);
        // Register 0x00 starts at 0x10. With two fans, construction writes 0xE1 to 0x60 and 0x61.
        // It then reads 0x00 and writes it back with bit 0 set, giving 0x11.
        adm.set(0x00, 0x10);
        ps.sccpBus().clearTrace();
        BrimloSensImpl svc(c.numfan, 0, 0, 0);
        EXPECT_EQ(c.expected, admTransfers());
        EXPECT_EQ(0x11, adm.get(0x00));
    }
}

TEST_F(BrimloSensTest, FanSpeedsAndFaultBits) {
    BrimloSensImpl svc(2, 0, 0, 0);
    struct Case {
        unsigned char count;
        uint32_t rpm;
    } const cases[] = {{0x87, 5000}, {0xE1, 3000}, {0xFF, 0}, {0x00, 0}, {0x01, 675000}};
    for (auto const& c : cases) {
        EXPECT_EQ(c.rpm, svc.cnvrtSpeed(c.count)) << int(c.count);
    }
    // Bit 1 of fault register 0x22 belongs to the second fan; the counts come from 0x38 and 0x39.
    adm.set(0x22, 0x02);
    adm.set(0x38, 0x87);
    adm.set(0x39, 0xE1);
    std::vector<SensorSvc::FanStatus> fans(5);
    svc.getChassisFan(fans);
    ASSERT_EQ(2u, fans.size());
    EXPECT_EQ(1u, fans[0].status);
    EXPECT_EQ(5000u, fans[0].fan_speed);
    // A set fault bit is a failed fan, whatever its speed.
    EXPECT_EQ(0u, fans[1].status);
    EXPECT_EQ(3000u, fans[1].fan_speed);

    BrimloSensImpl none(0, 0, 0, 0);
    ps.sccpBus().clearTrace();
    none.getChassisFan(fans);
    EXPECT_TRUE(fans.empty());
    // With no fans the fault register is still read, and nothing else is.
    EXPECT_EQ("r22", admTransfers());
}

TEST_F(BrimloSensTest, TemperaturesAreNumberedSccpEntries) {
    BrimloSensImpl svc(0, 3, 0, 0);
    // Registers 0x28 to 0x2A are signed: 0x80 is -128, 0x19 is 25 and 0xF6 is -10.
    adm.set(0x28, 0x80);
    adm.set(0x29, 0x19);
    adm.set(0x2A, 0xF6);
    std::vector<SensorSvc::TempStatus> temps;
    svc.getChassisTemp(temps);
    ASSERT_EQ(3u, temps.size());
    int const expected[] = {-128, 25, -10};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ("SCCP " + std::to_string(i + 1), temps[i].location);
        EXPECT_EQ(expected[i], temps[i].temperature);
        EXPECT_EQ(1, temps[i].chassis);
        EXPECT_EQ(0u, temps[i].lo_limit);
        EXPECT_EQ(75u, temps[i].hi_limit);
    }
}

TEST_F(BrimloSensTest, TheFamilysCpuListAndOffset) {
    BrimloSensImpl svc(1, 1, 1, 1);
    std::vector<SensorSvc::CpuStatus> cpus(2);
    svc.getCpuInfo(cpus);
    // The call returns no CPU entries even when one is requested, and the index offset is 100.
    EXPECT_TRUE(cpus.empty());
    EXPECT_EQ(100, svc.idxOffset());
    // Supplies still come from the CPLD.
    cpld().setReg(kPsuReg, 0x01);
    std::vector<SensorSvc::PwrStatus> pwrs;
    svc.getChassisPwr(pwrs);
    EXPECT_EQ(1u, pwrs.at(0).status);
}

TEST_F(BrimloSensTest, AFailingCountReachesTheCallerWithTheFansBeforeItFilled) {
    BrimloSensImpl svc(3, 0, 0, 0);
    adm.set(0x22, 0x00);
    adm.set(0x38, 0x87);
    adm.set(0x39, 0xE1);
    // The fault register and two counts go through; every attempt at the
    // third count fails.
    ps.sccpBus().failTransfers(kAdmAddr, 5, 3);
    std::vector<SensorSvc::FanStatus> fans;
    // The failed attempts at the third count take 4 seconds of fake sleep between them.
    auto before = slept();
    EXPECT_THROW(svc.getChassisFan(fans), Hal::I2cFileIoErr);
    EXPECT_EQ(std::chrono::seconds(4), slept() - before);
    // The vector already holds three entries when the error leaves: two filled fans, and a third
    // with status 2 and speed 0.
    ASSERT_EQ(3u, fans.size());
    EXPECT_EQ(5000u, fans[0].fan_speed);
    EXPECT_EQ(1u, fans[0].status);
    EXPECT_EQ(3000u, fans[1].fan_speed);
    EXPECT_EQ(2u, fans[2].status);
    EXPECT_EQ(0u, fans[2].fan_speed);
}

}  // namespace
