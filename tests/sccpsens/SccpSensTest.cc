// The switch-card board's sensors: supply and fan states from the simulated
// CPLD, the board temperature from the sensor on the switch-card bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SccpSensFixture.h"
#include "core/DevErr.h"
#include "dev/i2c/I2cErr.h"
#include "svc/sensor/board/SccpSensImpl.h"

namespace {

using Hal::SccpSensImpl;
using Hal::SensorSvc;

// Adds nothing to the fixture: each test builds its own SccpSensImpl, while the CPLD registers and
// the sensor model belong to the fixture and are put back when it is destroyed.
class SccpSensTest : public SccpSens::SccpFixture {};

TEST_F(SccpSensTest, SupplyStatesFromTheirTwoBitFields) {
    struct Case {
        int reg;
        int numpwr;
        std::vector<uint32_t> status;
        size_t reads;
    };
    // The register's two-bit fields run from bit 0 upward, one per supply: 0x24 splits into 00,
    // 01, 10, 00 and gives 2, 1, 0, 2, while 0x19 splits into 01, 10, 01 and gives 1, 0, 1.
    Case const cases[] = {
        {0x24, 4, {2, 1, 0, 2}, 4},
        {0xFF, 4, {0, 0, 0, 2}, 4},
        // Past the fourth supply no register is read.
        {0x24, 6, {2, 1, 0, 2, 2, 2}, 4},
        {0x19, 3, {1, 0, 1}, 3},
        {0x24, 0, {}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reg << " x" << c.numpwr);
        // The third argument is the supply count: the result vector is resized to it, and one CPLD
        // read is made per supply, up to four.
        SccpSensImpl svc(0, 0, c.numpwr, 0);
        cpld().setReg(kPsuReg, c.reg);
        // The vector starts with two entries and entry 0's input_status preset to 1, which must
        // survive the call while every other entry reads 2.
        std::vector<SensorSvc::PwrStatus> pwrs(2);
        pwrs[0].input_status = 1;
        size_t before = cpldCalls();
        svc.getChassisPwr(pwrs);
        EXPECT_EQ(c.reads, cpldCalls() - before);
        ASSERT_EQ(c.status.size(), pwrs.size());
        for (size_t i = 0; i < pwrs.size(); ++i) {
            EXPECT_EQ(c.status[i], pwrs[i].status) << i;
            EXPECT_EQ(i == 0 ? 1u : 2u, pwrs[i].input_status) << i;
        }
    }
}

TEST_F(SccpSensTest, SuppliesOutsideTheRegisterAreAbsentWithoutARead) {
    SccpSensImpl svc(0, 0, 0, 0);
    cpld().setReg(kPsuReg, 0x15);
    size_t before = cpldCalls();
    // Indexes outside 0 to 3 answer 2 at once, and each index inside costs one read; 0x15 holds
    // field 01 for supply 2 and 00 for supply 3.
    EXPECT_EQ(2, svc.getPowerSupplyStatus(4));
    EXPECT_EQ(2, svc.getPowerSupplyStatus(-1));
    EXPECT_EQ(before, cpldCalls());
    EXPECT_EQ(1, svc.getPowerSupplyStatus(2));
    EXPECT_EQ(2, svc.getPowerSupplyStatus(3));
    EXPECT_EQ(before + 2, cpldCalls());
}

TEST_F(SccpSensTest, FanStatesOneBitEachForSixFans) {
    SccpSensImpl svc(8, 0, 0, 0);
    // 0x2B has bits 0 to 5 as 1, 1, 0, 1, 0, 1, matching the first six statuses; fans 6 and 7 lie
    // past those bits and get 2 without a read.
    cpld().setReg(kFanReg, 0x2B);
    std::vector<SensorSvc::FanStatus> fans(1);
    // The preset speed of 7 must not survive: every entry comes back with fan_speed 0.
    fans[0].fan_speed = 7;
    size_t before = cpldCalls();
    svc.getChassisFan(fans);
    EXPECT_EQ(6u, cpldCalls() - before);
    std::vector<uint32_t> const status = {1, 1, 0, 1, 0, 1, 2, 2};
    ASSERT_EQ(status.size(), fans.size());
    for (size_t i = 0; i < fans.size(); ++i) {
        EXPECT_EQ(status[i], fans[i].status) << i;
        EXPECT_EQ(0u, fans[i].fan_speed) << i;
    }
}

TEST_F(SccpSensTest, BoardTemperatureIsOneSccpEntry) {
    SccpSensImpl svc(0, 0, 0, 0);
    struct Case {
        uint8_t raw;
        int temp;
        size_t entries;
    } const cases[] = {{0xE7, -25, 0}, {0x30, 48, 0}, {0x30, 48, 3}};
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.raw) << " into " << c.entries);
        // Register 0 is read as a signed byte, so 0xE7, which is 231, less 256 gives -25.
        sensor.set(0x00, c.raw);
        SensorSvc::TempStatus old;
        old.lo_limit = 5;
        old.hi_limit = 50;
        // The output always ends as one entry, whether the caller passed none or three; without an
        // entry the limits come out as 0 and 75.
        std::vector<SensorSvc::TempStatus> temps(c.entries, old);
        svc.getChassisTemp(temps);
        ASSERT_EQ(1u, temps.size());
        EXPECT_EQ(c.temp, temps[0].temperature);
        EXPECT_EQ("SCCP", temps[0].location);
        EXPECT_EQ(1, temps[0].chassis);
        // The limits are the caller's where it had an entry.
        EXPECT_EQ(c.entries != 0 ? 5u : 0u, temps[0].lo_limit);
        EXPECT_EQ(c.entries != 0 ? 50u : 75u, temps[0].hi_limit);
    }
}

TEST_F(SccpSensTest, NoCpusAndTheFamilysOffset) {
    // getCpuInfo empties the vector, and with 2 as the fourth argument idxOffset reports 100.
    SccpSensImpl svc(1, 1, 1, 2);
    std::vector<SensorSvc::CpuStatus> cpus(2);
    svc.getCpuInfo(cpus);
    EXPECT_TRUE(cpus.empty());
    EXPECT_EQ(100, svc.idxOffset());
}

TEST_F(SccpSensTest, DeviceErrorsReachTheCaller) {
    SccpSensImpl svc(2, 1, 2, 0);
    // A register value of -1 makes the CPLD read fail; the supply vector has already been resized
    // to two entries when the error comes.
    cpld().setReg(kPsuReg, -1);
    std::vector<SensorSvc::PwrStatus> pwrs;
    try {
        svc.getChassisPwr(pwrs);
        ADD_FAILURE() << "a failed CPLD read passed";
    } catch (Hal::DevIOErr const& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("SccpCpld")) << e.what();
    }
    EXPECT_EQ(2u, pwrs.size());

    cpld().fail(EIO);
    std::vector<SensorSvc::FanStatus> fans;
    EXPECT_THROW(svc.getChassisFan(fans), Hal::DevIOErr);
    cpld().fail(0);

    // A sensor that never acknowledges is tried several times with a one-second sleep between
    // tries, and the temperature vector is already cut to one entry when the error leaves.
    sensor.setNak(true);
    std::vector<SensorSvc::TempStatus> temps(3);
    auto before = slept();
    EXPECT_THROW(svc.getChassisTemp(temps), Hal::I2cFileIoErr);
    // Five attempts, a second apart.
    EXPECT_EQ(std::chrono::seconds(4), slept() - before);
    EXPECT_EQ(1u, temps.size());
}

}  // namespace
