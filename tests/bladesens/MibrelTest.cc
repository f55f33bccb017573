// The Mibrel blade sensors on a four- and an eight-slot chassis.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "K657Fixture.h"
#include "svc/sensor/blade/MibrelSensImpl.h"

namespace {

using Hal::K657TempSvc;
using K657Test::Bytes;
using K657Test::packetWith;

// One temperature sensor as entered into the service: key, label, component type, chassis flag and
// three thresholds.
struct TempRow {
    int key;
    const char* name;
    K657TempSvc::CompType type;
    int chassis, warn, trip, crit;
};

// The rows the Q274 and Q709 services enter after init.
const TempRow kBladeRows[] = {
    {2, "Host temp 1", K657TempSvc::HOST, 0, 0, 87, 95},
    {3, "Host temp 2", K657TempSvc::HOST, 0, 0, 58, 70},
    {4, "Host temp int.", K657TempSvc::HOST, 0, 0, 60, 75},
    {5, "Host Trident", K657TempSvc::HOST, 0, 0, 66, 80},
    {6, "Host QBRXe 1", K657TempSvc::HOST, 0, 0, 82, 87},
    {7, "Host Prundel", K657TempSvc::HOST, 0, 0, 73, 87},
    {8, "Host QBRXe 2", K657TempSvc::HOST, 0, 0, 82, 87},
    {9, "Mezz. Nitrox A", K657TempSvc::MEZZANINE, 0, 0, 76, 90},
    {10, "Mezz. Nitrox B", K657TempSvc::MEZZANINE, 0, 0, 76, 90},
    {11, "Mezz. ADM1026", K657TempSvc::MEZZANINE, 0, 0, 68, 85},
    {12, "Mezz. Inlet Air", K657TempSvc::MEZZANINE, 0, 0, 60, 85},
    {13, "Mezz. Octeon", K657TempSvc::MEZZANINE, 0, 0, 91, 101},
};
// Chassis rows take keys 0 and 1 on four slots; with the twelve blade rows at 2–13 that makes 14
// records.
const TempRow kChassis4[] = {
    {0, "Annunciator", K657TempSvc::ANNUNCIATOR, 1, 50, 65, 0},
    {1, "Fan tray", K657TempSvc::FAN_TRAY, 1, 55, 70, 0},
};
// Eight chassis rows at 0–7 push the blade rows up by 6 to 8–19, making 20 records.
const TempRow kChassis8[] = {
    {0, "Annunciator inlet", K657TempSvc::ANNUNCIATOR, 1, 50, 65, 0},
    {1, "Annunciator outlet", K657TempSvc::ANNUNCIATOR, 1, 50, 65, 0},
    {2, "Annunciator 2 inlet", K657TempSvc::ANNUNCIATOR, 1, 50, 65, 0},
    {3, "Annunciator 2 outlet", K657TempSvc::ANNUNCIATOR, 1, 50, 65, 0},
    {4, "Fan tray inlet", K657TempSvc::FAN_TRAY, 1, 55, 70, 0},
    {5, "Fan tray outlet", K657TempSvc::FAN_TRAY, 1, 55, 70, 0},
    {6, "Fan tray 2 inlet", K657TempSvc::FAN_TRAY, 1, 55, 70, 0},
    {7, "Fan tray 2 outlet", K657TempSvc::FAN_TRAY, 1, 55, 70, 0},
};

// The service with its tables open to the test.
struct Mibrel : Hal::MibrelSensImpl {
    using Hal::K657BaseSensSvc::nominals;
    using Hal::K657BaseSensSvc::rails;
    using Hal::K657BaseSensSvc::temps;
    using Hal::MibrelSensImpl::MibrelSensImpl;
};

class MibrelSens : public K657Test::Fixture {
protected:
    void SetUp() override {
        K657Test::Fixture::SetUp();
        setMuxAddr(0x71);
    }
    // Built as the Q274 service builds it, on a chassis of `slots`.
    Mibrel& make(unsigned slots = 4) {
        // Only the slot-count argument of the image changes between the two chassis sizes.
        ownPic.setCpld(cpldImage(0x24, slots == 8 ? kEightSlots : kFourSlots, 0x0D, 0x05));
        // The chassis size is learnt once per CPLD accessor.
        cplds.emplace_back();
        // A deque keeps each accessor at its address while later ones are added, so a service
        // built earlier still has a valid reference.
        Mibrel* m = new Mibrel(*pic, cplds.back());
        // Replacing svc destroys the previous service, so a reference returned by an earlier
        // make() must not be used after the next call.
        svc.reset(m);
        m->init(16, 20, 4, 2);
        Hal::K657BaseSensSvc::TempInserter add(m->temps);
        for (const TempRow& r : kBladeRows) {
            // On eight slots blade keys move up by 6 to sit after the eight chassis rows.
            add(slots == 8 ? r.key + 6 : r.key, r.name, r.type, r.chassis, r.warn, r.trip, r.crit);
        }
        if (slots == 8) {
            for (const TempRow& r : kChassis8) {
                add(r.key, r.name, r.type, r.chassis, r.warn, r.trip, r.crit);
            }
        } else {
            for (const TempRow& r : kChassis4) {
                add(r.key, r.name, r.type, r.chassis, r.warn, r.trip, r.crit);
            }
        }
        return *m;
    }
    void TearDown() override {
        K657Test::Fixture::TearDown();
        // Cleared after the base teardown, so every accessor is still alive while that teardown
        // runs.
        cplds.clear();
    }

    std::deque<Hal::VoltraneCpldDev> cplds;

    // A processor's thermal registers: 8 bytes, little-endian, at their
    // numbers in a sparse file.
    void writeMsr(const std::string& path, uint64_t target, uint64_t status) {
        // Creates or empties the file first, since opening with in|out fails on a missing file.
        root.write(path, "");
        std::fstream f(root.file(path), std::ios::in | std::ios::out | std::ios::binary);
        for (auto reg : {std::make_pair(0x1A2, target), std::make_pair(0x19C, status)}) {
            char bytes[8];
            for (int i = 0; i < 8; ++i) {
                // Byte i holds bits 8i to 8i+7, low byte first.
                bytes[i] = static_cast<char>((reg.second >> (8 * i)) & 0xFF);
            }
            // Seeking to the register number past the end leaves a gap, so the file grows to 0x1A2
            // + 8 bytes.
            f.seekp(reg.first);
            f.write(bytes, 8);
        }
    }
};

TEST_F(MibrelSens, InitFinishesTheMonitorAndEntersTheRails) {
    Mibrel& m = make();
    std::vector<std::string> log0 = i2cLog();
    // The last four bus operations are a read and then a write of register 01, then the same for
    // register 09.
    std::vector<std::string> tail(log0.end() - 4, log0.end());
    EXPECT_EQ((std::vector<std::string>{"r 01", "w 01 d0", "r 09", "w 09 a2"}), tail);
    // The mux operation comes before any monitor access.
    EXPECT_EQ("mux 01", log0.front());
    EXPECT_EQ(25u, m.rails.size());
    EXPECT_EQ(4500, m.nominals[Hal::K657BaseSensSvc::AIN5]);
    EXPECT_EQ(2250, m.rails["Annunciator 48V"].nominal);
    EXPECT_EQ(20.0f, m.rails["Annunciator 48V"].scale);
    EXPECT_EQ(4500, m.rails["Host MON_3.3VSB"].nominal);
    EXPECT_EQ(5000, m.rails["Mezzanine +5.0V"].nominal);
    EXPECT_EQ(2250, m.rails["Host MON_1V0_1_QBRXE1"].nominal);
}

TEST_F(MibrelSens, MonitorErrorsInInitAreLoggedAndPassedOver) {
    ownPic.setCpld(cpldImage(0x24, kFourSlots));
    Mibrel m(*pic, cpld);
    // So many failures make every monitor transfer in init fail; init must log one error and still
    // enter all 25 rails.
    bus0->failTransfers(HalSim::SimAdm1026::kAddr, 100);
    m.init(16, 20, 4, 2);
    auto errors = log.with(Hal::LOG_LVL_ERR, "ADM1026 access error:");
    ASSERT_EQ(1u, errors.size());
    // The error is logged under the service's own source.
    EXPECT_EQ("sensor/MibrelSensSvc", log.all().back().source);
    EXPECT_EQ(25u, m.rails.size());
}

TEST_F(MibrelSens, RailConversions) {
    struct Case {
        const char* rail;
        std::size_t entry;
        uint8_t raw;
        int32_t expected;
        bool warned;
    } cases[] = {
        {"Host MON_3.3VSB", 17, 141, 3305, false},
        {"Annunciator 48V", 12, 205, 48040, false},
        {"Host MON_1V0_2_QBRXE1", 55, 102, 996, false},
        {"Mezzanine +5.0V", 33, 192, 5000, false},
        {"Host +12V", 18, 100, 6250, true},
        {"Mezzanine +12V_HDD", 65, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rail);
        Mibrel& m = make();
        // Entry 12 is carried in a version 3 packet, every other entry in a version 12 packet.
        m.cacheMegaPacket(packetWith(c.entry == 12 ? 3 : 12, {{c.entry, c.raw}}), 0);
        log.clear();
        m.convertChassisPwr();
        // Raw 192 gives exactly the 5000 nominal of Mezzanine +5.0V; 141 on the 4500-nominal Host
        // MON_3.3VSB gives 3305, close to 141/192 of it.
        EXPECT_EQ(c.raw, m.rails[c.rail].raw);
        EXPECT_EQ(float(c.expected), m.rails[c.rail].value);
        // Host +12V at raw 100 is the only case that logs a warning.
        EXPECT_EQ(c.warned ? 1u : 0u, log.with(Hal::LOG_LVL_WARNING).size());
        // No rail of these blades bears a statistics column's name.
        Hal::SensorSvc::MegaUdpValues v = {};
        m.getMegaUdpValues(&v);
        EXPECT_EQ(0u, v.host3_3vsb);
        EXPECT_EQ(0u, v.annun48v);
        EXPECT_EQ(0u, v.mezz5_0v);
    }
}

TEST_F(MibrelSens, TemperaturesByChassisSize) {
    struct Case {
        const char* what;
        unsigned slots;
        Bytes packet;
        std::size_t records;
        std::map<std::size_t, int> byKey;
        std::vector<std::string> alarms;
    } cases[] = {
        {"4 slots, host temp 1 at 90, annunciator at 66",
         4,
         packetWith(12, {{13, 90}, {46, 20}, {143, 0xF6}}),
         14,
         {{2, 90}, {5, 20}, {13, -10}},
         {"Temperature sensor Host temp 1 = 90 exceeding alarm trip temp of 87 degC"}},
        {"8 slots",
         8,
         packetWith(14, {{76, 70}, {138, 71}, {13, 40}, {143, 92}}),
         20,
         {{0, 70}, {4, 71}, {8, 40}, {19, 92}},
         {"Temperature sensor Mezz. Octeon = 92 exceeding alarm trip temp of 91 degC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mibrel& m = make(c.slots);
        // Entry 143 holds 0xF6, taken as a signed byte: 246 − 256 = −10 at key 13. On eight slots
        // the same entry at 92 lands on key 19 and passes the Octeon trip of 91.
        m.cacheMegaPacket(c.packet, 0);
        if (c.slots == 4) {
            // On four slots the annunciator comes from entry 10 of a version 3 packet.
            m.cacheMegaPacket(packetWith(3, {{10, 66}}), 0);
        }
        log.clear();
        // Three stale records at the start show the call replaces the vector's content rather than
        // appending to it.
        std::vector<Hal::SensorSvc::TempStatus> v(3);
        m.getChassisTemp(v);
        ASSERT_EQ(c.records, v.size());
        for (const auto& k : c.byKey) {
            EXPECT_EQ(k.second, v[k.first].temperature) << "key " << k.first;
        }
        EXPECT_EQ(c.slots == 4 ? "Annunciator" : "Annunciator inlet", v[0].location);
        EXPECT_EQ(1, v[0].chassis);
        // hi_limit is the row's trip value, 65 for the annunciator.
        EXPECT_EQ(65u, v[0].hi_limit);
        EXPECT_EQ(c.alarms, log.with(Hal::LOG_LVL_WARNING, "Temperature sensor"));
        // Each case ends with one emergency line naming blade 4, logged last and with an empty
        // source.
        EXPECT_EQ(std::vector<std::string>{"Blade 4 overheat trip temperature reached"},
                  log.with(Hal::LOG_LVL_EMERG));
        auto lines = log.all();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(Hal::LOG_LVL_EMERG, lines.back().level);
        EXPECT_EQ("", lines.back().source);
    }
}

TEST_F(MibrelSens, ChassisFans) {
    struct Case {
        const char* what;
        unsigned slots;
        std::vector<Bytes> packets;
        std::size_t records;
        std::vector<std::pair<uint32_t, uint32_t>> first;  // speed and status of the first fans
        uint32_t othersStatus;
    } cases[] = {
        {"4 slots, nothing yet", 4, {}, 8, {{0, 3}}, 3},
        {"4 slots, V3 only", 4, {packetWith(3, {{10, 30}})}, 8, {{0, 2}}, 2},
        {"4 slots, V12", 4, {packetWith(12, {{0, 0x50}, {1, 0xFF}})}, 8, {{2109, 1}, {0, 0}}, 0},
        {"4 slots, V14 only", 4, {packetWith(14, {{90, 0xB8}, {91, 0x0B}})}, 8, {{0, 2}}, 2},
        {"8 slots, V14",
         8,
         {packetWith(14, {{90, 0xB8}, {91, 0x0B}, {120, 0x10}})},
         16,
         {{3000, 1}, {0, 0}},
         0},
        {"8 slots, V12 only", 8, {packetWith(12, {{0, 0x50}})}, 16, {{0, 2}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mibrel& m = make(c.slots);
        // Status 3 when no packet has arrived; 2 when only a packet of the version this chassis
        // size does not use has arrived (V3 or V14 on four slots, V12 on eight).
        for (const Bytes& p : c.packets) {
            m.cacheMegaPacket(p, 0);
        }
        std::vector<Hal::SensorSvc::FanStatus> v;
        m.getChassisFan(v);
        ASSERT_EQ(c.records, v.size());
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(c.first[i].first, v[i].fan_speed) << "fan " << i;
            EXPECT_EQ(c.first[i].second, v[i].status) << "fan " << i;
        }
        // Stops one short of the last fan, which the eight-slot check below covers separately.
        for (std::size_t i = c.first.size(); i + 1 < v.size(); ++i) {
            EXPECT_EQ(c.othersStatus, v[i].status) << "fan " << i;
        }
    }
    // The last eight-slot fan from its V14 value.
    Mibrel& m = make(8);
    // Entries 120 and 121 hold 0x10 and 0x27, read low byte first as 0x2710 = 10000. Likewise 0xB8
    // and 0x0B at 90 and 91 give 0x0BB8 = 3000 for the first fan.
    m.cacheMegaPacket(packetWith(14, {{120, 0x10}, {121, 0x27}}), 0);
    std::vector<Hal::SensorSvc::FanStatus> v;
    m.getChassisFan(v);
    EXPECT_EQ(10000u, v[15].fan_speed);
    EXPECT_EQ(1u, v[15].status);
}

TEST_F(MibrelSens, ProcessorsFromTheirThermalRegisters) {
    struct Case {
        const char* what;
        bool secondFile;
        uint8_t procHot;
        std::vector<int> temps;
        bool error;
        bool hotWarning;
    } cases[] = {
        {"both processors", true, 0xFF, {55, -10}, false, false},
        {"processor hot", true, 0xEF, {55, -10}, false, true},
        {"second register file missing", false, 0xEF, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bits around the fields do not count.
        writeMsr("/dev/cpu/0/msr", 0xFFFFFFFFFF00FFFFull | (100ull << 16),
                 0xFFFFFFFFFF80FFFFull | (45ull << 16));
        if (c.secondFile) {
            writeMsr("/dev/cpu/12/msr", 100ull << 16, 110ull << 16);
        } else {
            // Without the second register file the whole read fails: the vector keeps its single
            // record at 99, one error line is logged, and no hot warning follows even with 0xEF.
            std::remove(root.file("/dev/cpu/12/msr").c_str());
        }
        Mibrel& m = make();
        admDev.set(0x38, 0xFF);
        admDev.set(0x39, 0);
        // 0xEF differs from 0xFF only in bit 4; with it the processor-hot warning appears.
        admDev.set(0x24, c.procHot);
        log.clear();
        std::vector<Hal::SensorSvc::CpuStatus> v(1);
        v[0].temperature = 99;
        m.getCpuInfo(v);
        if (c.error) {
            ASSERT_EQ(1u, v.size());
            EXPECT_EQ(99, v[0].temperature);
            EXPECT_EQ(1u, log.with(Hal::LOG_LVL_ERR, "CPU info get error:").size());
        } else {
            ASSERT_EQ(2u, v.size());
            EXPECT_EQ(c.temps[0], v[0].temperature);
            EXPECT_EQ(c.temps[1], v[1].temperature);
            // The first record's fan speed comes from the monitor registers set above; the second
            // record has none.
            EXPECT_EQ(2647u, v[0].fan_speed);
            EXPECT_EQ(0u, v[1].fan_speed);
        }
        std::vector<std::string> hot;
        if (c.hotWarning) {
            hot.push_back(
                "The host processor indicates that it is running at higher than normal temperature!");
        }
        EXPECT_EQ(hot, log.with(Hal::LOG_LVL_WARNING));
        // No processor alarm and no power-down on these blades.
        EXPECT_TRUE(log.with(Hal::LOG_LVL_EMERG).empty());
    }
}

TEST_F(MibrelSens, OverheatAndFanLoweringSwitchedOff) {
    Mibrel& m = make();
    // Readings of 100, above every blade trip, with monitor register 0x28 also at 100, still raise
    // no overheat.
    m.cacheMegaPacket(packetWith(12, {{13, 100}, {14, 100}, {15, 100}, {22, 100}}), 0);
    admDev.set(0x28, 100);
    EXPECT_FALSE(m.bladeOverheat());
    fanTray.clearCommands();
    // Neither call sends a command to the fan tray.
    m.lowerFanSpeed();
    m.setFanSpeedFull();
    EXPECT_TRUE(fanTray.commands().empty());
    m.setFanSpeed(2);
    // An explicit speed step is still sent.
    EXPECT_EQ(Bytes{2}, fanTray.steps());
}

TEST_F(MibrelSens, PowerSuppliesLogUnderTheBladeSource) {
    Mibrel& m = make();
    std::vector<Hal::SensorSvc::PwrStatus> v;
    log.clear();
    m.getChassisPwr(v);
    // Statuses match the logged masks bit by bit: 0xd and 0x5 make supplies 0 and 2 present and
    // good (1), supply 1 absent (2), and supply 3 present but not good (0).
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ(1u, v[0].status);
    EXPECT_EQ(2u, v[1].status);
    EXPECT_EQ(1u, v[2].status);
    EXPECT_EQ(0u, v[3].status);
    auto lines = log.all();
    std::vector<std::string> texts;
    for (const auto& l : lines) {
        if (l.text.compare(0, 13, "getChassisPwr") == 0) {
            texts.push_back(l.text);
            EXPECT_EQ("sensor/MibrelSensSvc", l.source);
        }
    }
    EXPECT_EQ(
        (std::vector<std::string>{"getChassisPwr: PowerPresent = 0xd\n", "getChassisPwr: PowerGood = 0x5\n"}),
        texts);
}

}  // namespace
