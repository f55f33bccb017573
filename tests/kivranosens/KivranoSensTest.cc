// The M637, M363 and M728 sensors: the CPLD and up to three ADM1026 monitors
// behind the host multiplexer at 0x70.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>

#include "KivranoFixture.h"
#include "core/DevErr.h"
#include "svc/sensor/board/KivranoSensSvc.h"

namespace {

using namespace AdmTest;
using Hal::KivranoSensImpl;
using Hal::SensorSvc;
using KivranoFix::Ops;

// Tests KivranoSensImpl against the fixture's simulated bus, where a CPLD and the ADM1026 monitors
// sit behind channels of the multiplexer at 0x70. Each test builds the service for a platform,
// then drives construction or one of the four queries. It compares the traced transfers, the log
// lines and the register contents with what is expected. A trace entry such as "70<10" selects
// channel 0x10, "10/2c:r16" reads register 0x16 of device 0x2c on that channel, and "10/2c:w03=55"
// writes it. Many tests end with expectIdle: channel 0 selected and the multiplexer lock free.
typedef KivranoFix::Fixture KivranoTest;

// platform() gives nullptr for a name not in the table, which the fixture's make() would report
// through its EXPECT_NE.
TEST_F(KivranoTest, PlatformTable) {
    ASSERT_EQ(3u, KivranoSensImpl::kPlatformCount);
    EXPECT_FALSE(KivranoSensImpl::platform("M637")->hasMezz);
    EXPECT_EQ(3, KivranoSensImpl::platform("M637")->numtmp);
    for (char const* name : {"M363", "M728"}) {
        KivranoSensImpl::Platform const* p = KivranoSensImpl::platform(name);
        EXPECT_TRUE(p->hasMezz);
        EXPECT_EQ(9, p->numtmp);
        EXPECT_EQ(3, p->numfan);
    }
    EXPECT_EQ(nullptr, KivranoSensImpl::platform("K586"));
}

// Construction first reads the CPLD on channel 0x08, then sets up the main monitor on 0x10, then
// both mezzanine monitors on 0x40, each selection held while the next is made.
TEST_F(KivranoTest, M363ConstructionChecksTheTrayThenProgramsEveryMonitorOnItsChannel) {
    main.set(0x00, 0x40);   // automatic fan control to switch off
    main.set(0x02, 0x55);   // already dividing by 2
    main.set(0x0B, 0xAA);   // already inputs
    mezz1.set(0x00, 0x01);  // already monitoring
    auto svc = make("M363");
    // The presets decide which writes appear. Main register 0x02 already holds 0x55, so r02 has no
    // write, while 0x03 gets w03=55. Main 0x0B, preset to 0xAA, is only read. Mezz1's register
    // 0x00 already holds 0x01, so 40/2d has no w00.
    Ops const expected = {"70<08", "08/48:r0b", "70<00",
                          // The main monitor.
                          "70<10", "10/2c:r16", "10/2c:r00", "10/2c:w00=01", "10/2c:w1e=00", "10/2c:w6e=00",
                          "10/2c:w6f=00", "10/2c:w60=e1", "10/2c:w61=e1", "10/2c:w62=e1", "10/2c:r02",
                          "10/2c:r03", "10/2c:w03=55", "10/2c:w05=b2", "10/2c:w10=7f", "10/2c:w11=7f",
                          "10/2c:w12=7f", "10/2c:r0a", "10/2c:w0a=aa", "10/2c:r0b",
                          // Both mezzanine monitors, the second inside the first's selection.
                          "70<40", "40/2c:r16", "40/2c:r00", "40/2c:w00=01", "40/2c:w6e=00", "40/2c:w6f=00",
                          "40/2c:w1e=00", "70<40", "40/2d:r16", "40/2d:r00", "40/2d:w6e=00", "40/2d:w6f=00",
                          "40/2d:w1e=00",
                          // Released in reverse.
                          "70<00", "70<00", "70<00"};
    EXPECT_EQ(expected, take());
    EXPECT_TRUE(log.with(Hal::LOG_LVL_WARNING).empty());
    // No index offset is applied on this platform.
    EXPECT_EQ(0, svc->idxOffset());
    expectIdle();
}

// Even a temperature query on M637 must put nothing on channel 0x40 and never address device 0x2d;
// any op containing "40" anywhere fails the check.
TEST_F(KivranoTest, M637MakesNoMezzanineTransfer) {
    auto svc = make("M637");
    std::vector<SensorSvc::TempStatus> temps;
    svc->getChassisTemp(temps);
    for (std::string const& op : take()) {
        EXPECT_EQ(std::string::npos, op.find("40")) << op;
        EXPECT_EQ(std::string::npos, op.find("2d:")) << op;
    }
}

// A wrong maker is warned about and its monitor left alone; the other
// monitors and the queries go on.
TEST_F(KivranoTest, UnrecognizedIdentifiersOnlyWarn) {
    // One monitor per case is given a bad identification value, and the expected warning shows
    // that value in decimal, 0x40 as 64 and 0x42 as 66.
    struct Case {
        char const* name;
        Adm1026* chip;
        uint8_t id;
        char const* warning;
        char const* untouched;  // the monitor's own prefix in the log
    };
    Case const cases[] = {
        {"main", &main, 0x40, "Sensor Error: Unrecognized ID for ADM1026 (64)", "10/2c:"},
        {"mezz0", &mezz0, 0x00, "Sensor Error: Unrecognized ID for Mezz0 ADM1026 (0)", "40/2c:"},
        {"mezz1", &mezz1, 0x42, "Sensor Error: Unrecognized ID for Mezz1 ADM1026 (66)", "40/2d:"},
    };
    // Each pass restores register 0x16 of all three monitors to 0x41 and clears log and trace, so
    // only this case's bad monitor differs.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        main.set(0x16, 0x41);
        mezz0.set(0x16, 0x41);
        mezz1.set(0x16, 0x41);
        c.chip->set(0x16, c.id);
        log.clear();
        bus0.clearTrace();
        auto svc = make("M363");
        EXPECT_EQ(std::vector<std::string>{c.warning}, log.with(Hal::LOG_LVL_WARNING));
        Ops o = take();
        // Every op carrying the bad monitor's channel/address prefix must be a read.
        for (std::string const& op : o) {
            if (op.compare(0, std::strlen(c.untouched), c.untouched) == 0) {
                EXPECT_EQ(std::string::npos, op.find(":w")) << op;
            }
        }
        // A wrong main monitor keeps the mezzanine ones out; a wrong
        // first mezzanine monitor does not stop the second.
        bool mezz1Set = std::count(o.begin(), o.end(), "40/2d:w1e=00") == 1;
        // Only a bad mezz0 still leaves mezz1 configured; a bad main skips both mezzanine
        // monitors, and a bad mezz1 is itself left alone.
        EXPECT_EQ(c.chip == &mezz0, mezz1Set);
        std::vector<SensorSvc::TempStatus> temps;
        svc->getChassisTemp(temps);
        // All nine temperatures are still returned despite the warning.
        EXPECT_EQ(9u, temps.size());
        expectIdle();
    }
}

// Failing transfers to device 0x2D, mezz1, during construction must give exactly one warning, made
// of a fixed head, some detail and a fixed tail. The service is then disabled: each query empties
// its vector and makes no transfer.
TEST_F(KivranoTest, AnI2cErrorWhileConfiguringDisablesTheService) {
    bus0.failTransfers(0x2D, 5);
    auto svc = make("M363");
    auto warnings = log.with(Hal::LOG_LVL_WARNING);
    ASSERT_EQ(1u, warnings.size());
    std::string const head = "ADM1026 I2C device not found: ";
    std::string const tail = " Disabling sensor service on this platform";
    EXPECT_EQ(0u, warnings[0].find(head)) << warnings[0];
    // Requires a non-empty detail between the head and the tail.
    ASSERT_GT(warnings[0].size(), head.size() + tail.size());
    EXPECT_EQ(tail, warnings[0].substr(warnings[0].size() - tail.size()));
    EXPECT_GE(slept(), std::chrono::seconds(4));  // retried on the project's clock
    expectIdle();

    bus0.clearTrace();
    // Vectors start with two entries so that emptying them is visible.
    std::vector<SensorSvc::FanStatus> fans(2);
    std::vector<SensorSvc::CpuStatus> cpus(2);
    std::vector<SensorSvc::TempStatus> temps(2);
    std::vector<SensorSvc::PwrStatus> pwrs(2);
    svc->getChassisFan(fans);
    svc->getCpuInfo(cpus);
    svc->getChassisTemp(temps);
    svc->getChassisPwr(pwrs);
    EXPECT_TRUE(fans.empty());
    EXPECT_TRUE(cpus.empty());
    EXPECT_TRUE(temps.empty());
    EXPECT_TRUE(pwrs.empty());
    // A disabled service must not touch the bus at all.
    EXPECT_TRUE(bus0.trace().empty());
}

// CPLD register 0x0B reads 0xFD instead of the fixture's 0x02: one emergency line is logged, and
// 0xB2 in main's register 0x05 shows the monitor set-up still ran.
TEST_F(KivranoTest, AnUnseatedFanTrayIsAnEmergencyLineAndConstructionGoesOn) {
    cpld.set(0x0B, 0xFD);
    auto svc = make("M637");
    EXPECT_EQ(std::vector<std::string>{"Chassis fan tray is not installed properly!"},
              log.with(Hal::LOG_LVL_EMERG));
    EXPECT_EQ(0xB2, main.get(0x05));
    // Every line at or below LOG_LVL_WARNING must carry the service's own source name.
    for (auto const& l : log.all()) {
        if (l.level <= Hal::LOG_LVL_WARNING) {
            EXPECT_EQ("sensor/KivranoSensSvc", l.source) << l.text;
        }
    }
}

// Failing the CPLD at 0x48 throws DevErr from the constructor, and the open descriptor count
// returning to its earlier value shows that nothing opened on the way stays open.
TEST_F(KivranoTest, AFanTrayReadFailureFailsConstruction) {
    int before = I2cTest::openDescriptors();
    bus0.failTransfers(0x48, 5);
    EXPECT_THROW(make("M637"), Hal::DevErr);
    EXPECT_EQ(before, I2cTest::openDescriptors());
    expectIdle();
}

TEST_F(KivranoTest, CnvrtSpeed) {
    // 0 and 255 give 0; every other count gives 675000 divided by it, e.g. 1 gives 675000, 225
    // gives 3000 and 0x2D (45) gives 15000.
    std::map<uint8_t, uint32_t> const cases = {{0, 0}, {255, 0}, {1, 675000}, {225, 3000}, {0x2D, 15000}};
    for (auto const& c : cases) {
        EXPECT_EQ(c.second, KivranoSensImpl::cnvrtSpeed(c.first)) << int(c.first);
    }
}

// One reading after another: the fault bits, the speeds, the PWM value
// written and the warnings of each.
TEST_F(KivranoTest, FanFaultsDriveTheFansAndWarnOncePerEpisode) {
    auto svc = make("M637");
    // The fan count registers give speeds through cnvrtSpeed: 0x2D gives 15000, 0x2E (46) gives
    // 675000/46 = 14673 truncated, and 0xFF gives 0.
    main.set(0x38, 0x2D);
    main.set(0x39, 0x2E);
    main.set(0x3A, 0xFF);
    main.set(0x3E, 0x01);  // a processor fan's input: never looked at
    struct Step {
        uint8_t faults;
        std::vector<uint32_t> statuses;
        uint8_t pwm;
        size_t warnings;
    };
    // Fault bit i marks fan i failed (status 0); bits 6 and 7 lie past the three fans, so 0xC0
    // leaves all three good. Any failure writes PWM 0xFF, otherwise 0xB2. A warning comes only
    // when a failure starts: the repeated 0x02 is silent, while 0x05 after the recovery warns
    // again, counting 2 fans.
    Step const steps[] = {
        {0x00, {1, 1, 1}, 0xB2, 0}, {0x02, {1, 0, 1}, 0xFF, 1}, {0x02, {1, 0, 1}, 0xFF, 0},
        {0xC0, {1, 1, 1}, 0xB2, 0}, {0x05, {0, 1, 0}, 0xFF, 1},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        Step const& s = steps[i];
        SCOPED_TRACE(i);
        main.set(0x22, s.faults);
        // Register 0x05 is zeroed each step, so the later check sees only the value this query
        // wrote.
        main.set(0x05, 0x00);
        log.clear();
        std::vector<SensorSvc::FanStatus> fans;
        svc->getChassisFan(fans);
        ASSERT_EQ(3u, fans.size());
        std::vector<uint32_t> statuses;
        for (auto const& f : fans) {
            statuses.push_back(f.status);
        }
        EXPECT_EQ(s.statuses, statuses);
        EXPECT_EQ(15000u, fans[0].fan_speed);
        EXPECT_EQ(14673u, fans[1].fan_speed);
        EXPECT_EQ(0u, fans[2].fan_speed);
        EXPECT_EQ(s.pwm, main.get(0x05));
        auto warnings = log.with(Hal::LOG_LVL_WARNING);
        ASSERT_EQ(s.warnings, warnings.size());
        if (s.warnings != 0) {
            int failed = int(std::count(s.statuses.begin(), s.statuses.end(), 0u));
            EXPECT_EQ("Chassis fan failure detected: " + std::to_string(failed) +
                          " fan(s) failed. Turn remaining fans to full speed!",
                      warnings[0]);
        }
        expectIdle();
    }
    main.set(0x22, 0x02);
    log.clear();
    std::vector<SensorSvc::FanStatus> fans;
    svc->getChassisFan(fans);
    // The debug lines show the fault register in hex without padding and each speed register read
    // with two hex digits.
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "ADM1026 fan faults reg 0x22=0x2"));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "ADM1026 reg 0x39=0x2e"));
}

TEST_F(KivranoTest, Processors) {
    auto svc = make("M728");
    // Fan counts 0x2D and 0x00 give 15000 and 0; temperature bytes 0xF6 and 0x37 read as signed
    // give -10 and 55.
    main.set(0x3E, 0x2D);
    main.set(0x3F, 0x00);
    main.set(0x28, 0xF6);
    main.set(0x29, 0x37);
    bus0.clearTrace();
    std::vector<SensorSvc::CpuStatus> cpus;
    svc->getCpuInfo(cpus);
    ASSERT_EQ(2u, cpus.size());
    EXPECT_EQ(15000u, cpus[0].fan_speed);
    EXPECT_EQ(0u, cpus[1].fan_speed);
    EXPECT_EQ(-10, cpus[0].temperature);
    EXPECT_EQ(55, cpus[1].temperature);
    // The query makes exactly these four reads on the main monitor's channel, then releases it.
    EXPECT_EQ((Ops{"70<10", "10/2c:r3e", "10/2c:r3f", "10/2c:r28", "10/2c:r29", "70<00"}), take());
    expectIdle();
}

TEST_F(KivranoTest, TemperaturesInTableOrderAsSignedBytes) {
    struct Case {
        char const* platform;
        std::vector<char const*> locations;
    };
    Case const cases[] = {
        {"M637", {"Air Inlet", "Air Outlet", "ADM1026"}},
        {"M363",
         {"Air Inlet", "Air Outlet", "ADM1026", "KZR 1 ADM1026", "KZR 1 FPGA", "KZR 1 Board", "KZR 2 ADM1026",
          "KZR 2 FPGA", "KZR 2 Board"}},
    };
    // Each byte is read as signed: 0x7F gives 127, 0x80 gives -128 and 0xF6 gives -10, the first
    // three values.
    cpld.set(0x30, 0x7F);
    cpld.set(0x31, 0x80);
    main.set(0x1F, 0xF6);
    std::vector<int32_t> const values = {127, -128, -10, 1, 2, 3, 4, 5, 6};
    for (uint8_t r : {0x1F, 0x28, 0x29}) {
        // Registers 0x1F, 0x28 and 0x29 get 1, 2 and 3 on mezz0 and 4, 5 and 6 on mezz1; e.g. 0x28
        // gives 1 + (0x28 - 0x27) = 2 on mezz0.
        mezz0.set(r, uint8_t(1 + (r == 0x1F ? 0 : r - 0x27)));
        mezz1.set(r, uint8_t(4 + (r == 0x1F ? 0 : r - 0x27)));
    }
    for (Case const& c : cases) {
        SCOPED_TRACE(c.platform);
        auto svc = make(c.platform);
        std::vector<SensorSvc::TempStatus> temps;
        svc->getChassisTemp(temps);
        ASSERT_EQ(c.locations.size(), temps.size());
        for (size_t i = 0; i < temps.size(); ++i) {
            EXPECT_EQ(c.locations[i], temps[i].location);
            EXPECT_EQ(values[i], temps[i].temperature) << i;
            // Every entry, whatever the platform, carries chassis 1 and limits 0 to 75.
            EXPECT_EQ(1, temps[i].chassis);
            EXPECT_EQ(0u, temps[i].lo_limit);
            EXPECT_EQ(75u, temps[i].hi_limit);
        }
        expectIdle();
    }
    bus0.clearTrace();
    auto svc = make("M363");
    // Clearing again after construction leaves only the query's own transfers to compare.
    bus0.clearTrace();
    std::vector<SensorSvc::TempStatus> temps;
    svc->getChassisTemp(temps);
    // Each selection inside the one before, released in reverse.
    Ops const expected = {"70<08",     "08/48:r30", "08/48:r31", "70<10", "10/2c:r1f", "70<40",
                          "40/2c:r1f", "40/2c:r28", "40/2c:r29", "70<40", "40/2d:r1f", "40/2d:r28",
                          "40/2d:r29", "70<00",     "70<00",     "70<00", "70<00"};
    EXPECT_EQ(expected, take());
}

TEST_F(KivranoTest, MoreTemperaturesAskedThanFittedAreCut) {
    // Asking for nine temperatures without a mezzanine gives only the three fitted, with one
    // warning.
    KivranoSensImpl svc(3, 9, 2, 2, false);
    std::vector<SensorSvc::TempStatus> temps;
    svc.getChassisTemp(temps);
    EXPECT_EQ(3u, temps.size());
    EXPECT_EQ(std::vector<std::string>{"Requesting 9 chassis temperature sensors data.  The platform only "
                                       "support up to 3 temperature sensor monitoring."},
              log.with(Hal::LOG_LVL_WARNING));
}

TEST_F(KivranoTest, PowerSupplies) {
    typedef std::vector<uint32_t> Pwr;  // status, input, output, fan
    struct Case {
        uint8_t bits;
        Pwr first, second;
    };
    // Each row gives per supply status, input, output and fan. 0x01 and 0x09 differ only in bit 3,
    // which turns the second supply from 0, 0, 0, 1 to all 2.
    Case const cases[] = {
        {0x01, {2, 2, 2, 2}, {0, 0, 0, 1}},
        {0x64, {1, 1, 1, 1}, {0, 1, 0, 1}},
        {0xE6, {0, 1, 1, 0}, {1, 1, 1, 1}},
        {0x09, {2, 2, 2, 2}, {2, 2, 2, 2}},
    };
    auto svc = make("M637");
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.bits));
        main.set(0x25, c.bits);
        std::vector<SensorSvc::PwrStatus> pwrs;
        svc->getChassisPwr(pwrs);
        ASSERT_EQ(2u, pwrs.size());
        auto as = [](SensorSvc::PwrStatus const& p) {
            return Pwr{p.status, p.input_status, p.output_status, p.fan_status};
        };
        EXPECT_EQ(c.first, as(pwrs[0]));
        EXPECT_EQ(c.second, as(pwrs[1]));
        expectIdle();
    }
}

// A failure at every device transfer and every channel selection of each
// query: the error reaches the caller, the multiplexer is back on channel 0,
// its lock is free and the caller's vector holds what it held, but for the
// fan query's last write, which comes after the readings were handed over.
TEST_F(KivranoTest, AFailureAnywhereInAQueryLeavesChannelZeroTheLockFreeAndTheVectorAsItWas) {
    auto svc = make("M363");
    // Fan 0's fault bit makes the fan query write the PWM register, so that write is among the
    // transfers failed below.
    main.set(0x22, 0x01);
    std::vector<SensorSvc::FanStatus> fans(1);
    std::vector<SensorSvc::CpuStatus> cpus(1);
    std::vector<SensorSvc::TempStatus> temps(1);
    std::vector<SensorSvc::PwrStatus> pwrs(1);
    struct Query {
        char const* name;
        std::function<void()> run;
        std::function<size_t()> size;
        std::function<void()> reset;
    };
    std::vector<Query> const queries = {
        {"fans", [&] { svc->getChassisFan(fans); }, [&] { return fans.size(); }, [&] { fans.resize(1); }},
        {"cpus", [&] { svc->getCpuInfo(cpus); }, [&] { return cpus.size(); }, [&] { cpus.resize(1); }},
        {"temps", [&] { svc->getChassisTemp(temps); }, [&] { return temps.size(); },
         [&] { temps.resize(1); }},
        {"pwrs", [&] { svc->getChassisPwr(pwrs); }, [&] { return pwrs.size(); }, [&] { pwrs.resize(1); }},
    };
    // Each query first runs cleanly to record every transfer it makes, then runs again once per
    // recorded transfer with just that one failing.
    for (Query const& q : queries) {
        bus0.clearTrace();
        q.run();
        EXPECT_GT(q.size(), 1u) << q.name;
        expectIdle();
        std::vector<Hal::Hw::SimI2cBus::Transfer> clean = bus0.trace();
        std::map<unsigned, int> seen;
        for (auto const& t : clean) {
            auto const& m = t.msgs[0];
            // after counts earlier transfers to the same address in trace order, so failTransfers
            // with it hits this very transfer on the failing run.
            int after = seen[m.addr]++;
            // Only selections, single writes to 0x70 with a nonzero byte, are failed there;
            // releases to channel 0 are skipped.
            bool select = m.addr == 0x70 && t.msgs.size() == 1 && m.data.at(0) != 0;
            if (m.addr == 0x70 && !select) {
                continue;
            }
            bool pwmWrite = m.addr == 0x2C && t.msgs.size() == 1 && m.data.at(0) == 0x05;
            char what[32];
            std::snprintf(what, sizeof what, "%s %02x #%d", q.name, m.addr, after);
            SCOPED_TRACE(what);
            q.reset();
            // Selections are failed three times and device transfers five times.
            bus0.failTransfers(m.addr, select ? 3 : 5, after);
            EXPECT_THROW(q.run(), Hal::DevErr);
            bus0.failTransfers(m.addr, 0);
            // After a failed PWM write the fan query has already handed over its three readings;
            // every other failure leaves the one-entry vector as reset.
            EXPECT_EQ(pwmWrite ? 3u : 1u, q.size());
            expectIdle();
        }
    }
}

}  // namespace
