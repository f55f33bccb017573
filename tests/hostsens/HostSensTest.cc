// The server boards' sensor services on simulated SMBus monitors.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "I2cFixture.h"
#include "SimBankedMonitor.h"
#include "svc/sensor/host/HostBoardSensImpl.h"
#include "svc/sensor/host/S5112SensSvc.h"

namespace {

using Hal::SensorSvc;
using HalSim::SimBankedMonitor;

// A register value set on a monitor: its address, bank (where banked),
// register and value.
struct Poke {
    // addr selects the simulated monitor in mons, and set() stores value at (bank, reg) so the
    // service's next read of that register returns it; bank 0 is used for every monitor register
    // here except the S2707 and S2721 bank 1 and 2 registers.
    unsigned addr;
    uint8_t bank, reg, value;
};

// Each test gets a fresh fixture, but the table-driven tests also call fresh() for every case so
// one board's register values and access log never reach the next case.
class HostSensTest : public I2cTest::I2cFixture {
protected:
    // Monitors must be attached before any service is constructed, because construction itself
    // reads and writes monitor registers, as ConstructionProgramsEachMonitorInTheBoardsOrder
    // shows.
    HostSensTest() { fresh(); }

    // New monitors at every address the boards use.
    void fresh() {
        // Detaching before reset keeps bus0 from holding the monitor that reset destroys; the new
        // monitor is attached in its place, with all registers back to their defaults.
        for (unsigned a : {0x28u, 0x29u, 0x2Cu, 0x2Eu}) {
            bus0.attach(a, nullptr);
            mons[a].reset(new SimBankedMonitor);
            bus0.attach(a, mons[a].get());
        }
    }
    // Uses at(), so an address that is not one of the four attached ones throws std::out_of_range
    // instead of inserting a null entry.
    SimBankedMonitor& mon(unsigned addr) { return *mons.at(addr); }
    // Pokes apply in order, so a later poke of the same bank and register overwrites an earlier
    // one.
    void poke(std::vector<Poke> const& pokes) {
        for (Poke const& p : pokes) {
            mon(p.addr).set(p.bank, p.reg, p.value);
        }
    }
    // Clearing every log lets a test measure only the accesses of the call that follows, excluding
    // those made by construction.
    void clearLogs() {
        for (auto& m : mons) {
            m.second->clearLog();
        }
    }
    // Counts only the read entries across all monitors; NotReadyMonitorsReadNothingMore expects
    // exactly one, the read of the ready register.
    size_t reads() {
        size_t n = 0;
        for (auto& m : mons) {
            for (auto const& a : m.second->log()) {
                n += a.write ? 0 : 1;
            }
        }
        return n;
    }
    // The accesses of one monitor since `from`, up to now.
    std::string accesses(unsigned addr, Hal::Time::Duration from) {
        // As the expected strings show, writes appear as REG=VALUE, reads as rREG and a pause as
        // +1s, in the order they happened.
        return mon(addr).accesses(from, Hal::Time::now());
    }

    // Builds the service for a board name; an unknown name records a non-fatal test failure and
    // returns null.
    static std::unique_ptr<Hal::HostBoardSensImpl> make(std::string const& board) {
        if (board == "U1025")
            return std::unique_ptr<Hal::HostBoardSensImpl>(new Hal::U1025SensSvc);
        if (board == "S2707")
            return std::unique_ptr<Hal::HostBoardSensImpl>(new Hal::S2707SensSvc);
        if (board == "S2708")
            return std::unique_ptr<Hal::HostBoardSensImpl>(new Hal::S2708SensSvc);
        if (board == "S2721")
            return std::unique_ptr<Hal::HostBoardSensImpl>(new Hal::S2721SensSvc);
        if (board == "S2726")
            return std::unique_ptr<Hal::HostBoardSensImpl>(new Hal::S2726SensSvc);
        if (board == "S2882")
            return std::unique_ptr<Hal::HostBoardSensImpl>(new Hal::S2882SensSvc);
        if (board == "S5112")
            return std::unique_ptr<Hal::HostBoardSensImpl>(new Hal::S5112SensSvc);
        ADD_FAILURE() << "no board " << board;
        return nullptr;
    }

    // Owns the monitors keyed by address; bus0 holds only the plain pointers attached in fresh(),
    // so an entry must outlive its attachment.
    std::map<unsigned, std::unique_ptr<SimBankedMonitor>> mons;
};

// The ready bits of the boards that test them.
Poke const kS2882Ready = {0x2E, 0, 0x40, 0x05};
// Both boards check register 0x40 of the 0x2E monitor; the tests poke 0x01 there to make them
// throw SensorNotRdy.
Poke const kS5112Ready = {0x2E, 0, 0x40, 0x05};

// t0 is taken before make(), so each string covers everything the constructor did, including
// pauses. The S2707, S2726 and S2721 rows fit a rule of keeping the low four bits of register 0x47
// and setting the high four to A: 0x03 becomes 0xA3, 0xF5 becomes 0xA5 and 0x5C becomes 0xAC.
TEST_F(HostSensTest, ConstructionProgramsEachMonitorInTheBoardsOrder) {
    struct Case {
        char const* board;
        std::vector<Poke> before;
        unsigned addr;
        char const* expected;
        unsigned addrB;
        char const* expectedB;
    };
    Case const cases[] = {
        {"U1025", {}, 0x2C, "00=01 6E=17 6F=17", 0, ""},
        {"S2707",
         {{0x28, 0, 0x47, 0x03}},
         0x28,
         "4E=00 r47 47=A3 2F=D9 30=C4 31=C4 32=B1 33=CF 34=BB 59=40 5D=0F +1s 4E=05 56=E1 57=B2",
         0,
         ""},
        {"S2726",
         {{0x29, 0, 0x47, 0xF5}},
         0x29,
         "4E=00 r47 47=A5 2F=D9 30=C4 31=C4 32=B1 33=CF 34=BB 59=60 5D=0F +1s 4E=05 56=E1 57=B2",
         0,
         ""},
        {"S2721", {{0x29, 0, 0x47, 0x5C}}, 0x29, "4E=00 r47 47=AC 59=60 5D=0F +1s", 0, ""},
        {"S2708", {}, 0x2E, "", 0, ""},
        // Monitors not started and fan divisors wrong: both set, with a
        // pause after the divisors.
        {"S2882",
         {{0x28, 0, 0x47, 0x0A}, {0x2E, 0, 0x40, 0x04}},
         0x28,
         "r40 40=01 r47 47=5A +1s",
         0x2E,
         "+1s r40 40=05"},
        // Both already right: nothing written, no pause.
        {"S2882",
         {{0x28, 0, 0x40, 0x01}, {0x28, 0, 0x47, 0x5A}, {0x2E, 0, 0x40, 0x01}},
         0x28,
         "r40 r47",
         0x2E,
         "r40"},
        {"S5112", {{0x2E, 0, 0x40, 0x02}}, 0x2E, "r40 40=03", 0, ""},
        {"S5112", {{0x2E, 0, 0x40, 0x05}}, 0x2E, "r40", 0, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.board);
        fresh();
        poke(c.before);
        Hal::Time::Duration t0 = Hal::Time::now();
        auto svc = make(c.board);
        EXPECT_EQ(c.expected, accesses(c.addr, t0));
        // addrB is 0 for boards with a single monitor, and no monitor is attached at address 0.
        if (c.addrB != 0) {
            EXPECT_EQ(c.expectedB, accesses(c.addrB, t0));
        }
    }
}

// The service is built before the ready pokes and the logs are cleared before each call, so each
// string holds only that reading's accesses. An empty temp string means getChassisTemp touches no
// register on that monitor.
TEST_F(HostSensTest, EachReadingReadsItsBoardsRegisters) {
    struct Case {
        char const* board;
        std::vector<Poke> ready;
        unsigned addr;
        char const* cpu;
        char const* temp;
        unsigned addrB;
        char const* cpuB;
    };
    // The trailing space lets the S2708 register reads be appended; every S2708 reading starts
    // with this same sequence, which reset() also performs.
    std::string const reset = "74=FF 75=FF 49=CA 48=B6 4B=CA 4A=B6 4D=CA 4C=B6 r41 r42 ";
    std::string const s2708Cpu = reset + "r28 r29 r25";
    std::string const s2708Temp = reset + "r27";
    // The c_str() pointers stay valid because both strings outlive the array.
    Case const cases[] = {
        {"U1025", {}, 0x2C, "r00 r38 r39 r28 r29", "", 0, ""},
        {"S2707", {}, 0x28, "4E=00 r28 4E=02 r50", "4E=01 r50", 0, ""},
        {"S2708", {}, 0x2E, s2708Cpu.c_str(), s2708Temp.c_str(), 0, ""},
        {"S2721", {}, 0x29, "4E=00 r28 r29 4E=01 r50 4E=02 r50", "r27", 0, ""},
        {"S2726", {}, 0x29, "4E=00 r28 r29 4E=01 r50 4E=02 r50", "r27", 0, ""},
        {"S2882", {kS2882Ready}, 0x28, "r28 r29", "", 0x2E, "r40 r27 r25"},
        {"S5112", {kS5112Ready}, 0x2E, "r40 r7B r28 r29 r25", "r27", 0, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.board);
        fresh();
        auto svc = make(c.board);
        poke(c.ready);
        std::vector<SensorSvc::CpuStatus> cpus;
        std::vector<SensorSvc::TempStatus> temps;
        clearLogs();
        svc->getCpuInfo(cpus);
        EXPECT_EQ(c.cpu, accesses(c.addr, Hal::Time::now()));
        if (c.addrB != 0) {
            EXPECT_EQ(c.cpuB, accesses(c.addrB, Hal::Time::now()));
        }
        clearLogs();
        svc->getChassisTemp(temps);
        EXPECT_EQ(c.temp, accesses(c.addr, Hal::Time::now()));
    }
}

// The expected speeds fit a constant divided by the fan count. S2707 uses 337500, so 0x80 gives
// 337500/128 = 2636, and a count of 0 reads as if it were 1. U1025 uses 168750, so 0x10 gives
// 10546. S2882 uses 675000, so 0x80 gives 5273. S2708 joins register 0x29 as the high byte to 0x28
// as the low byte and divides 5400000 by the result: 0x0E10 = 3600 gives 1500, and 0xFFFF = 65535
// gives 82.
TEST_F(HostSensTest, FanFormulas) {
    struct Case {
        char const* board;
        std::vector<Poke> pokes;
        uint32_t speed;
    };
    Case const cases[] = {
        {"S2707", {{0x28, 0, 0x28, 0x80}}, 2636},
        {"S2707", {{0x28, 0, 0x28, 0xFF}}, 1323},
        {"S2707", {{0x28, 0, 0x28, 0x01}}, 337500},
        {"S2707", {{0x28, 0, 0x28, 0x00}}, 337500},  // as the board has always reported it
        {"S2721", {{0x29, 0, 0x28, 0xFF}}, 0},
        {"S2721", {{0x29, 0, 0x28, 0x80}}, 2636},
        {"S2721", {{0x29, 0, 0x28, 0x00}}, 0},
        {"S2726", {{0x29, 0, 0x28, 0xFF}}, 0},
        {"S2726", {{0x29, 0, 0x28, 0x80}}, 2636},
        {"S2708", {{0x2E, 0, 0x28, 0x10}, {0x2E, 0, 0x29, 0x0E}}, 1500},
        {"S2708",
         {{0x2E, 0, 0x28, 0x00}, {0x2E, 0, 0x29, 0x00}},
         5400000},  // as the board has always reported it
        {"S2708", {{0x2E, 0, 0x28, 0xFF}, {0x2E, 0, 0x29, 0xFF}}, 82},
        {"S5112", {kS5112Ready, {0x2E, 0, 0x7B, 0x01}, {0x2E, 0, 0x28, 0x84}, {0x2E, 0, 0x29, 0x03}}, 6000},
        {"S5112", {kS5112Ready, {0x2E, 0, 0x7B, 0x03}, {0x2E, 0, 0x28, 0xFF}, {0x2E, 0, 0x29, 0x00}}, 42300},
        {"S5112", {kS5112Ready, {0x2E, 0, 0x7B, 0x00}, {0x2E, 0, 0x28, 0xFF}, {0x2E, 0, 0x29, 0xFF}}, 0},
        {"S5112", {kS5112Ready, {0x2E, 0, 0x7B, 0x01}, {0x2E, 0, 0x28, 0x00}, {0x2E, 0, 0x29, 0x00}}, 0},
        {"U1025", {{0x2C, 0, 0x38, 0x10}}, 10546},
        {"U1025", {{0x2C, 0, 0x38, 0xFF}}, 661},
        {"U1025", {{0x2C, 0, 0x38, 0x00}}, 0},  // the formula would divide by 0
        {"S2882", {kS2882Ready, {0x28, 0, 0x28, 0x80}}, 5273},
        {"S2882", {kS2882Ready, {0x28, 0, 0x28, 0xFF}}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.board << " " << c.speed);
        fresh();
        auto svc = make(c.board);
        poke(c.pokes);
        std::vector<SensorSvc::CpuStatus> cpus;
        svc->getCpuInfo(cpus);
        ASSERT_FALSE(cpus.empty());
        EXPECT_EQ(c.speed, cpus[0].fan_speed);
    }
}

// Each register is read as a signed byte: 0xF6 is -10, 0x80 is -128 and 0x7F is 127. S2707 reads
// the CPU temperature from bank 2 and the board temperature from bank 1 of register 0x50.
TEST_F(HostSensTest, TemperaturesAreSignedBytesOfEachCpusRegister) {
    struct Case {
        char const* board;
        std::vector<Poke> pokes;
        std::vector<int> cpuTemps;
        int boardTemp;
    };
    Case const cases[] = {
        {"U1025", {{0x2C, 0, 0x28, 0xF6}, {0x2C, 0, 0x29, 0x2D}}, {-10, 45}, 0},
        {"S2707", {{0x28, 2, 0x50, 0xF6}, {0x28, 1, 0x50, 0x21}}, {-10}, 33},
        {"S2721", {{0x29, 1, 0x50, 0x80}, {0x29, 2, 0x50, 0x7F}, {0x29, 0, 0x27, 0x30}}, {-128, 127}, 48},
        {"S2882", {kS2882Ready, {0x2E, 0, 0x27, 0x2D}, {0x2E, 0, 0x25, 0xF6}}, {45, -10}, 0},
        {"S2708", {{0x2E, 0, 0x25, 0x40}, {0x2E, 0, 0x27, 0xFE}}, {64}, -2},
        {"S5112", {kS5112Ready, {0x2E, 0, 0x25, 0x3C}, {0x2E, 0, 0x27, 0x19}}, {60}, 25},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.board);
        fresh();
        auto svc = make(c.board);
        poke(c.pokes);
        std::vector<SensorSvc::CpuStatus> cpus;
        svc->getCpuInfo(cpus);
        ASSERT_EQ(c.cpuTemps.size(), cpus.size());
        for (size_t i = 0; i < cpus.size(); ++i) {
            EXPECT_EQ(c.cpuTemps[i], cpus[i].temperature) << i;
        }
        std::vector<SensorSvc::TempStatus> temps;
        svc->getChassisTemp(temps);
        // U1025 and S2882 leave the temperature vector empty, so their boardTemp of 0 is never
        // compared.
        if (!temps.empty()) {
            EXPECT_EQ(c.boardTemp, temps[0].temperature);
        }
    }
}

// Every board empties the fan and power vectors and sizes the CPU vector to its own CPU count,
// whatever it held. For temperatures, a resizing board keeps the first element's old limits (5 and
// 50) and replaces only location and chassis; the S5112 replaces the element. An empty vector ends
// up with limits 0 and 75 on every board that fills it.
TEST_F(HostSensTest, VectorRulesPerBoard) {
    enum TempRule { kEmptied, kResized, kReplaced };
    struct Case {
        char const* board;
        std::vector<Poke> ready;
        size_t cpus;
        TempRule temp;
    };
    Case const cases[] = {
        {"U1025", {}, 2, kEmptied},
        {"S2707", {}, 1, kResized},
        {"S2708", {}, 1, kResized},
        {"S2721", {}, 2, kResized},
        {"S2726", {}, 2, kResized},
        {"S2882", {kS2882Ready}, 2, kEmptied},
        {"S5112", {kS5112Ready}, 1, kReplaced},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.board);
        fresh();
        auto svc = make(c.board);
        poke(c.ready);
        // The index offset is 0 on all seven boards.
        EXPECT_EQ(0, svc->idxOffset());

        std::vector<SensorSvc::FanStatus> fans(3);
        std::vector<SensorSvc::PwrStatus> pwrs(2);
        svc->getChassisFan(fans);
        svc->getChassisPwr(pwrs);
        EXPECT_TRUE(fans.empty());
        EXPECT_TRUE(pwrs.empty());

        std::vector<SensorSvc::CpuStatus> cpus(3);
        svc->getCpuInfo(cpus);
        EXPECT_EQ(c.cpus, cpus.size());

        SensorSvc::TempStatus old;
        old.location = "old";
        old.lo_limit = 5;
        old.hi_limit = 50;
        std::vector<SensorSvc::TempStatus> temps(3, old);
        svc->getChassisTemp(temps);
        // This vector's name hides the member fresh() only until the end of the loop body, so the
        // fresh() call at the top of the next iteration still reaches the member.
        std::vector<SensorSvc::TempStatus> fresh;
        svc->getChassisTemp(fresh);
        if (c.temp == kEmptied) {
            EXPECT_TRUE(temps.empty());
            EXPECT_TRUE(fresh.empty());
            continue;
        }
        ASSERT_EQ(1u, temps.size());
        ASSERT_EQ(1u, fresh.size());
        EXPECT_EQ("Board", temps[0].location);
        EXPECT_EQ(1, temps[0].chassis);
        EXPECT_EQ(c.temp == kResized ? 5u : 0u, temps[0].lo_limit);
        EXPECT_EQ(c.temp == kResized ? 50u : 75u, temps[0].hi_limit);
        EXPECT_EQ(0u, fresh[0].lo_limit);
        EXPECT_EQ(75u, fresh[0].hi_limit);
    }
}

// A register that fails all five attempts: the boards that resize first
// leave the vector resized, the others leave it as it was.
TEST_F(HostSensTest, AFailedReadLeavesTheVectorAsTheBoardsRuleSays) {
    struct Case {
        char const* board;
        std::vector<Poke> ready;
        unsigned addr;
        uint8_t bank, reg;
        size_t left;
    };
    Case const cases[] = {
        {"S2721", {}, 0x29, 2, 0x50, 3},
        {"S2726", {}, 0x29, 2, 0x50, 3},
        {"S2882", {kS2882Ready}, 0x2E, 0, 0x25, 3},
        {"U1025", {}, 0x2C, 0, 0x29, 3},
        {"S5112", {kS5112Ready}, 0x2E, 0, 0x25, 3},
        {"S2707", {}, 0x28, 2, 0x50, 1},
        {"S2708", {}, 0x2E, 0, 0x25, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.board);
        fresh();
        auto svc = make(c.board);
        poke(c.ready);
        // The failing register is the second CPU's temperature on S2721, S2726, S2882 and U1025,
        // and the only CPU's on the rest.
        mon(c.addr).failReads(c.bank, c.reg);
        SensorSvc::CpuStatus old;
        old.temperature = 9;
        std::vector<SensorSvc::CpuStatus> cpus(3, old);
        auto before = slept();
        EXPECT_THROW(svc->getCpuInfo(cpus), Hal::I2cFileIoErr);
        // The retries of the one register sleep four seconds in total, measured on the fixture's
        // sleep clock rather than wall time.
        EXPECT_EQ(std::chrono::seconds(4), slept() - before);
        EXPECT_EQ(c.left, cpus.size());
        // Element 0 keeps 9 even on boards whose first CPU register was read successfully, so no
        // reading is stored before the failure.
        EXPECT_EQ(9, cpus[0].temperature);
    }
}

// Each case pokes a not-ready value after construction succeeds. The following getCpuInfo makes
// exactly one read, throws SensorNotRdy and leaves all three elements and their old values in
// place.
TEST_F(HostSensTest, NotReadyMonitorsReadNothingMore) {
    struct Case {
        char const* board;
        std::vector<Poke> after;
    };
    Case const cases[] = {
        {"U1025", {{0x2C, 0, 0x00, 0x03}}},
        {"S2882", {{0x2E, 0, 0x40, 0x01}}},
        {"S5112", {{0x2E, 0, 0x40, 0x01}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.board);
        fresh();
        auto svc = make(c.board);
        poke(c.after);
        clearLogs();
        SensorSvc::CpuStatus old;
        old.temperature = 9;
        old.fan_speed = 99;
        std::vector<SensorSvc::CpuStatus> cpus(3, old);
        try {
            svc->getCpuInfo(cpus);
            ADD_FAILURE() << "read a monitor that is not ready";
        } catch (Hal::SensorNotRdy const& e) {
            EXPECT_STREQ("Sensor device is not ready to begin monitoring", e.what());
        }
        EXPECT_EQ(1u, reads());
        ASSERT_EQ(3u, cpus.size());
        EXPECT_EQ(9, cpus[2].temperature);
        EXPECT_EQ(99u, cpus[2].fan_speed);
    }
}

// With every fan register and the chassis register at 0xFF, each reading is tried three times. The
// two retries sleep 100 ms each, giving 200 ms, and are logged at debug level; a single info line
// then reports the suspect values.
TEST_F(HostSensTest, S5112TriesSuspectReadingsThreeTimes) {
    Hal::S5112SensSvc svc;
    poke({kS5112Ready,
          {0x2E, 0, 0x7B, 0xFF},
          {0x2E, 0, 0x28, 0xFF},
          {0x2E, 0, 0x29, 0xFF},
          {0x2E, 0, 0x25, 0x30},
          {0x2E, 0, 0x27, 0xFF}});
    auto before = slept();
    std::vector<SensorSvc::CpuStatus> cpus;
    svc.getCpuInfo(cpus);
    ASSERT_EQ(1u, cpus.size());
    // The reading is still stored after the last try: the fan speed is 0, and the chassis byte
    // 0xFF becomes the signed value -1, while the CPU temperature 0x30 gives 48.
    EXPECT_EQ(0u, cpus[0].fan_speed);
    EXPECT_EQ(48, cpus[0].temperature);
    EXPECT_EQ(std::chrono::milliseconds(200), slept() - before);
    EXPECT_EQ(
        (std::vector<std::string>{"retrying S5112 cpu fan readings", "retrying S5112 cpu fan readings"}),
        log.with(Hal::LOG_LVL_DEBUG, "retrying"));
    EXPECT_EQ(
        (std::vector<std::string>{"suspect S5112 cpu fan readings (fanLo=0xff, fanHi=0xff, pulseRevs=0xff)"}),
        log.with(Hal::LOG_LVL_INFO, "suspect"));

    log.clear();
    before = slept();
    std::vector<SensorSvc::TempStatus> temps(3);
    svc.getChassisTemp(temps);
    ASSERT_EQ(1u, temps.size());
    EXPECT_EQ(-1, temps[0].temperature);
    EXPECT_EQ(std::chrono::milliseconds(200), slept() - before);
    EXPECT_EQ(2u, log.with(Hal::LOG_LVL_DEBUG, "retrying S5112 chassis temp reading").size());
    EXPECT_EQ((std::vector<std::string>{"suspect S5112 chassis temp reading (temp=0xff)"}),
              log.with(Hal::LOG_LVL_INFO, "suspect"));
    // Every log line that names the S5112 must carry the S5112 service's source, not the shared
    // host code's.
    for (auto const& l : log.all()) {
        if (l.text.find("S5112") != std::string::npos) {
            EXPECT_NE(std::string::npos, l.source.find("sensor/S5112SensSvc")) << l.source;
        }
    }
}

// Each queued 0xFF is returned once before the poked value. The fan reading therefore retries once
// and the chassis reading twice, giving three 100 ms sleeps. Both then use the second or third
// attempt without logging it as suspect: 0x0384 = 900 counts gives 6000, and 0x20 gives 32.
TEST_F(HostSensTest, S5112UsesTheFirstSoundReading) {
    Hal::S5112SensSvc svc;
    poke({kS5112Ready,
          {0x2E, 0, 0x7B, 0x01},
          {0x2E, 0, 0x28, 0x84},
          {0x2E, 0, 0x29, 0x03},
          {0x2E, 0, 0x27, 0x20}});
    mon(0x2E).queueReads(0, 0x7B, {0xFF});
    mon(0x2E).queueReads(0, 0x28, {0xFF});
    mon(0x2E).queueReads(0, 0x29, {0xFF});
    mon(0x2E).queueReads(0, 0x27, {0xFF, 0xFF});
    auto before = slept();
    std::vector<SensorSvc::CpuStatus> cpus;
    svc.getCpuInfo(cpus);
    EXPECT_EQ(6000u, cpus.at(0).fan_speed);
    std::vector<SensorSvc::TempStatus> temps;
    svc.getChassisTemp(temps);
    EXPECT_EQ(32, temps.at(0).temperature);
    EXPECT_EQ(std::chrono::milliseconds(300), slept() - before);
    EXPECT_EQ(3u, log.with(Hal::LOG_LVL_DEBUG, "retrying S5112").size());
    EXPECT_TRUE(log.with(Hal::LOG_LVL_INFO, "suspect").empty());
}

// The service is constructed outside any case loop, so its construction accesses are cleared
// before reset() is recorded.
TEST_F(HostSensTest, S2708ResetIsItsReadingsPreamble) {
    Hal::S2708SensSvc svc;
    clearLogs();
    svc.reset();
    EXPECT_EQ("74=FF 75=FF 49=CA 48=B6 4B=CA 4A=B6 4D=CA 4C=B6 r41 r42", accesses(0x2E, Hal::Time::now()));
}

// Detaching 0x2E makes the second monitor's setup fail. The descriptor count must return to its
// earlier value, showing the first monitor's open is released when the constructor throws.
// Presetting 0x47 to 0x5A leaves 0x40 as the first monitor's only register to program.
TEST_F(HostSensTest, AFailedSetUpReleasesWhatWasOpened) {
    int open = I2cTest::openDescriptors();
    bus0.attach(0x2E, nullptr);
    mon(0x28).set(0, 0x47, 0x5A);
    EXPECT_THROW(Hal::S2882SensSvc(), Hal::I2cFileIoErr);
    EXPECT_EQ(open, I2cTest::openDescriptors());
    // The first monitor was set up before the second failed.
    EXPECT_EQ(0x01, mon(0x28).get(0, 0x40));
}

}  // namespace
