// The R651 (Pendrax2) and R363/R728 (Pendrax) sensors behind the host
// multiplexer at 0x71.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AdmFixture.h"
#include "core/DevErr.h"
#include "core/SvcErr.h"
#include "svc/sensor/board/Pendrax2SensSvc.h"
#include "svc/sensor/board/PendraxSensSvc.h"

namespace {

using namespace AdmTest;
using Hal::SensorSvc;
typedef std::vector<std::string> Ops;

class PendraxTest : public AdmFixture {
protected:
    PendraxTest() {
        // The ADM1026 and the TMP421 share channel 0x10, and the fan tray sits alone on channel
        // 0x20.
        mux71.attach(0x10, 0x2C, &adm);
        mux71.attach(0x10, 0x4C, &tmp421);
        mux71.attach(0x20, 0x48, &fanTray);
        fanTray.set(0x0B, 0x06);  // installed, two-pole
        // Every rail register starts at its nominal raw value, so no power query logs a range
        // warning unless a test changes one.
        for (size_t i = 0; i < Hal::Pendrax2SensImpl::kRailCount; ++i) {
            auto const& r = Hal::Pendrax2SensImpl::kRails[i];
            adm.set(r.reg, static_cast<uint8_t>(r.nominal_raw));
        }
    }
    Ops take() {
        Ops o = ops();
        bus0.clearTrace();
        return o;
    }
    // Every transfer went to the multiplexer at 0x71 or the chips behind it.
    void expectOnlyBehind71() {
        for (auto const& t : bus0.trace()) {
            // 0x70 is the other host multiplexer, so no transfer may address it.
            EXPECT_NE(0x70u, t.msgs.at(0).addr);
        }
    }

    Adm1026 adm;
    SimI2cRegisters tmp421;
    SimI2cRegisters fanTray;
};

// The tray byte is read once, at construction, from register 0x0B of the chip at 0x48, in the
// first three transfers. It sets the pole count: 0x02 is four-pole, 0x06 two-pole, and 0x00 logs
// an emergency and keeps the two-pole speed. Count 100 gives 337500 / 100 = 3375, and half of
// that, 1687, for four poles.
TEST_F(PendraxTest, FanTrayDecidesThePolesOnce) {
    struct Case {
        uint8_t tray;
        Hal::LogLevel level;
        char const* line;
        uint32_t speed;  // count 100
    };
    Case const cases[] = {
        {0x00, Hal::LOG_LVL_EMERG, "Chassis fan tray is not installed properly!", 3375},
        {0x02, Hal::LOG_LVL_INFO, "The unit is equipped with four-pole chassis fans", 1687},
        {0x06, Hal::LOG_LVL_INFO, "The unit is equipped with two-pole chassis fans", 3375},
    };
    adm.set(0x38, 100);
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.tray));
        fanTray.set(0x0B, c.tray);
        log.clear();
        bus0.clearTrace();
        Hal::Pendrax2SensSvc<3, 3, 2, 1> svc;
        EXPECT_EQ(std::vector<std::string>{c.line}, log.with(c.level, c.line));
        Ops o = take();
        EXPECT_EQ((Ops{"71<20", "48:r0b", "71<00"}), Ops(o.begin(), o.begin() + 3));
        std::vector<SensorSvc::FanStatus> fans;
        svc.getChassisFan(fans);
        EXPECT_EQ(c.speed, fans.at(0).fan_speed);
        EXPECT_EQ(c.speed, svc.cnvrtSpeed(100));
        EXPECT_EQ(0u, svc.cnvrtSpeed(0));
        // Both ends of the count range, 0 and 255, read as no speed.
        EXPECT_EQ(0u, svc.cnvrtSpeed(255));
        expectOnlyBehind71();
    }
}

// Pendrax writes its whole set-up even when register 0x16 reads 0. Register 0x0B, already 0x0A, is
// only read, while 0x0A is written.
TEST_F(PendraxTest, SetUpWritesEveryRegisterWhateverTheIdentity) {
    adm.set(0x16, 0x00);
    adm.set(0x0B, 0x0A);
    bus0.clearTrace();
    Hal::PendraxSensSvc<3, 1, 2, 1> svc;
    EXPECT_EQ((Ops{"71<10", "2c:r16", "2c:w60=e1", "2c:w61=e1", "2c:w62=e1", "2c:w63=e1", "2c:w02=aa",
                   "2c:r0a", "2c:w0a=aa", "2c:r0b", "2c:r00", "2c:w00=01", "71<00"}),
              take());
    EXPECT_EQ(std::vector<std::string>{"Sensor Error: Unrecognized ID for ADM1026 (0)"},
              log.with(Hal::LOG_LVL_WARNING));
    for (auto const& l : log.all()) {
        if (l.level == Hal::LOG_LVL_WARNING) {
            EXPECT_EQ("sensor/PendraxSensSvc", l.source);
        }
    }

    log.clear();
    Hal::Pendrax2SensSvc<3, 3, 2, 1> two;
    // Pendrax2 logs the same identity warning with its own prefix.
    EXPECT_EQ(std::vector<std::string>{"PendraxII Sensor Error: Unrecognized ID for ADM1026 (0)"},
              log.with(Hal::LOG_LVL_WARNING));
}

// The fans read inputs 0, 1 and 3 (registers 0x38, 0x39 and 0x3B) and skip input 2 (0x3A), which
// feeds the CPU entry. Alarm bit 3 therefore fails the third fan entry. Count 135 gives 337500 /
// 135 = 2500.
TEST_F(PendraxTest, FansSkipTheProcessorInputAndFollowTheAlarmBits) {
    Hal::PendraxSensSvc<3, 1, 2, 1> svc;
    adm.set(0x22, 0x08);
    adm.set(0x38, 100);
    adm.set(0x39, 0);
    adm.set(0x3A, 135);
    adm.set(0x3B, 0xFF);
    adm.set(0x28, 0xF6);
    std::vector<SensorSvc::FanStatus> fans;
    svc.getChassisFan(fans);
    ASSERT_EQ(3u, fans.size());
    EXPECT_EQ(3375u, fans[0].fan_speed);
    EXPECT_EQ(0u, fans[1].fan_speed);
    EXPECT_EQ(0u, fans[2].fan_speed);
    EXPECT_EQ(1u, fans[0].status);
    EXPECT_EQ(1u, fans[1].status);
    EXPECT_EQ(0u, fans[2].status);  // input 3
    std::vector<SensorSvc::CpuStatus> cpus(5);
    svc.getCpuInfo(cpus);
    ASSERT_EQ(1u, cpus.size());
    // CPU temperature comes from register 0x28, where 0xF6 is -10.
    EXPECT_EQ(-10, cpus[0].temperature);
    EXPECT_EQ(2500u, cpus[0].fan_speed);
}

// Both supplies report input status 2 in every case. 0x00 and 0xC0 give the same result, so those
// two high bits play no part, and 0x09 gives 2 in every field.
TEST_F(PendraxTest, SuppliesDecodeTheMaskedSignals) {
    Hal::PendraxSensSvc<3, 1, 2, 1> svc;
    struct Case {
        uint8_t bits;
        uint32_t first[4], second[4];
    };
    Case const cases[] = {
        {0x00, {1, 2, 1, 1}, {1, 2, 1, 1}}, {0x04, {0, 2, 0, 1}, {1, 2, 1, 1}},
        {0x09, {2, 2, 2, 2}, {2, 2, 2, 2}}, {0xC0, {1, 2, 1, 1}, {1, 2, 1, 1}},
        {0x30, {1, 2, 1, 1}, {0, 2, 0, 0}}, {0x24, {0, 2, 0, 1}, {0, 2, 0, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.bits));
        adm.set(0x25, c.bits);
        std::vector<SensorSvc::PwrStatus> pwrs(5);
        svc.getChassisPwr(pwrs);
        ASSERT_EQ(2u, pwrs.size());
        uint32_t const* want[] = {c.first, c.second};
        for (int i = 0; i < 2; ++i) {
            uint32_t got[4] = {pwrs[i].status, pwrs[i].input_status, pwrs[i].output_status,
                               pwrs[i].fan_status};
            EXPECT_TRUE(std::equal(got, got + 4, want[i])) << i;
        }
    }
}

// Pendrax reads one temperature, from register 0x29, with limits 5 and 55. Built directly with two
// entries, the second (0xF6, so -10) has no location and limits 0 and 75. Asking for zero entries
// empties the vector.
TEST_F(PendraxTest, PendraxReportsOneNamedTemperature) {
    adm.set(0x29, 0x1E);
    adm.set(0x2A, 0xF6);
    Hal::PendraxSensSvc<3, 1, 2, 1> svc;
    std::vector<SensorSvc::TempStatus> temps(4);
    svc.getChassisTemp(temps);
    ASSERT_EQ(1u, temps.size());
    EXPECT_EQ(30, temps[0].temperature);
    EXPECT_EQ(1, temps[0].chassis);
    EXPECT_EQ("Air Inlet", temps[0].location);
    EXPECT_EQ(5u, temps[0].lo_limit);
    EXPECT_EQ(55u, temps[0].hi_limit);

    Hal::PendraxSensImpl two(3, 2, 2, 1);
    two.getChassisTemp(temps);
    ASSERT_EQ(2u, temps.size());
    EXPECT_EQ(-10, temps[1].temperature);
    EXPECT_EQ("", temps[1].location);
    EXPECT_EQ(0u, temps[1].lo_limit);
    EXPECT_EQ(75u, temps[1].hi_limit);

    Hal::PendraxSensImpl none(3, 0, 2, 1);
    none.getChassisTemp(temps);
    EXPECT_TRUE(temps.empty());
}

// The three temperatures are register 0x29 of the ADM1026, then registers 0x01 and 0x00 of the
// TMP421, all inside one selection of channel 0x10.
TEST_F(PendraxTest, Pendrax2TemperaturesComeFromBothChips) {
    adm.set(0x29, 25);
    tmp421.set(0x01, 50);
    tmp421.set(0x00, 0xF6);
    Hal::Pendrax2SensSvc<3, 3, 2, 1> svc;
    bus0.clearTrace();
    std::vector<SensorSvc::TempStatus> temps;
    svc.getChassisTemp(temps);
    ASSERT_EQ(3u, temps.size());
    struct Want {
        int temp;
        char const* location;
        uint32_t lo, hi;
    };
    Want const want[] = {{25, "Air Inlet", 5, 55}, {50, "QBRXe", 10, 65}, {-10, "TMP421 on die", 0, 75}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(want[i].temp, temps[i].temperature) << i;
        EXPECT_EQ(want[i].location, temps[i].location) << i;
        EXPECT_EQ(want[i].lo, temps[i].lo_limit) << i;
        EXPECT_EQ(want[i].hi, temps[i].hi_limit) << i;
        EXPECT_EQ(1, temps[i].chassis) << i;
    }
    EXPECT_EQ((Ops{"71<10", "2c:r29", "4c:r01", "4c:r00", "71<00"}), take());
}

// Status comes from GPIO register 0x25 alone, but every rail is read and checked first. Raw 150
// scales to 150 × 3300 / 176 = 2812.5, logged as 2813, below 2970, which is 3300 less ten percent.
TEST_F(PendraxTest, Pendrax2PowerChecksEveryRailButReportsTheSignals) {
    Hal::Pendrax2SensSvc<3, 3, 2, 1> svc;
    adm.set(0x25, 0x04);
    adm.set(0x2B, 150);  // VCC3
    adm.set(0x37, 0);    // VTT_DDR: no reading, no line
    log.clear();
    bus0.clearTrace();
    std::vector<SensorSvc::PwrStatus> pwrs;
    svc.getChassisPwr(pwrs);
    ASSERT_EQ(2u, pwrs.size());
    EXPECT_EQ(0u, pwrs[0].status);
    EXPECT_EQ(1u, pwrs[1].status);
    EXPECT_EQ(std::vector<std::string>{"VCC3 = 2813 out of range 2970/3630"}, log.with(Hal::LOG_LVL_WARNING));
    Ops o = take();
    // One channel select, thirteen rail reads, the GPIO read and the return to channel 0.
    ASSERT_EQ(16u, o.size());
    EXPECT_EQ("2c:r2b", o[1]);
    EXPECT_EQ("2c:r37", o[13]);
    EXPECT_EQ("2c:r25", o[14]);

    // A raw reading of 176 is the nominal 3300.
    adm.set(0x2B, 176);
    log.clear();
    svc.getChassisPwr(pwrs);
    EXPECT_TRUE(log.with(Hal::LOG_LVL_WARNING).empty());
}

TEST_F(PendraxTest, Pendrax2RefusesAThirdSupplyWithoutTouchingTheBus) {
    // The template allows three supplies, so the query itself must refuse.
    Hal::Pendrax2SensSvc<3, 3, 3, 1> svc;
    bus0.clearTrace();
    std::vector<SensorSvc::PwrStatus> pwrs;
    try {
        svc.getChassisPwr(pwrs);
        FAIL();
    } catch (Hal::BadParmSvcErr const& e) {
        EXPECT_STREQ("PendraxII Sensor: exceeded powersupply count limit", e.what());
    }
    // The vector is already resized to three when the refusal is thrown, yet no transfer or lock
    // was taken.
    EXPECT_EQ(3u, pwrs.size());
    EXPECT_TRUE(bus0.trace().empty());
    expectMuxLockFree();
}

// Each query states what the caller finds after a fault: five untouched entries for every query
// except R651 power, which has already been cut to its two supplies.
TEST_F(PendraxTest, AFaultAtAnyStepLeavesChannelZeroTheLockFreeAndTheVectorAsThePartSays) {
    Hal::Pendrax2SensSvc<3, 3, 2, 1> p2;
    Hal::PendraxSensSvc<3, 1, 2, 1> p1;
    std::vector<SensorSvc::FanStatus> fans;
    std::vector<SensorSvc::CpuStatus> cpus;
    std::vector<SensorSvc::TempStatus> temps;
    std::vector<SensorSvc::PwrStatus> pwrs;
    struct Query {
        char const* name;
        std::function<void()> run;
        std::function<size_t()> size;
        size_t after;  // what the caller finds after a fault
    };
    auto fanSize = [&] { return fans.size(); };
    auto cpuSize = [&] { return cpus.size(); };
    auto tempSize = [&] { return temps.size(); };
    auto pwrSize = [&] { return pwrs.size(); };
    std::vector<Query> const queries = {
        {"R651 fans", [&] { p2.getChassisFan(fans); }, fanSize, 5},
        {"R651 cpus", [&] { p2.getCpuInfo(cpus); }, cpuSize, 5},
        {"R651 temps", [&] { p2.getChassisTemp(temps); }, tempSize, 5},
        // Resized before the hardware is read.
        {"R651 pwrs", [&] { p2.getChassisPwr(pwrs); }, pwrSize, 2},
        {"R363 fans", [&] { p1.getChassisFan(fans); }, fanSize, 5},
        {"R363 cpus", [&] { p1.getCpuInfo(cpus); }, cpuSize, 5},
        {"R363 temps", [&] { p1.getChassisTemp(temps); }, tempSize, 5},
        {"R363 pwrs", [&] { p1.getChassisPwr(pwrs); }, pwrSize, 5},
    };
    // Five default entries go in before every run, so after tells whether the query touched the
    // vector.
    auto reset = [&] {
        fans.assign(5, SensorSvc::FanStatus());
        cpus.assign(5, SensorSvc::CpuStatus());
        temps.assign(5, SensorSvc::TempStatus());
        pwrs.assign(5, SensorSvc::PwrStatus());
    };
    for (Query const& q : queries) {
        for (Fault f : {Fault::MuxAddress, Fault::MuxWrite, Fault::Device}) {
            SCOPED_TRACE(std::string(q.name) + ", " + name(f));
            reset();
            switch (f) {
                case Fault::MuxAddress:
                    bus0.setBusy(0x71);
                    break;
                case Fault::MuxWrite:
                    mux71.setNak(true);
                    break;
                case Fault::Device:
                    // Only the ADM1026 is faulted, and each query reads it.
                    adm.setNak(true);
                    break;
            }
            EXPECT_THROW(q.run(), Hal::DevErr);
            bus0.setBusy(0x71, false);
            mux71.setNak(false);
            adm.setNak(false);
            EXPECT_EQ(0, mux71.control());
            expectMuxLockFree();
            EXPECT_EQ(q.after, q.size());
        }
        // The query works again once the fault is gone.
        EXPECT_NO_THROW(q.run());
    }
}

}  // namespace
