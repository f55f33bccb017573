// The chassis blade sensor base against the simulated host I2C bus and CAN
// daemon: construction, the fan and processor reports, blade overheat, the
// fan commands, the rail conversion and the statistics values.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "I2cFixture.h"
#include "K657Fixture.h"
#include "base/CommandRunner.h"
#include "core/DevErr.h"
#include "core/SvcErr.h"
#include "svc/sensor/blade/K657BaseSensSvc.h"

namespace {

using K657Test::Bytes;
using K657Test::packetWith;

// The base with one rail, as a blade class would add it.
class TestSvc : public Hal::K657BaseSensSvc {
public:
    // Passes 0x70 through to the base and adds one fan tray rail named fan5VSB. Its nominal comes
    // from the AIN13 entry and its limits are 4500 to 5500 mV.
    TestSvc(Hal::CanPicCmdDev& pic, Hal::VoltraneCpldDev& cpldDev) : K657BaseSensSvc(0x70, pic, cpldDev) {
        PwrInserter add(rails);
        add("fan5VSB", Hal::K657PwrSvc::FAN_TRAY, 0, nominals[AIN13], 4500, 5500);
    }
    void getChassisTemp(std::vector<TempStatus>&) override {}
    void getChassisPwr(std::vector<PwrStatus>&) override {}
    // Takes the service mutex, so the rail is never updated while another thread reads it under
    // the same lock. The raw value is cache entry 9.
    void convertChassisPwr() override {
        std::lock_guard<Hal::DevMutex> g(*svcMutex);
        PwrSens& r = rails["fan5VSB"];
        r.raw = cache.value(9);
        r.value = float(convertPwr(r));
    }
    // These accessors expose protected state so the tests can check it and preset it.
    uint16_t slots() const { return chassisSlots; }
    std::map<int, TempSens>& tempTable() { return temps; }
    std::map<AdmAdInputs, int32_t>& nominalTable() { return nominals; }
    using K657BaseSensSvc::tempSensorAlarmTrip;
};

class K657Base : public K657Test::Fixture {
protected:
    TestSvc& make() {
        // The fixture's svc owns the object. A throw from the constructor leaves svc empty.
        svc.reset(new TestSvc(*pic, cpld));
        return static_cast<TestSvc&>(*svc);
    }
    // The fan speed commands the fan tray's PIC received: bytes 1, 2, 5, 6, 7.
    std::vector<Bytes> fanFrames() {
        std::vector<Bytes> out;
        for (const Bytes& f : fanTray.commands()) {
            // Masking bytes 1 and 2 to 7 bits and byte 5 to its low nibble means the comparison
            // ignores the other bits. Bytes 6 and 7 are kept whole.
            out.push_back({static_cast<uint8_t>(f[1] & 0x7f), static_cast<uint8_t>(f[2] & 0x7f),
                           static_cast<uint8_t>(f[5] & 0x0f), f[6], f[7]});
        }
        return out;
    }
};

// The channel is selected first, then the monitor is set up. Register 0x00 is written with 0x01
// only in the case where it read 0x00. The CPLD image size decides whether there are 4 or 8 slots.
TEST_F(K657Base, ConstructionSelectsTheChannelThenSetsUpTheMonitor) {
    struct Case {
        uint8_t config1;
        uint8_t cpldSize;
        std::vector<std::string> steps;
        uint16_t slots;
    } cases[] = {
        {0x00,
         kFourSlots,
         {"mux 01", "w 01 c0", "w 09 a0", "w 0a aa", "w 0b aa", "w 60 e1", "w 61 e1", "r 00", "w 00 01",
          "w 6e 17", "w 6f 17"},
         4},
        {0x41,
         kEightSlots,
         {"mux 01", "w 01 c0", "w 09 a0", "w 0a aa", "w 0b aa", "w 60 e1", "w 61 e1", "r 00", "w 6e 17",
          "w 6f 17"},
         8},
    };
    for (const Case& c : cases) {
        // Resetting svc leaves the local TestSvc, built on a fresh CPLD device, as the only user
        // of the bus in each case.
        svc.reset();
        Hal::VoltraneCpldDev fresh;
        ownPic.setCpld(cpldImage(0x24, c.cpldSize));
        admDev.set(0x00, c.config1);
        bus0->clearTrace();
        TestSvc s(*pic, fresh);
        EXPECT_EQ(c.steps, i2cLog());
        EXPECT_EQ(c.slots, s.slots());
        EXPECT_EQ(1u, muxDev.control());
        EXPECT_EQ(8u, s.tempTable().size());
        EXPECT_EQ(55, s.tempTable()[3].trip_temp);
        EXPECT_EQ(1, s.tempTable()[1].chassis);
        EXPECT_EQ(2250, s.nominalTable()[Hal::K657BaseSensSvc::AIN5]);
        EXPECT_EQ(4995, s.nominalTable()[Hal::K657BaseSensSvc::AIN13]);
        EXPECT_EQ(12000, s.nominalTable()[Hal::K657BaseSensSvc::AIN15]);
        EXPECT_TRUE(s.autoFanSpeedCtrl());
        EXPECT_FALSE(s.megaPktCached());
        EXPECT_EQ(0, s.idxOffset());
    }
}

TEST_F(K657Base, MonitorFailingEveryAttemptLeavesTheConstructor) {
    int fds = I2cTest::openDescriptors();
    // With every monitor transfer failing, the first monitor write is tried five times (each
    // marked with !) with four one-second pauses, then the constructor throws.
    bus0->failTransfers(HalSim::SimAdm1026::kAddr, 100);
    auto slept = clock.fake().slept();
    EXPECT_THROW(make(), Hal::I2cFileIoErr);
    EXPECT_FALSE(svc);
    std::vector<std::string> expected = {"mux 01",    "w 01 c0 !", "w 01 c0 !",
                                         "w 01 c0 !", "w 01 c0 !", "w 01 c0 !"};
    EXPECT_EQ(expected, i2cLog());
    EXPECT_EQ(std::chrono::seconds(4), clock.fake().slept() - slept);
    EXPECT_EQ(fds, I2cTest::openDescriptors());
}

TEST_F(K657Base, BadSlotOrSilentCpldLeavesTheConstructor) {
    int fds = I2cTest::openDescriptors();
    // A silent PIC makes the constructor throw DevErr before any I2C traffic, and without leaking
    // a descriptor.
    ownPic.setMute(true);
    EXPECT_THROW(make(), Hal::DevErr);
    EXPECT_EQ(fds, I2cTest::openDescriptors());
    EXPECT_TRUE(i2cLog().empty());
}

TEST_F(K657Base, ChassisFansFromV4ToV6Only) {
    TestSvc& s = make();
    std::vector<Hal::SensorSvc::FanStatus> fans(10);
    // The list is cut to 8 entries. Before any packet, and after a version-3 packet, every fan
    // reports status 2.
    s.getChassisFan(fans);
    ASSERT_EQ(8u, fans.size());
    for (const auto& f : fans) {
        EXPECT_EQ(2u, f.status);
    }
    feed({packetWith(3, {{10, 30}})});
    s.getChassisFan(fans);
    EXPECT_EQ(2u, fans[0].status);

    feed({packetWith(4, {{0, 0x50}, {1, 0}, {2, 0xFF}, {3, 1}, {4, 254}})});
    fans.assign(10, {});
    s.getChassisFan(fans);
    ASSERT_EQ(8u, fans.size());
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const auto& f : fans) {
        got.push_back({f.fan_speed, f.status});
    }
    // Each expected speed is 168750 divided by the byte, truncated: 0x50 (80) gives 2109, 1 gives
    // 168750 and 254 gives 664. Bytes 0 and 0xFF give speed 0 with status 0.
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{2109, 1}, {0, 0}, {0, 0}, {168750, 1},
                                                           {664, 1},  {0, 0}, {0, 0}, {0, 0}};
    EXPECT_EQ(expected, got);
}

TEST_F(K657Base, ProcessorAlarmsAndShutdown) {
    struct Case {
        uint8_t cpu1, cpu2;
        std::vector<std::string> warnings;
        bool shutdown;
    } cases[] = {
        {74, 0xF6, {}, false},
        {77, 30, {"CPU1temp (77)  exceeding alarm trip temp of 75 degC"}, false},
        {30, 75, {"CPU2temp (75)  exceeding alarm trip temp of 75 degC"}, false},
        {80, 80, {"CPU1temp (80)  exceeding alarm trip temp of 75 degC"}, true},
        {30, 81, {"CPU2temp (81)  exceeding alarm trip temp of 75 degC"}, true},
    };
    TestSvc& s = make();
    Hal::Cmd::ScopedRecordingRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cpu1) + "/" + std::to_string(c.cpu2));
        admDev.set(0x28, c.cpu1);
        admDev.set(0x29, c.cpu2);
        admDev.set(0x38, 0xFF);
        admDev.set(0x39, 0);
        log.clear();
        bus0->clearTrace();
        std::size_t powerBefore = hostPeer.powerRequests().size();
        std::vector<Hal::SensorSvc::CpuStatus> cpus(3);
        s.getCpuInfo(cpus);
        ASSERT_EQ(2u, cpus.size());
        EXPECT_EQ(int8_t(c.cpu1), cpus[0].temperature);
        EXPECT_EQ(int8_t(c.cpu2), cpus[1].temperature);
        EXPECT_EQ(2647u, cpus[0].fan_speed);
        EXPECT_EQ(0u, cpus[1].fan_speed);
        // The fan registers 0x38 and 0x39 are read before the processor temperatures.
        EXPECT_EQ((std::vector<std::string>{"r 38", "r 39", "r 28", "r 29"}), i2cLog());
        EXPECT_EQ(c.warnings, log.with(Hal::LOG_LVL_WARNING, "CPU"));
        for (const auto& l : log.all()) {
            // Processor lines are logged with an empty source.
            if (l.text.compare(0, 3, "CPU") == 0) {
                EXPECT_EQ("", l.source);
            }
        }
        EXPECT_EQ(c.shutdown, log.has(Hal::LOG_LVL_EMERG, "CPU reached shutdown trip temp"));
        // A shutdown sends exactly one power request to the host peer.
        EXPECT_EQ(c.shutdown ? 1u : 0u, hostPeer.powerRequests().size() - powerBefore);
        EXPECT_EQ(c.shutdown, log.has(Hal::LOG_LVL_EMERG, "Critical Blade 4 overheat detected!"));
    }
}

TEST_F(K657Base, BladeOverheatCacheFirstThenProcessors) {
    struct Case {
        const char* what;
        std::map<std::size_t, uint8_t> entries;
        uint8_t cpu1, cpu2;
        bool hot;
        std::vector<std::string> reads;
    } cases[] = {
        {"host 2 at 40", {{14, 40}}, 0, 0, true, {}},
        {"host 2 at 39", {{14, 39}}, 0, 0, false, {"r 28", "r 29"}},
        {"host 1 at -80", {{13, 0xB0}}, 0, 0, false, {"r 28", "r 29"}},
        {"mezzanine internal at 65", {{22, 65}}, 0, 0, true, {}},
        {"mezzanine 1 at 74", {{20, 74}}, 0, 0, false, {"r 28", "r 29"}},
        {"processor 1 at 65", {}, 65, 0, true, {"r 28"}},
        {"processor 2 at 65", {}, 64, 65, true, {"r 28", "r 29"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        svc.reset();
        TestSvc& s = make();
        // Every other entry sits at 1, so only the case's own entry can trip.
        std::map<std::size_t, uint8_t> all = {{13, 1}, {14, 1}, {15, 1}, {20, 1}, {21, 1}, {22, 1}};
        for (const auto& e : c.entries) {
            all[e.first] = e.second;
        }
        feed({packetWith(5, all)});
        admDev.set(0x28, c.cpu1);
        admDev.set(0x29, c.cpu2);
        bus0->clearTrace();
        EXPECT_EQ(c.hot, s.bladeOverheat());
        EXPECT_EQ(c.reads, i2cLog());
    }
}

TEST_F(K657Base, FanSpeedStepsAndTheirFrames) {
    struct Case {
        unsigned speed;
        uint8_t step;
        std::string invalid;
    } cases[] = {
        {0, 1, "Invalid fan speed: 0 forced to 1"},
        {9, 3, "Invalid fan speed: 9 forced to 3"},
        {4, 3, "Invalid fan speed: 4 forced to 3"},
        {2, 2, ""},
    };
    TestSvc& s = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        fanTray.clearCommands();
        log.clear();
        s.setFanSpeed(c.speed);
        EXPECT_EQ((std::vector<Bytes>{{0x10, 0x40, 2, c.step, 0}}), fanFrames());
        std::vector<std::string> expected;
        if (!c.invalid.empty()) {
            expected.push_back(c.invalid);
        }
        expected.push_back("Setting fan speed to " + std::to_string(c.step));
        std::vector<std::string> got = log.with(Hal::LOG_LVL_DEBUG, "Invalid");
        for (const std::string& l : log.with(Hal::LOG_LVL_DEBUG, "Setting")) {
            got.push_back(l);
        }
        EXPECT_EQ(expected, got);
        // A confirmed command leaves the failure count at 0.
        EXPECT_EQ(0, Hal::K657BaseSensSvc::fanCmdFailures());
    }
}

TEST_F(K657Base, RefusedFanCommandsRetryAndReportEveryOtherGiveUpAsWarning) {
    TestSvc& s = make();
    const std::string failure =
        "Fan tray speed setting command failed:CMD: 0x10 DLC: 0x2 Speed: 0x2 Status: 0x5";
    s.setFanSpeed(2);  // confirmed: the count starts at 0
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        fanTray.clearCommands();
        log.clear();
        // Three refusals with status 5 use up all three attempts, with one second between them.
        // The give-up count alternates: round 0 takes it to 1, round 1 logs the give-up as a
        // warning and resets it to 0, and round 2 takes it back to 1.
        fanTray.script({2, 5}, 3);
        auto slept = clock.fake().slept();
        s.setFanSpeed(2);
        EXPECT_EQ(3u, fanFrames().size());
        EXPECT_EQ(std::chrono::seconds(2), clock.fake().slept() - slept);
        Hal::LogLevel giveUp = round == 1 ? Hal::LOG_LVL_WARNING : Hal::LOG_LVL_DEBUG;
        EXPECT_EQ(round == 1 ? 0 : 1, Hal::K657BaseSensSvc::fanCmdFailures());
        // Three failure lines are logged at debug, plus a fourth when the give-up itself stays at
        // debug.
        std::size_t atDebug = giveUp == Hal::LOG_LVL_DEBUG ? 4 : 3;
        EXPECT_EQ(std::vector<std::string>(atDebug, failure), log.with(Hal::LOG_LVL_DEBUG, "Fan tray"));
        EXPECT_EQ(std::vector<std::string>{"The operation would be retried."},
                  log.with(giveUp, "The operation"));
        if (giveUp == Hal::LOG_LVL_WARNING) {
            EXPECT_EQ(std::vector<std::string>{failure}, log.with(Hal::LOG_LVL_WARNING, "Fan tray"));
        }
    }
    // A confirmed command in between starts the count again.
    s.setFanSpeed(2);
    EXPECT_EQ(0, Hal::K657BaseSensSvc::fanCmdFailures());
    fanTray.script({2, 5}, 3);
    log.clear();
    s.setFanSpeed(2);
    EXPECT_EQ(std::vector<std::string>{"The operation would be retried."},
              log.with(Hal::LOG_LVL_DEBUG, "The operation"));
}

TEST_F(K657Base, FanAnswersThatDoNotConfirm) {
    struct Case {
        Bytes answer;
        std::string line;
    } cases[] = {
        {{2}, "Fan tray speed setting command failed:CMD: 0x10 DLC: 0x1 Speed: 0x2"},
        {{1, 0}, "Fan tray speed setting command failed:CMD: 0x10 DLC: 0x2 Speed: 0x1 Status: 0x0"},
        {{2, 0, 0}, "Fan tray speed setting command failed:CMD: 0x10 DLC: 0x3 Speed: 0x2"},
    };
    TestSvc& s = make();
    for (const Case& c : cases) {
        log.clear();
        // Only the first answer is scripted, so the second frame is confirmed: two frames and one
        // failure line. Here a one-byte answer, a wrong speed and a three-byte answer all fail to
        // confirm.
        fanTray.script(c.answer, 1);
        fanTray.clearCommands();
        s.setFanSpeed(2);
        EXPECT_EQ(2u, fanFrames().size());
        EXPECT_EQ(std::vector<std::string>{c.line}, log.with(Hal::LOG_LVL_DEBUG, "Fan tray"));
    }
}

TEST_F(K657Base, FanTrayUnreachableThreeAttemptsWithoutPause) {
    TestSvc& s = make();
    // An unreachable tray gets three attempts with no sleep, one debug line each, and one give-up
    // line carrying the PIC's error.
    fanTray.setError(3);
    auto slept = clock.fake().slept();
    s.setFanSpeed(1);
    EXPECT_EQ(3u, fanFrames().size());
    EXPECT_EQ(std::chrono::seconds(0), clock.fake().slept() - slept);
    EXPECT_EQ(3u, log.with(Hal::LOG_LVL_DEBUG, "Failed to adjust fan speed, fan tray unaccessible: ").size());
    auto giveUp =
        log.with(Hal::LOG_LVL_DEBUG, "Failed to adjust fan speed, fan tray unaccessible (retrying) : ");
    ASSERT_EQ(1u, giveUp.size());
    EXPECT_NE(std::string::npos, giveUp[0].find("remote Can Pic error 3"));
    fanTray.setError(0);
    s.setFanSpeed(1);  // confirmed: the count back at 0 for the tests after
}

TEST_F(K657Base, LowerAndFullFanSpeed) {
    TestSvc& s = make();
    s.lowerFanSpeed();
    s.lowerFanSpeed();
    s.lowerFanSpeed();
    s.setFanSpeedFull();
    s.lowerFanSpeed();
    // The first three lowers step down to 1 and stay there. Full speed is step 3, and a single
    // lower after it gives 1.
    EXPECT_EQ((Bytes{2, 1, 1, 3, 1}), fanTray.steps());
    s.setFanSpeedCtrl(false);
    EXPECT_FALSE(s.autoFanSpeedCtrl());
    s.setFanSpeedCtrl(true);
    EXPECT_TRUE(s.autoFanSpeedCtrl());
}

TEST_F(K657Base, ConvertPwr) {
    struct Case {
        uint8_t raw;
        int32_t nominal, nominalRaw;
        float scale;
        int expected;
        bool warned;
    } cases[] = {
        {192, 4995, 192, 1.0f, 4995, false}, {180, 4995, 192, 1.0f, 4683, false},
        {1, 4995, 192, 1.0f, 26, true},      {255, 4995, 192, 1.0f, 6634, true},
        {0, 4995, 192, 1.0f, 0, false},      {205, 2250, 192, 20.0f, 48040, true},
        {141, 2250, 96, 1.0f, 3305, true},   {5, 4995, 0, 1.0f, 0, false},
    };
    TestSvc& s = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.raw));
        log.clear();
        Hal::K657BaseSensSvc::PwrSens r;
        r.name = "fan5VSB";
        r.nominal = c.nominal;
        r.nominal_raw = c.nominalRaw;
        r.scale = c.scale;
        r.lo_limit = 4500;
        r.hi_limit = 5500;
        r.raw = c.raw;
        EXPECT_EQ(c.expected, s.convertPwr(r));
        auto lines = log.with(Hal::LOG_LVL_WARNING);
        // A result outside 4500 to 5500 is warned, except a result of 0.
        if (c.warned) {
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ("fan5VSB = " + std::to_string(c.expected) + " mV out of range 4500/5500 mV", lines[0]);
            EXPECT_EQ("sensor/K657BaseSensSvc", log.all().back().source);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(K657Base, TemperatureAlarmSkipsChassisSensorsAndZeroTrips) {
    struct Case {
        const char* what;
        std::map<int, int> temps;
        std::vector<std::string> lines;
    } cases[] = {
        {"all low", {}, {}},
        {"fan tray and annunciator hot", {{0, 90}, {1, 90}}, {}},
        {"Temp 2 at its trip",
         {{3, 55}},
         {"Temperature sensor Temp 2 = 55 exceeding alarm trip temp of 55 degC"}},
        {"two blade sensors",
         {{2, 85}, {7, 100}},
         {"Temperature sensor Temp 1 = 85 exceeding alarm trip temp of 85 degC",
          "Temperature sensor Mezzanine = 100 exceeding alarm trip temp of 77 degC"}},
        {"a sensor that never trips", {{8, 120}}, {}},
    };
    TestSvc& s = make();
    // Adds a ninth sensor whose trip temperature is 0. It never trips, even at 120.
    Hal::K657BaseSensSvc::TempInserter(s.tempTable())(8, "No trip", Hal::K657TempSvc::HOST, 0, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        for (auto& kv : s.tempTable()) {
            auto it = c.temps.find(kv.first);
            // Every sensor the case doesn't name is set to 20.
            kv.second.temperature = it == c.temps.end() ? 20 : it->second;
        }
        // Sensors 0 and 1 are skipped even at 90. A sensor trips when its temperature equals its
        // limit, as Temp 2 does at 55.
        EXPECT_EQ(!c.lines.empty(), s.tempSensorAlarmTrip());
        EXPECT_EQ(c.lines, log.with(Hal::LOG_LVL_WARNING, "Temperature"));
    }
}

TEST_F(K657Base, PacketsThroughTheServiceAndTheStatisticsValues) {
    TestSvc& s = make();
    // A 4-byte packet is rejected and leaves the cache unset.
    EXPECT_THROW(s.cacheMegaPacket(Bytes{1, 2, 3, 4}, 0), Hal::BadParmSvcErr);
    EXPECT_FALSE(s.megaPktCached());
    s.cacheMegaPacket(packetWith(4, {{9, 192}, {13, 0xF6}}), 7);
    EXPECT_TRUE(s.megaPktCached());
    EXPECT_EQ(std::vector<std::string>{"Mega packet version:4"}, log.with(Hal::LOG_LVL_DEBUG, "Mega"));

    Hal::ChassisStatsRow row = {};
    s.getMegaUdpValues(&row.values);
    // Entry 9 at 192 converts to the rail's nominal, 4995. Entry 13's 0xF6 is -10, stored as an
    // unsigned 32-bit value. Fields with no entry are 0.
    EXPECT_EQ(4995u, row.values.fan5vsb);
    EXPECT_EQ(uint32_t(-10), row.values.hosttemp1);
    EXPECT_EQ(0u, row.values.annun48v);
    EXPECT_THROW(s.getMegaUdpValues(nullptr), Hal::BadParmSvcErr);
}

// A row read while packets merge holds the readings of whole packets. Run
// under ThreadSanitizer this also shows the cache is never read unlocked.
TEST_F(K657Base, StatisticsWhileMerging) {
    TestSvc& s = make();
    // Each packet sets entries 13 and 14 equal, so a row with two different host temperatures
    // would mix two packets.
    Bytes a = packetWith(4, {{9, 100}, {13, 30}, {14, 30}});
    Bytes b = packetWith(4, {{9, 200}, {13, 60}, {14, 60}});
    std::atomic<bool> done{false};
    std::thread merger([&] {
        for (int i = 0; i < 2000; ++i) {
            s.cacheMegaPacket(i % 2 == 0 ? a : b, 0);
        }
        done = true;
    });
    int rows = 0;
    // The loop runs until the merger finishes and has read at least one row.
    while (!done || rows == 0) {
        Hal::SensorSvc::MegaUdpValues v = {};
        s.getMegaUdpValues(&v);
        EXPECT_EQ(v.hosttemp1, v.hosttemp2);
        ++rows;
    }
    merger.join();
    EXPECT_LT(0, rows);
}

}  // namespace
