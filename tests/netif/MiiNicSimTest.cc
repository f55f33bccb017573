// The NIC device against simulated NICs, PHYs and the backplane switch.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "OpenFds.h"
#include "base/HwBackend.h"
#include "base/SimNetIf.h"
#include "base/TimeSource.h"
#include "dev/net/MiiNicDev.h"

namespace {

using Hal::MiiNicDev;
using Hal::Hw::SimNetIf;

// Turns an exception into its message and success into "no error", so cases can compare outcomes
// as plain strings.
std::string errorOf(std::function<void()> const& f) {
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no error";
}

// A board with eth0 (PHY at 1) and the clock stopped.
class MiiNicSim : public ::testing::Test {
protected:
    // nic refers into sim, which works because members are initialized in declaration order and
    // sim is declared before nic.
    MiiNicSim() : nic(sim.sim().netIfs().addNic("eth0")) {}
    SimNetIf& netIfs() { return sim.sim().netIfs(); }
    // Writable access to one register of eth0's simulated PHY.
    uint16_t& reg(uint16_t r) { return nic.phy[r]; }

    Hal::Hw::ScopedSimBackend sim;
    // A fake clock, so resets and busy waits record their sleeps in slept() instead of taking
    // time.
    Hal::Time::ScopedFakeSource clock;
    SimNetIf::Nic& nic;
};

TEST_F(MiiNicSim, constructionNeedsAPhyExceptOnTheBackplaneNic) {
    // Neither added NIC has a PHY; mgmt_bp is still accepted, but eth1 is refused.
    netIfs().addNic("mgmt_bp").mii = false;
    netIfs().addNic("eth1").mii = false;
    struct Case {
        char const* name;
        char const* error;
    };
    Case const cases[] = {
        {"eth0", "no error"},
        {"mgmt_bp", "no error"},
        {"eth1", "MiiNic: failed to get intfc address "},
        {"eth9", "MiiNic: failed to get intfc address "},
        {"abcdefghijklmnop", "MiiNic: infc name too long "},
    };
    // The descriptor count is checked after each case, so both success and failure must close what
    // the device opened.
    int before = openFds();
    for (Case const& c : cases) {
        EXPECT_EQ(errorOf([&] { MiiNicDev dev(c.name); }), c.error) << c.name;
        EXPECT_EQ(openFds(), before) << c.name;
    }
}

TEST_F(MiiNicSim, mediaFromThePhyRegisters) {
    struct Case {
        uint16_t control, status, advertise, partner;
        bool autoneg;
        unsigned speed, duplex;
        bool link;
    };
    // Speed codes are 1 for 10, 2 for 100, 3 for 1000 and 0 for unknown; duplex is 1 half, 2 full
    // and 0 unknown. The registers follow the MII layout: 0 control, 1 status, 4 advertisement, 5
    // partner ability. In forced mode only the 100 bit counts. Without the negotiation-complete
    // bit in the status register, every output is 0.
    Case const cases[] = {
        {0x2100, 0x0004, 0, 0, false, 2, 2, true},             // forced 100 full
        {0x0000, 0x0000, 0, 0, false, 1, 1, false},            // forced 10 half, no link
        {0x0140, 0x0004, 0, 0, false, 1, 2, true},             // forced gigabit reads as 10
        {0x1000, 0x0004, 0x01E1, 0x01E1, false, 0, 0, false},  // negotiation unfinished
        {0x1000, 0x0024, 0x01E1, 0x0081, true, 2, 1, true},    // 100 half in common
        {0x1000, 0x0024, 0x01E1, 0x05E1, true, 2, 2, true},    // best of all
        {0x1000, 0x0020, 0x0061, 0x0041, true, 1, 2, false},   // 10 full, link down
        {0x1000, 0x0024, 0x0041, 0x0021, false, 0, 0, false},  // nothing in common
    };
    MiiNicDev dev("eth0");
    for (Case const& c : cases) {
        reg(0) = c.control;
        reg(1) = c.status;
        reg(4) = c.advertise;
        reg(5) = c.partner;
        // Every output is preset to a wrong value so the test sees each one written.
        bool autoneg = true, link = true;
        unsigned speed = 9, duplex = 9;
        dev.getmedia(autoneg, speed, duplex, link);
        EXPECT_EQ(std::make_tuple(autoneg, speed, duplex, link),
                  std::make_tuple(c.autoneg, c.speed, c.duplex, c.link))
            << std::hex << c.control << " " << c.status;
    }
}

TEST_F(MiiNicSim, forcedMediaNegotiationResetAndPause) {
    MiiNicDev dev("eth0");
    // Forcing writes the control register directly: 100 full gives 0x2100 and 10 half gives
    // 0x0000.
    dev.forceSpeed(2, 2);
    EXPECT_EQ(reg(0), 0x2100);
    dev.forceSpeed(1, 1);
    EXPECT_EQ(reg(0), 0x0000);
    // Code 3 (gigabit) cannot be forced through the PHY.
    EXPECT_EQ(errorOf([&] { dev.forceSpeed(3, 2); }), "MiiNic: invalid speed ");
    EXPECT_EQ(errorOf([&] { dev.forceSpeed(2, 0); }), "MiiNic: invalid duplex ");
    EXPECT_EQ(reg(0), 0x0000) << "a refused change writes nothing";

    dev.autoneg();
    // Negotiation writes the advertisement register, then the control register.
    EXPECT_EQ(reg(4), 0x01E1);
    EXPECT_EQ(reg(0), 0x1000);
    // getPause reads the advertisement register on every call, so changing it changes the answer
    // from 3 to 1.
    EXPECT_EQ(dev.getPause(), 3);
    reg(4) = 0x05E1;
    EXPECT_EQ(dev.getPause(), 1);

    dev.reset();
    // reset waits one second on the fake clock.
    EXPECT_EQ(clock.fake().slept(), std::chrono::seconds(1));

    // The next driver call fails with EIO, and the message names the register read that failed.
    netIfs().failNext(1, EIO);
    EXPECT_EQ(errorOf([&] { dev.getPause(); }), "MiiNic: failed to send cmd to driver:  mii advertise read");
}

TEST_F(MiiNicSim, ethtoolMediaAndEeprom) {
    MiiNicDev dev("eth0");
    struct Query {
        uint32_t speed;
        uint8_t duplex, autoneg;
        bool link;
        bool wantAutoneg;
        unsigned wantSpeed, wantDuplex;
    };
    // Ethtool speeds of 10, 100 and 1000 map to codes 1, 2 and 3, and any other speed maps to 0.
    // Ethtool duplex 0 maps to 1, duplex 1 maps to 2, and any other value maps to 0. A link that
    // is down gives all zeros.
    Query const queries[] = {
        {1000, 1, 1, true, true, 3, 2}, {10, 0, 0, true, false, 1, 1},    {2500, 1, 1, true, true, 0, 2},
        {100, 7, 0, true, false, 2, 0}, {1000, 1, 1, false, false, 0, 0},
    };
    for (Query const& q : queries) {
        nic.eth = SimNetIf::Ethtool{q.speed, q.duplex, q.autoneg, 0x3F, q.link};
        // link starts opposite to the expected value so the test sees it written.
        bool autoneg = true, link = !q.link;
        unsigned speed = 9, duplex = 9;
        dev.getmedia_ethtool(autoneg, speed, duplex, link);
        EXPECT_EQ(std::make_tuple(autoneg, speed, duplex, link),
                  std::make_tuple(q.wantAutoneg, q.wantSpeed, q.wantDuplex, q.link))
            << q.speed;
    }

    struct Force {
        unsigned speed, duplex;
        uint32_t mbps;
        uint8_t ethDuplex;
    };
    // Codes 4 and 0 are not rejected here; they fall back to 100 full. Each force clears autoneg.
    Force const forces[] = {{1, 1, 10, 0}, {3, 2, 1000, 1}, {4, 2, 100, 1}, {0, 0, 100, 1}};
    for (Force const& f : forces) {
        nic.eth = SimNetIf::Ethtool{};
        dev.forceSpeed_ethtool(f.speed, f.duplex);
        EXPECT_EQ(std::make_tuple(nic.eth.speed, nic.eth.duplex, nic.eth.autoneg),
                  std::make_tuple(f.mbps, f.ethDuplex, uint8_t(0)))
            << f.speed << "/" << f.duplex;
    }
    nic.eth.advertising = 0x01;
    // Negotiation sets the advertised modes to 0x3F and keeps the 100 left by the last force.
    dev.autoneg_ethtool();
    EXPECT_EQ(nic.eth.autoneg, 1);
    EXPECT_EQ(nic.eth.advertising, 0x3Fu);
    EXPECT_EQ(nic.eth.speed, 100u) << "negotiation keeps the speed the NIC had";

    nic.eeprom = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    unsigned word = 0;
    // Reads 4 bytes from offset 4, little-endian: 0x44 0x55 0x66 0x77 becomes 0x77665544.
    dev.getEepromData(4, word);
    EXPECT_EQ(word, 0x77665544u);
    // Offset 6 would read past the 8 EEPROM bytes, so the driver refuses it.
    EXPECT_EQ(errorOf([&] { dev.getEepromData(6, word); }), "MiiNic: Ethtool cmd failure: Invalid argument");

    // A busy driver is an error for ethtool queries.
    netIfs().failNext(1, EBUSY);
    bool a, l;
    unsigned sp, du;
    EXPECT_EQ(errorOf([&] { dev.getmedia_ethtool(a, sp, du, l); }),
              "MiiNic: Ethtool cmd failure: Device or resource busy");
}

// Port 3's counter registers, each with a value of its own; the received
// bytes need all four data words.
class BackplaneSwitch : public MiiNicSim {
protected:
    // Each counter register holds its register number plus one, so the sums below show which
    // registers feed which field.
    BackplaneSwitch() : sw(netIfs().addSwitch("eth2")) {
        for (unsigned r : kOrder) {
            sw.regs[{0x23, r}] = r + 1;
        }
        sw.regs[{0x23, 0x44}] = 0x0123456789ABCDEFull;
        // Page 0x01 holds the link, speed and duplex words the other queries read.
        sw.regs[{0x01, 0x00}] = 0x1F;
        sw.regs[{0x01, 0x04}] = 0x15;
        sw.regs[{0x01, 0x08}] = 0x0A;
    }
    // The order in which the device must start counter reads, compared with sw.started.
    static constexpr unsigned kOrder[] = {0x44, 0x00, 0x74, 0x78, 0x98, 0x9C, 0x70, 0x30, 0x2C,
                                          0x8C, 0x14, 0x88, 0x90, 0x18, 0x10, 0x84, 0x08, 0x1C};
    SimNetIf::Switch& sw;
};
// Needed before C++17 because the range-for loops bind a reference to the array.
constexpr unsigned BackplaneSwitch::kOrder[];

TEST_F(BackplaneSwitch, portCountersComeFromThePortsPageInOrder) {
    MiiNicDev dev("eth0");
    // Each access reads busy twice before it completes, so every counter costs 3 reads.
    sw.busyReads = 2;
    Hal::_mgmt_if_counter_stat s;
    s.spare = 0xBEEF;
    std::string name = "eth2";
    dev.getBpIfStats(name, 3, s);

    std::vector<std::pair<unsigned, unsigned>> want;
    for (unsigned r : kOrder) {
        want.emplace_back(0x23, r);
    }
    EXPECT_EQ(sw.started, want);
    EXPECT_EQ(sw.accessReads, 3 * want.size()) << "two busy reads, then done";
    auto R = [](unsigned r) { return uint64_t(r + 1); };
    // Received packets are the sum of three counters.
    EXPECT_EQ(s.pkts_in, R(0x88) + R(0x90) + R(0x8C));
    EXPECT_EQ(s.bytes_in, 0x0123456789ABCDEFull);
    EXPECT_EQ(s.pkts_out, R(0x18) + R(0x10) + R(0x14));
    EXPECT_EQ(s.bytes_out, R(0x00));
    EXPECT_EQ(s.mcast_in, R(0x8C));
    EXPECT_EQ(s.mcast_out, R(0x14));
    EXPECT_EQ(s.errors_in, R(0x74) + R(0x78) + R(0x98) + R(0x9C) + R(0x70));
    EXPECT_EQ(s.errors_out, R(0x30) + R(0x2C));
    EXPECT_EQ(s.drops_in, R(0x84));
    EXPECT_EQ(s.drops_out, R(0x08));
    EXPECT_EQ(s.collisions, R(0x1C));
    // spare is not written by the query.
    EXPECT_EQ(s.spare, 0xBEEF);

    // A negative port is refused.
    EXPECT_EQ(errorOf([&] { dev.getBpIfStats(name, -1, s); }),
              "MiiNic: failed to send cmd to driver:  getBpIfStats port: -1");
    // A refused query still clears the stats.
    EXPECT_EQ(s.pkts_in, 0u);
}

TEST_F(BackplaneSwitch, aSwitchThatStaysBusyTimesOutAfterElevenReads) {
    MiiNicDev dev("eth0");
    // The switch never finishes an access.
    sw.stuck = true;
    std::string name = "eth2";
    uint64_t links = 7;
    EXPECT_EQ(errorOf([&] { dev.getbplnks(name, links); }),
              "MiiNic: failed to send cmd to driver:  getStatusReg: timeout wait for result ");
    // The device gives up after 11 status reads.
    EXPECT_EQ(sw.accessReads, 11u);
    // Those reads were spaced over 10 ms of fake time.
    EXPECT_EQ(clock.fake().slept(), std::chrono::milliseconds(10));
    // Links are cleared on timeout.
    EXPECT_EQ(links, 0u);
}

TEST_F(MiiNicSim, withoutEth2TheSwitchIsReachedThroughEth3) {
    // Only eth3 carries the switch here.
    SimNetIf::Switch& sw = netIfs().addSwitch("eth3");
    sw.regs[{0x01, 0x00}] = 0x1F;
    sw.regs[{0x01, 0x04}] = 0x15;
    sw.regs[{0x01, 0x08}] = 0x0A000000000Bull;
    sw.regs[{0x25, 0x1C}] = 9;
    MiiNicDev dev("eth0");

    std::string name = "eth2";
    uint64_t links = 0;
    dev.getbplnks(name, links);
    EXPECT_EQ(links, 0x1Fu);
    // The name is updated to the interface that answered.
    EXPECT_EQ(name, "eth3");

    name = "eth2";
    uint64_t speeds = 0, duplexes = 0;
    dev.getbpmedia(name, speeds, duplexes);
    // The duplex word passes through whole, including its high bits.
    EXPECT_EQ(std::make_pair(speeds, duplexes), std::make_pair(uint64_t(0x15), uint64_t(0x0A000000000Bull)));
    EXPECT_EQ(name, "eth3");

    int port = 5;
    Hal::_mgmt_if_counter_stat s;
    // Port 5's counters are read from page 0x25, where the collisions count sits at 0x1C.
    dev.getbpstats(port, s);
    EXPECT_EQ(s.collisions, 9u);

    // Any other name is tried twice, then the failure is the caller's.
    name = "eth7";
    // Failure when writing pseudo-PHY 0x1e register 0x10; the name stays as given.
    EXPECT_EQ(
        errorOf([&] { dev.getbplnks(name, links); }),
        "MiiNic: Device not existed:  writePseMii ioctl on: eth7 Phy & Reg:1e:10 returns:No such device");
    EXPECT_EQ(name, "eth7");
}

TEST_F(MiiNicSim, pseudoPhyFailures) {
    netIfs().addSwitch("eth2").regs[{0x01, 0x00}] = 0x1F;
    MiiNicDev dev("eth0");
    std::string name = "eth2";
    int sock = 3;  // the simulated NICs only look for a valid number

    netIfs().failNext(1, EAGAIN);
    // A read that fails with EAGAIN gives 0 rather than an error.
    EXPECT_EQ(dev.readPseMii(name, sock, 30, 17), 0) << "a busy driver reads as 0";
    netIfs().failNext(1, EAGAIN);
    // A write that fails with EAGAIN is ignored.
    EXPECT_EQ(errorOf([&] { dev.writePseMii(name, sock, 30, 16, 0x0101); }), "no error");

    netIfs().failNext(1, EIO);
    // Register 25 appears in hex as 19 in the message.
    EXPECT_EQ(errorOf([&] { dev.readPseMii(name, sock, 30, 25); }),
              "MiiNic: failed to send cmd to driver:  readPseMii ioctl on: eth2 Phy & Reg:1e:19 "
              "returns:Input/output "
              "error");
    std::string longName = "abcdefghijklmnop";
    // Names longer than the device accepts are refused before any driver call.
    EXPECT_EQ(errorOf([&] { dev.readPseMii(longName, sock, 30, 17); }), "MiiNic: infc name too long ");

    // Both eth2 and eth3 absent: the second try's failure reaches the caller.
    netIfs().failNext(2, ENODEV);
    uint64_t links = 0;
    EXPECT_EQ(
        errorOf([&] { dev.getbplnks(name, links); }),
        "MiiNic: Device not existed:  writePseMii ioctl on: eth3 Phy & Reg:1e:10 returns:No such device");
}

}  // namespace
