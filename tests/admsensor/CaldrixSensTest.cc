// The K586, K651 and K916 sensors: three ADM1026 monitors behind the host
// multiplexer at 0x70.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "AdmFixture.h"
#include "core/DevErr.h"
#include "svc/sensor/board/K586SensSvc.h"
#include "svc/sensor/board/K651SensSvc.h"
#include "svc/sensor/board/K916SensSvc.h"

namespace {

using namespace AdmTest;
using Hal::SensorSvc;
// One recorded bus transfer per entry, as the expectations read: "70<10" sets multiplexer channel
// 0x10, "2c:r16" reads register 0x16 of the chip at 0x2C, and "2c:w02=00" writes 0x00 there.
typedef std::vector<std::string> Ops;

class CaldrixTest : public AdmFixture {
protected:
    CaldrixTest() {
        // Both ordinary monitors sit on channel 0x10. The KZR monitor reuses address 0x2C on
        // channel 0x40, so only the channel tells it apart from the first.
        mux70.attach(0x10, 0x2C, &adm1);
        mux70.attach(0x10, 0x2E, &adm2);
        mux70.attach(0x40, 0x2C, &kzr);
    }
    // The transfers since the last call.
    Ops take() {
        Ops o = ops();
        // The trace is cleared after copying, so the next take starts from an empty window.
        bus0.clearTrace();
        return o;
    }

    Adm1026 adm1, adm2, kzr;
};

// The second monitor is set up before the first, and each block is wrapped in a channel select and
// a return to channel 0. Registers already holding their wanted value (0x0B, and 0x00 on the
// second monitor) are read but not rewritten. Register 0x02 is read and then written to 0x00, and
// register 0x00 is rewritten from 0x40 to 0x01.
TEST_F(CaldrixTest, ConstructionProbesTheOthersThenProgramsTheFirstMonitorInOrder) {
    adm1.set(0x02, 0x55);  // divisors to clear
    adm1.set(0x0B, 0xAA);  // already right
    adm1.set(0x00, 0x40);  // automatic fan control to switch off
    adm2.set(0x00, 0x01);  // already monitoring
    Hal::K586SensSvc<3, 4, 2, 2> svc;
    Ops const expected = {// The second monitor, probed and set up.
                          "70<10", "2e:r16", "2e:r00", "2e:w6e=00", "2e:w6f=00", "2e:w1e=00", "70<00",
                          // The first.
                          "70<10", "2c:r16", "2c:w60=e1", "2c:w61=e1", "2c:w62=e1", "2c:r02", "2c:w02=00",
                          "2c:r03", "2c:w05=b2", "2c:w10=7f", "2c:w11=7f", "2c:w12=7f", "2c:r0a", "2c:w0a=aa",
                          "2c:r0b", "2c:r00", "2c:w00=01", "2c:w6e=00", "2c:w6f=00", "2c:w1e=00", "70<00"};
    EXPECT_EQ(expected, take());
    // No warning here, because both identity reads of register 0x16 were accepted.
    EXPECT_TRUE(log.with(Hal::LOG_LVL_WARNING).empty());
    EXPECT_EQ(0, svc.idxOffset());
}

// With the KZR monitor present, its identity read on channel 0x40 comes right after the second
// monitor's set-up, before any return to channel 0. The two returns follow, then the first
// monitor's block. A wrong identity of 0x40 is logged as 64 and is only a warning.
TEST_F(CaldrixTest, TheKzrMonitorIsProbedInsideTheSecondMonitorsScope) {
    kzr.set(0x16, 0x40);
    Hal::K916SensSvc<3, 7, 2, 2> svc;
    Ops o = take();
    Ops const head = {"70<10",     "2e:r16", "2e:r00", "2e:w00=01", "2e:w6e=00", "2e:w6f=00",
                      "2e:w1e=00", "70<40",  "2c:r16", "70<00",     "70<00",     "70<10"};
    ASSERT_GE(o.size(), head.size());
    // Only the head of the trace is checked; the first monitor's set-up follows it.
    EXPECT_EQ(head, Ops(o.begin(), o.begin() + head.size()));
    EXPECT_EQ(std::vector<std::string>{"Sensor Error: Unrecognized ID for ADM1026_KZR (64)"},
              log.with(Hal::LOG_LVL_WARNING));
}

// Each wrong identity gets its own warning, in probe order (second monitor, then first). The first
// monitor is still programmed and still serves four temperatures, while the second receives no
// write at all.
TEST_F(CaldrixTest, AWrongIdentificationOnlyWarnsAndLeavesThatMonitorAlone) {
    adm2.set(0x16, 0x40);
    adm1.set(0x16, 0x00);
    Hal::K586SensSvc<3, 4, 2, 2> svc;
    EXPECT_EQ((std::vector<std::string>{"Sensor Error: Unrecognized ID for ADM1026_2 (64)",
                                        "Sensor Error: Unrecognized ID for ADM1026_1 (0)"}),
              log.with(Hal::LOG_LVL_WARNING));
    // No transfer in the whole construction trace writes to the chip at 0x2E.
    for (auto const& op : take()) {
        EXPECT_EQ(std::string::npos, op.find("2e:w")) << op;
    }
    EXPECT_EQ(0xB2, adm1.get(0x05));  // programmed all the same
    std::vector<SensorSvc::TempStatus> temps;
    svc.getChassisTemp(temps);
    EXPECT_EQ(4u, temps.size());
}

// Each case makes one chip, or the multiplexer itself, refuse transfers during construction. The
// service must log a single warning, program nothing, and leave the multiplexer on channel 0 with
// its lock free. Afterwards it must answer every query with an empty vector and without touching
// the bus.
TEST_F(CaldrixTest, AMonitorThatDoesNotAnswerDisablesTheServiceForGood) {
    struct Case {
        char const* what;
        std::function<void()> fault;
        bool kzr;
    };
    std::vector<Case> const cases = {
        {"second monitor", [&] { adm2.setNak(true); }, false},
        {"KZR monitor", [&] { kzr.setNak(true); }, true},
        {"multiplexer", [&] { mux70.setNak(true); }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        c.fault();
        log.clear();
        // The pointer's type is the shared base, so both board classes are checked through one
        // path.
        std::unique_ptr<Hal::CaldrixSensImpl> svc;
        if (c.kzr) {
            svc.reset(new Hal::K916SensSvc<3, 7, 2, 2>);
        } else {
            svc.reset(new Hal::K586SensSvc<3, 4, 2, 2>);
        }
        EXPECT_EQ(
            std::vector<std::string>{
                "ADM1026 I2C device not found. Disabling sensor service on this platform"},
            log.with(Hal::LOG_LVL_WARNING));
        EXPECT_EQ(0, adm1.get(0x05));  // never programmed
        EXPECT_EQ(0, mux70.control());
        expectMuxLockFree();
        // Every fault is cleared before the queries, which shows that the disabled state lasts
        // even on a healthy bus.
        adm2.setNak(false);
        kzr.setNak(false);
        mux70.setNak(false);

        bus0.clearTrace();
        // The vectors are pre-sized to two, so the emptying can be seen.
        std::vector<SensorSvc::FanStatus> fans(2);
        std::vector<SensorSvc::CpuStatus> cpus(2);
        std::vector<SensorSvc::TempStatus> temps(2);
        std::vector<SensorSvc::PwrStatus> pwrs(2);
        svc->getChassisFan(fans);
        svc->getCpuInfo(cpus);
        svc->getChassisTemp(temps);
        svc->getChassisPwr(pwrs);
        EXPECT_TRUE(fans.empty() && cpus.empty() && temps.empty() && pwrs.empty());
        EXPECT_TRUE(bus0.trace().empty());
        EXPECT_EQ(0, svc->idxOffset());
    }
}

// Fan n's status follows bit n of alarm register 0x22: a set bit is a failure and reports status
// 0. Any failure drives register 0x05 to 0xFF, and a clear reading restores the programmed 0xB2.
// Only the first call of an episode warns: 0x03, 0x03 and 0x01 stay quiet after the first, 0x00
// ends the episode, and 0x04 starts a new one.
TEST_F(CaldrixTest, FailedFansGoToFullSpeedWithOneWarningPerEpisode) {
    Hal::K586SensSvc<3, 4, 2, 2> svc;
    // The speeds are inversely proportional to the count: 225 gives 6000 here, and 135 gives 10000
    // in the CPU test, both 1350000 divided by the count. Counts 0 and 0xFF both read as 0.
    adm1.set(0x38, 225);
    adm1.set(0x39, 0);
    adm1.set(0x3A, 0xFF);
    struct Step {
        uint8_t alarms;
        uint8_t pwm;
        size_t warnings;
    };
    Step const steps[] = {
        {0x03, 0xFF, 1}, {0x03, 0xFF, 0}, {0x01, 0xFF, 0}, {0x00, 0xB2, 0}, {0x04, 0xFF, 1}};
    std::string const line =
        "Chassis fan failure detected: 2 fan(s) failed. Turn remaining fans to full speed!";
    for (Step const& s : steps) {
        SCOPED_TRACE(int(s.alarms));
        adm1.set(0x22, s.alarms);
        // Register 0x05 is zeroed before each call, so the expected value proves that the call
        // itself wrote it.
        adm1.set(0x05, 0);
        log.clear();
        std::vector<SensorSvc::FanStatus> fans;
        svc.getChassisFan(fans);
        ASSERT_EQ(3u, fans.size());
        EXPECT_EQ(s.pwm, adm1.get(0x05));
        EXPECT_EQ(s.warnings, log.with(Hal::LOG_LVL_WARNING).size());
        for (unsigned n = 0; n < 3; ++n) {
            EXPECT_EQ((s.alarms >> n) & 1 ? 0u : 1u, fans[n].status) << n;
        }
        EXPECT_EQ(6000u, fans[0].fan_speed);
        EXPECT_EQ(0u, fans[1].fan_speed);
        EXPECT_EQ(0u, fans[2].fan_speed);
    }
    // The loop ends inside an episode (0x04). A clear reading closes it, so 0x03 afterwards warns
    // again with the fixed text.
    std::vector<SensorSvc::FanStatus> fans;
    adm1.set(0x22, 0x00);
    svc.getChassisFan(fans);
    adm1.set(0x22, 0x03);
    log.clear();
    svc.getChassisFan(fans);
    EXPECT_EQ(std::vector<std::string>{line}, log.with(Hal::LOG_LVL_WARNING));
}

// Each case pairs a value of GPIO register 0x25 with the expected status, input, output and fan
// fields of both supply groups. The value 0x09 gives 2 in every field, the same as the absent
// third entry.
TEST_F(CaldrixTest, SuppliesDecodeFromTheGpioByte) {
    Hal::K586SensSvc<3, 4, 3, 2> svc;
    struct Case {
        uint8_t bits;
        uint32_t first[4], second[4];
    };
    Case const cases[] = {
        {0x44, {1, 1, 1, 1}, {0, 0, 0, 1}}, {0xE4, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {0x09, {2, 2, 2, 2}, {2, 2, 2, 2}}, {0x45, {2, 2, 2, 2}, {0, 0, 0, 1}},
        {0x06, {0, 1, 0, 0}, {0, 0, 0, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.bits));
        adm1.set(0x25, c.bits);
        std::vector<SensorSvc::PwrStatus> pwrs;
        svc.getChassisPwr(pwrs);
        // Only two supply groups exist; a third entry stays "not present".
        ASSERT_EQ(3u, pwrs.size());
        uint32_t const* want[] = {c.first, c.second};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(want[i][0], pwrs[i].status) << i;
            EXPECT_EQ(want[i][1], pwrs[i].input_status) << i;
            EXPECT_EQ(want[i][2], pwrs[i].output_status) << i;
            EXPECT_EQ(want[i][3], pwrs[i].fan_status) << i;
        }
        EXPECT_EQ(2u, pwrs[2].status);
        EXPECT_EQ(2u, pwrs[2].fan_status);
    }
}

// Five entries are asked for and three are kept, the template's CPU count. Only two come from
// hardware, one per monitor, and the trace shows no read for the third, which stays zero.
TEST_F(CaldrixTest, CpusComeFromBothMonitorsAndNoMoreThanTwo) {
    Hal::K586SensSvc<3, 4, 2, 3> svc;
    adm1.set(0x3E, 135);
    adm1.set(0x3F, 0xFF);
    adm2.set(0x28, 0xF6);
    adm2.set(0x29, 45);
    bus0.clearTrace();
    std::vector<SensorSvc::CpuStatus> cpus(5);
    svc.getCpuInfo(cpus);
    ASSERT_EQ(3u, cpus.size());
    EXPECT_EQ(10000u, cpus[0].fan_speed);
    EXPECT_EQ(-10, cpus[0].temperature);
    EXPECT_EQ(0u, cpus[1].fan_speed);
    EXPECT_EQ(45, cpus[1].temperature);
    EXPECT_EQ(0u, cpus[2].fan_speed);
    EXPECT_EQ(0, cpus[2].temperature);
    // Each monitor is read in its own selection of channel 0x10, and the channel is returned to 0
    // between them.
    EXPECT_EQ((Ops{"70<10", "2c:r3e", "2c:r3f", "70<00", "70<10", "2e:r28", "2e:r29", "70<00"}), take());
}

// Limits depend on platform and position. K586 has the four listed. K651 differs only in the
// outlet's low limit (11 instead of 9). K916 adds three KZR readings with low limit 0, read last
// through channel 0x40.
TEST_F(CaldrixTest, TemperaturesCarryThePlatformsLimits) {
    struct Limits {
        int temp;
        uint32_t lo, hi;
        char const* location;
    };
    adm1.set(0x28, 20);
    // 0xF6 read as a signed byte is 246 - 256 = -10.
    adm1.set(0x29, 0xF6);
    adm1.set(0x1F, 30);
    adm2.set(0x1F, 31);
    kzr.set(0x1F, 40);
    kzr.set(0x28, 41);
    kzr.set(0x29, 42);
    {
        Hal::K586SensSvc<3, 4, 2, 2> svc;
        std::vector<SensorSvc::TempStatus> temps;
        svc.getChassisTemp(temps);
        Limits const want[] = {{20, 8, 60, "Air Inlet"},
                               {-10, 9, 65, "Air Outlet"},
                               {30, 7, 72, "ADM1026"},
                               {31, 12, 72, "2nd ADM1026"}};
        ASSERT_EQ(4u, temps.size());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(want[i].temp, temps[i].temperature) << i;
            EXPECT_EQ(want[i].lo, temps[i].lo_limit) << i;
            EXPECT_EQ(want[i].hi, temps[i].hi_limit) << i;
            EXPECT_EQ(want[i].location, temps[i].location) << i;
            EXPECT_EQ(1, temps[i].chassis) << i;
        }
    }
    {
        Hal::K651SensSvc<3, 4, 2, 2> svc;
        std::vector<SensorSvc::TempStatus> temps;
        svc.getChassisTemp(temps);
        // at() makes a short vector fail the test instead of reading past its end.
        EXPECT_EQ(11u, temps.at(1).lo_limit);
    }
    {
        Hal::K916SensSvc<3, 7, 2, 2> svc;
        bus0.clearTrace();
        std::vector<SensorSvc::TempStatus> temps;
        svc.getChassisTemp(temps);
        ASSERT_EQ(7u, temps.size());
        Limits const kzrWant[] = {
            {40, 0, 55, "KZR ADM1026"}, {41, 0, 80, "KZR FPGA"}, {42, 0, 55, "KZR Board"}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(kzrWant[i].temp, temps[4 + i].temperature) << i;
            EXPECT_EQ(kzrWant[i].lo, temps[4 + i].lo_limit) << i;
            EXPECT_EQ(kzrWant[i].hi, temps[4 + i].hi_limit) << i;
            EXPECT_EQ(kzrWant[i].location, temps[4 + i].location) << i;
        }
        // The first monitor reads inlet, outlet and its own temperature, the second only its own,
        // and the KZR monitor its three.
        EXPECT_EQ((Ops{"70<10", "2c:r28", "2c:r29", "2c:r1f", "70<00", "70<10", "2e:r1f", "70<00", "70<40",
                       "2c:r1f", "2c:r28", "2c:r29", "70<00"}),
                  take());
    }
}

TEST_F(CaldrixTest, MoreEntriesThanSensorsAreCutWithAWarningFewerStillReadEverySensor) {
    // Built directly rather than through a board class, the fourth entry carries limits 0 and 75
    // instead of K586's 12 and 72.
    Hal::CaldrixSensImpl five(3, 5, 2, 2, false);
    std::vector<SensorSvc::TempStatus> temps;
    five.getChassisTemp(temps);
    ASSERT_EQ(4u, temps.size());
    EXPECT_EQ(0u, temps[3].lo_limit);
    EXPECT_EQ(75u, temps[3].hi_limit);
    EXPECT_EQ(
        std::vector<std::string>{
            "Requesting 5 chassis temperature sensors data.  The platform only support up "
            "to 4 temperature sensor monitoring."},
        log.with(Hal::LOG_LVL_WARNING));

    // Asking for two entries still performs all four sensor reads, but only two entries come back.
    Hal::CaldrixSensImpl two(3, 2, 2, 2, false);
    bus0.clearTrace();
    two.getChassisTemp(temps);
    EXPECT_EQ(2u, temps.size());
    Ops o = take();
    EXPECT_EQ(4, std::count_if(o.begin(), o.end(),
                               [](std::string const& op) { return op.find(":r") != std::string::npos; }));
}

// A fault at any step of any query: the error reaches the caller, the
// multiplexer is left on channel 0, its lock is free and the caller's
// vector keeps what it held.
TEST_F(CaldrixTest, AFaultAtAnyStepLeavesChannelZeroTheLockFreeAndTheVectorAsItWas) {
    Hal::K916SensSvc<3, 7, 2, 2> svc;
    struct Query {
        char const* name;
        std::function<size_t()> run;  // the vector's size afterwards
    };
    std::vector<SensorSvc::FanStatus> fans(1);
    std::vector<SensorSvc::CpuStatus> cpus(1);
    std::vector<SensorSvc::TempStatus> temps(1);
    std::vector<SensorSvc::PwrStatus> pwrs(1);
    std::vector<Query> const queries = {
        {"fans",
         [&] {
             svc.getChassisFan(fans);
             return fans.size();
         }},
        {"cpus",
         [&] {
             svc.getCpuInfo(cpus);
             return cpus.size();
         }},
        {"temps",
         [&] {
             svc.getChassisTemp(temps);
             return temps.size();
         }},
        {"pwrs",
         [&] {
             svc.getChassisPwr(pwrs);
             return pwrs.size();
         }},
    };
    for (Query const& q : queries) {
        // There are three fault points: the multiplexer's address busy, its control write refused,
        // or every monitor refusing.
        for (Fault f : {Fault::MuxAddress, Fault::MuxWrite, Fault::Device}) {
            SCOPED_TRACE(std::string(q.name) + ", " + name(f));
            switch (f) {
                case Fault::MuxAddress:
                    bus0.setBusy(0x70);
                    break;
                case Fault::MuxWrite:
                    mux70.setNak(true);
                    break;
                case Fault::Device:
                    adm1.setNak(true);
                    adm2.setNak(true);
                    kzr.setNak(true);
                    break;
            }
            // size stays 0 only if run throws before it returns.
            size_t size = 0;
            EXPECT_THROW(size = q.run(), Hal::DevErr);
            // Every fault is lifted before the checks, so the next combination starts clean.
            bus0.setBusy(0x70, false);
            mux70.setNak(false);
            adm1.setNak(false);
            adm2.setNak(false);
            kzr.setNak(false);
            EXPECT_EQ(0, mux70.control());
            expectMuxLockFree();
            EXPECT_EQ(0u, size);
            // All four vectors are checked after every fault, which also proves that no query
            // touches another query's vector.
            EXPECT_EQ(1u, fans.size());
            EXPECT_EQ(1u, cpus.size());
            EXPECT_EQ(1u, temps.size());
            EXPECT_EQ(1u, pwrs.size());
        }
    }
    // The fan query alone replaces the vector before its last write.
    adm1.set(0x22, 0);
    bus0.failTransfers(0x2C, 5, 4);
    EXPECT_THROW(svc.getChassisFan(fans), Hal::DevErr);
    EXPECT_EQ(3u, fans.size());
    EXPECT_EQ(0, mux70.control());
}

}  // namespace
