// The services on the LOP's management switch: register access, media of
// the switch ports, counters, the media poll and the platform tables,
// against the simulated LOP daemon with a switch register file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LogLines.h"
#include "LopFixture.h"
#include "NetNs.h"
#include "SimBcm53115.h"
#include "base/CommandRunner.h"
#include "base/HwBackend.h"
#include "base/SimNetIf.h"
#include "core/SvcErr.h"
#include "dev/lop/MkLopCmdDev.h"
#include "svc/mgmtif/SaskelMgmtIfSvc.h"

namespace {

using HalSim::SimBcm53115;
using LopTest::Bytes;
typedef Hal::MgmtIfSvc::MediaStatus Status;
// Register offsets and values of the switch writes, in the order they were made.
typedef std::vector<std::pair<uint8_t, uint16_t>> Writes;  // offset, value

// The page of the link, speed and duplex summaries, at offsets 0x00, 0x04 and 0x08.
const uint8_t kStatus = 0x01;

// A kernel interface listing with eth0 only. Its receive bytes, 1000, are what getstats reports
// for the host NIC "1/7.0".
char const kListing[] =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
    "carrier compressed\n"
    "  eth0:    1000      10    1    2    0     0          0         3     2000      20    4    5    0     6 "
    "      0          0\n";

// The four outputs of getmedia. Each starts at its unknown or false default, so a field the
// service leaves alone shows as such.
struct Media {
    bool autoneg = false;
    Hal::SPEED speed = Hal::SPEED_UNKNOWN;
    Hal::DUPLEX duplex = Hal::DUPLEX_UNKNOWN;
    bool link = false;
    bool operator==(const Media& o) const {
        return autoneg == o.autoneg && speed == o.speed && duplex == o.duplex && link == o.link;
    }
};

// One "ifname:changed " entry per status, in order and with a trailing space, so a whole getall
// report can be compared as one string.
std::string names(const std::vector<Status>& out) {
    std::string s;
    for (const Status& st : out) {
        s += st.ifname + ":" + std::to_string(st.changed) + " ";
    }
    return s;
}

// Adds four simulated NICs and the kernel listing, then builds the switch simulator on the daemon
// before the LOP device. TearDown drops them in the reverse order.
class SaskelMgmt : public LopTest::Fixture {
protected:
    void SetUp() override {
        LopTest::Fixture::SetUp();
        for (const char* nic : {"eth0", "mgmt_bp_a", "mgmt_bp_b", "mgmt_bp_c"}) {
            hw.sim().netIfs().addNic(nic);
        }
        root.write("/proc/net/dev", kListing);
        sw.reset(new SimBcm53115(daemon));
        lop.reset(new Hal::MkLopCmdDev<1040>());
    }
    void TearDown() override {
        lop.reset();
        sw.reset();
    }

    Media media(Hal::MgmtIfSvc& svc, const std::string& name) {
        Media m;
        svc.getmedia(name, m.autoneg, m.speed, m.duplex, m.link);
        return m;
    }
    // Keeps only the writes, with each value cut to 16 bits.
    Writes writes() {
        Writes w;
        for (const SimBcm53115::Access& a : sw->accesses()) {
            if (a.write) {
                w.emplace_back(a.reg, static_cast<uint16_t>(a.value));
            }
        }
        return w;
    }

    Hal::Hw::ScopedSimBackend hw;
    HalTest::LogLines log;
    std::unique_ptr<SimBcm53115> sw;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
};

TEST_F(SaskelMgmt, RegisterAccessesOnTheWireAndTheirFailures) {
    Hal::OstravinMgmtIfSvc svc(*lop);
    Hal::xBCM53115_PARAM_OBJ* none = nullptr;
    sw->set(0x20, 0x50, 0x1122334455667788ULL);
    sw->set(0x01, 0x04, 0xA5A5C3C3);
    daemon.clearReceived();

    uint32_t v32 = 0;
    uint64_t v64 = 0;
    // A 32-bit target reads 4 bytes and a 64-bit target reads 8; the width is the last byte of
    // each read request.
    EXPECT_EQ(0, svc.getLopReg(0x01, 0x04, 103, none, &v32));
    EXPECT_EQ(0xA5A5C3C3u, v32);
    EXPECT_EQ(0, svc.getLopReg(0x20, 0x50, 103, none, &v64));
    EXPECT_EQ(0x1122334455667788ULL, v64);
    EXPECT_EQ(0, svc.setLopReg(0x10, 0x12, 131, none, 0xBEEF));
    ASSERT_TRUE(daemonGot(3));
    std::vector<HalSim::SimLopDatagram> got = daemon.received();
    // The 8-byte Trelld header is skipped, so only the LOP part of each datagram is compared.
    const std::size_t hdr = 8;
    EXPECT_EQ((Bytes{1, 103, 0, 0, 0xFF, 0, 3, 0, 0, 0, 0x01, 0x04, 4}),
              Bytes(got.at(0).bytes.begin() + hdr, got.at(0).bytes.end()));
    EXPECT_EQ(8, got.at(1).bytes.back());
    EXPECT_EQ((Bytes{2, 131, 0, 0, 0xFF, 0, 5, 0, 0, 0, 0x10, 0x12, 2, 0xEF, 0xBE}),
              Bytes(got.at(2).bytes.begin() + hdr, got.at(2).bytes.end()));
    EXPECT_TRUE(log.with(Hal::LOG_LVL_WARNING).empty());

    // A reply short of the value: the size warning, and no value.
    sw->cutRead(0x01, 0x04, 2);
    v32 = 7;
    EXPECT_EQ(-1, svc.getLopReg(0x01, 0x04, 103, none, &v32));
    EXPECT_EQ(7u, v32);
    EXPECT_EQ(
        std::vector<std::string>{"getLopReg: lop data size does not match, u16DataLen=0x5 expected=0x7"},
        log.with(Hal::LOG_LVL_WARNING));

    // A LOP error: one warning and no value; a failed write likewise.
    log.clear();
    // A failed read or write returns -1, leaves the target as it was and logs one warning for each
    // call.
    sw->failRead(0x20, 0x50);
    sw->failWrite(0x10, 0x12);
    EXPECT_EQ(-1, svc.getLopReg(0x20, 0x50, 103, none, &v64));
    EXPECT_EQ(0x1122334455667788ULL, v64);
    EXPECT_EQ(-1, svc.setLopReg(0x10, 0x12, 131, none, 1));
    EXPECT_EQ(1u, log.with(Hal::LOG_LVL_WARNING, "getLopReg Dev error: ").size());
    EXPECT_EQ(1u, log.with(Hal::LOG_LVL_WARNING, "setLopReg Dev error: ").size());
}

TEST_F(SaskelMgmt, MediaSetsWriteThePhyRegistersOfTheirPage) {
    struct Case {
        const char* what;
        std::string name;
        bool autoneg;
        Hal::SPEED speed;
        Hal::DUPLEX duplex;
        uint16_t ctrl;
        Writes writes;  // on page 0x10
    };
    // Two writes to register 0x30. They come first for every forced speed except 1000, and never
    // with autoneg.
    const Writes aux = {{0x30, 0x7007}, {0x30, 0xF207}};
    auto withAux = [&](Writes w) {
        w.insert(w.begin(), aux.begin(), aux.end());
        return w;
    };
    const Case cases[] = {
        {"100 full", "mgmt", false, Hal::SPEED_100, Hal::DUPLEX_FULL, 0x1140,
         withAux({{0x00, 0x2300}, {0x08, 0x01A1}, {0x12, 0x0C00}})},
        {"1000 half",
         "mgmt",
         false,
         Hal::SPEED_1000,
         Hal::DUPLEX_HALF,
         0x1140,
         {{0x00, 0x1240}, {0x08, 0x01A1}, {0x12, 0x0D00}}},
        {"10 half", "1/mgmt", false, Hal::SPEED_10, Hal::DUPLEX_HALF, 0x1140,
         withAux({{0x00, 0x0200}, {0x08, 0x01A1}, {0x12, 0x0C00}})},
        {"autoneg",
         "mgmt",
         true,
         Hal::SPEED_UNKNOWN,
         Hal::DUPLEX_UNKNOWN,
         0x1140,
         {{0x00, 0x1340}, {0x08, 0x01E1}, {0x12, 0x0F00}}},
        {"powered down", "mgmt", false, Hal::SPEED_100, Hal::DUPLEX_FULL, 0x1940,
         withAux({{0x00, 0xA300}, {0x08, 0x01A1}, {0x12, 0x0C00}})},
        {"page 0x15", "8.1", false, Hal::SPEED_100, Hal::DUPLEX_FULL, 0x1140, {}},
        {"no PHY", "8.2", true, Hal::SPEED_UNKNOWN, Hal::DUPLEX_UNKNOWN, 0x1140, {}},
    };
    Hal::OstravinMgmtIfSvc svc(*lop);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Known starting values, and accesses cleared, so writes() sees only this case. The "1/"
        // prefix is dropped, so "1/mgmt" writes the same page as "mgmt".
        sw->set(0x10, 0x00, c.ctrl);
        sw->set(0x10, 0x08, 0x01E1);
        sw->set(0x10, 0x12, 0x0300);
        sw->set(0x10, 0x30, 0x0400);
        sw->clearAccesses();
        if (c.autoneg) {
            svc.autoneg(c.name);
        } else {
            svc.forcemedia(c.name, c.speed, c.duplex);
        }
        EXPECT_EQ(c.writes, writes());
        for (const SimBcm53115::Access& a : sw->accesses()) {
            EXPECT_EQ(0x10, a.page);
        }
        // Ports 8.1 and 8.2 get no writes, and their sets send no request at all.
        if (c.writes.empty()) {
            EXPECT_EQ(0u, sw->requests());
        }
    }

    // Pause: bits 10 and 11 of the advertisement register.
    const struct {
        Hal::IfPause pause;
        uint16_t adv;
    } pauses[] = {{Hal::PAUSE_ADVERTISED, 0x05E1},
                  {Hal::PAUSE_2, 0x0DE1},
                  {Hal::PAUSE_NOT_ADVERTISED, 0x0DE1},
                  {Hal::PAUSE_UNKNOWN, 0x01E1}};
    for (const auto& p : pauses) {
        // Each case starts from 0x09E1, with bit 11 set and bit 10 clear. ADVERTISED gives 0x05E1,
        // PAUSE_2 and NOT_ADVERTISED both give 0x0DE1, and UNKNOWN clears both to 0x01E1.
        sw->set(0x10, 0x08, 0x09E1);
        svc.setPause(0, 0x10, p.pause);
        EXPECT_EQ(p.adv, sw->get(0x10, 0x08)) << p.pause;
    }

    // A failed write ends the set with the line naming it; what was written stays.
    sw->set(0x10, 0x00, 0x1140);
    // The control write goes through, the advertisement write fails, and register 0x12 is never
    // written.
    sw->failWrite(0x10, 0x08);
    sw->clearAccesses();
    svc.forcemedia("mgmt", Hal::SPEED_1000, Hal::DUPLEX_FULL);
    EXPECT_EQ((Writes{{0x00, 0x1340}, {0x08, 0x01A1}}), writes());
    EXPECT_EQ(std::vector<std::string>{"SET_MEDIA failure (status=0xffffffff) page=0x%10 reg=0x8"},
              log.with(Hal::LOG_LVL_ERR, "SET_MEDIA"));
}

TEST_F(SaskelMgmt, MediaOfSwitchPortsComeFromTheSummaries) {
    // Traced through the cases: each port has one bit in the link and duplex summaries and a 2-bit
    // field in the speeds. For "8.0" (port 1), link bit 0x0002 is set, and speed field 0x0004 is
    // code 1, which is 100. "mgmt" (port 0) has speed code 2, which is 1000, and code 3 is
    // unknown. A control value of 0x1000 on the port's PHY page means autoneg.
    struct Case {
        const char* what;
        std::string name;
        uint64_t links, speeds, duplexes;
        uint16_t ctrl;  // of the port's PHY page
        uint8_t phyPage;
        Media want;
        std::size_t requests;
    };
    const Case cases[] = {
        {"8.0",
         "8.0",
         0x0002,
         0x0004,
         0x0000,
         0x0000,
         0x11,
         {false, Hal::SPEED_100, Hal::DUPLEX_HALF, true},
         4},
        {"slot prefix",
         "1/8.0",
         0x0002,
         0x0004,
         0x0000,
         0x0000,
         0x11,
         {false, Hal::SPEED_100, Hal::DUPLEX_HALF, true},
         4},
        {"autoneg on",
         "mgmt",
         0x0000,
         0x0002,
         0x0001,
         0x1000,
         0x10,
         {true, Hal::SPEED_1000, Hal::DUPLEX_FULL, false},
         6},
        {"code 3",
         "8.0",
         0x0002,
         0x000C,
         0x0002,
         0x0000,
         0x11,
         {false, Hal::SPEED_UNKNOWN, Hal::DUPLEX_FULL, true},
         4},
        {"page 0x15",
         "8.1",
         0x0020,
         0x0000,
         0x0020,
         0x1000,
         0x15,
         {true, Hal::SPEED_10, Hal::DUPLEX_FULL, true},
         4},
        {"no PHY", "8.2", 0, 0, 0, 0, 0x00, {false, Hal::SPEED_1000, Hal::DUPLEX_FULL, true}, 0},
    };
    // A port with a PHY takes 4 requests and "mgmt" takes 6. "8.2" takes none and always reports
    // 1000 full with link.
    Hal::OstravinMgmtIfSvc svc(*lop);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sw->set(kStatus, 0x00, c.links);
        sw->set(kStatus, 0x04, c.speeds);
        sw->set(kStatus, 0x08, c.duplexes);
        sw->set(c.phyPage, 0x00, c.ctrl);
        sw->clearAccesses();
        EXPECT_TRUE(c.want == media(svc, c.name));
        EXPECT_EQ(c.requests, sw->requests());
    }
    // A failed summary read keeps the defaults from there on.
    sw->set(kStatus, 0x00, 0x0000);
    // The link summary reads 0 first, then the speed read fails; speed and duplex keep the
    // defaults 1000 and full, and one error line is logged.
    sw->failRead(kStatus, 0x04);
    Media m = media(svc, "8.0");
    EXPECT_TRUE((Media{false, Hal::SPEED_1000, Hal::DUPLEX_FULL, false}) == m);
    EXPECT_EQ(std::vector<std::string>{"GET_MEDIA failure (status=0xffffffff) page=0x%1 reg=0x4"},
              log.with(Hal::LOG_LVL_ERR, "GET_MEDIA"));
    // A name with no table entry throws BadParmSvcErr rather than logging.
    EXPECT_EQ("getmedia: unknown interface: 9.0",
              HalTest::thrownText<Hal::BadParmSvcErr>([&] { media(svc, "9.0"); }));
}

TEST_F(SaskelMgmt, CountersAreEighteenMibReadsCountedFromABaseline) {
    Hal::OstravinMgmtIfSvc svc(*lop);
    // Each MIB register holds its offset times 16 plus one.
    auto fill = [&](uint8_t page, uint64_t bump) {
        // Eighteen registers on the MIB page, filled with offset times 16 plus one plus bump. For
        // example, 0x50 holds 1281 when bump is 0.
        for (uint8_t reg : {0x50, 0x00, 0x80, 0x84, 0xA4, 0xA8, 0x7C, 0x30, 0x2C, 0x98, 0x14, 0x94, 0x9C,
                            0x18, 0x10, 0x90, 0x08, 0x1C}) {
            sw->set(page, reg, reg * 16u + 1 + bump);
        }
    };
    fill(0x20, 0);
    sw->clearAccesses();
    std::string mgmt = "mgmt";
    Hal::_mgmt_if_counter_stat raw;
    ASSERT_EQ(0, svc.requestStats(mgmt, raw));
    EXPECT_EQ(18u, sw->requests());
    for (const SimBcm53115::Access& a : sw->accesses()) {
        EXPECT_EQ(0x20, a.page);
        // Only the two byte counters are read 8 wide; the rest are read 4 wide.
        EXPECT_EQ(a.reg == 0x50 || a.reg == 0x00 ? 8 : 4, a.width);
    }
    auto r = [](unsigned reg) { return static_cast<uint64_t>(reg * 16 + 1); };
    EXPECT_EQ(r(0x50), raw.bytes_in);
    EXPECT_EQ(r(0x00), raw.bytes_out);
    EXPECT_EQ(r(0x80) + r(0x84) + r(0xA4) + r(0xA8) + r(0x7C), raw.errors_in);
    EXPECT_EQ(r(0x30) + r(0x2C), raw.errors_out);
    EXPECT_EQ(r(0x98), raw.mcast_in);
    EXPECT_EQ(r(0x14), raw.mcast_out);
    EXPECT_EQ(r(0x94) + r(0x9C), raw.pkts_in);
    EXPECT_EQ(r(0x18) + r(0x10), raw.pkts_out);
    EXPECT_EQ(r(0x90), raw.drops_in);
    EXPECT_EQ(r(0x08), raw.drops_out);
    EXPECT_EQ(r(0x1C), raw.collisions);

    // Counted from the baseline.
    svc.resetstats(mgmt);
    fill(0x20, 5);
    Hal::_mgmt_if_counter_stat since;
    svc.getstats(mgmt, since);
    EXPECT_EQ(5u, since.bytes_in);
    EXPECT_EQ(25u, since.errors_in);

    // The fifth read failing: what came before it, and the rest zero.
    sw->failRead(0x20, 0xA4);
    Hal::_mgmt_if_counter_stat part;
    EXPECT_EQ(-1, svc.requestStats(mgmt, part));
    EXPECT_EQ(r(0x50) + 5, part.bytes_in);
    EXPECT_EQ(r(0x00) + 5, part.bytes_out);
    EXPECT_EQ(r(0x80) + r(0x84) + 10, part.errors_in);
    EXPECT_EQ(0u, part.errors_out + part.pkts_in + part.pkts_out + part.mcast_in + part.collisions);
    EXPECT_EQ(std::vector<std::string>{"GET_STAT failure (status=0xffffffff) page=0x%20 reg=0xa4"},
              log.with(Hal::LOG_LVL_ERR, "GET_STAT"));

    // ... leaves the caller's record and the baseline as they were.
    Hal::_mgmt_if_counter_stat kept;
    kept.bytes_in = 42;
    // getstats with the read failing does not touch bytes_in. The resetstats after it does not
    // move the baseline, so once faults are cleared the difference is still 5.
    svc.getstats(mgmt, kept);
    EXPECT_EQ(42u, kept.bytes_in);
    EXPECT_EQ(0u, kept.errors_in);
    svc.resetstats(mgmt);
    sw->clearFaults();
    svc.getstats(mgmt, since);
    EXPECT_EQ(5u, since.bytes_in);

    // Names: the host NIC's kernel counters; unknown names.
    std::string host = "1/7.0";
    // "1/7.0" is the host NIC, and its counters come from the kernel listing rather than the
    // switch.
    svc.getstats(host, since);
    EXPECT_EQ(1000u, since.bytes_in);
    log.clear();
    std::string unknown = "9.0";
    kept.bytes_in = 42;
    // Without a slot, an unknown name only logs an error and leaves the record as it was. With a
    // slot prefix, requestStats throws instead.
    svc.getstats(unknown, kept);
    svc.resetstats(unknown);
    EXPECT_EQ(42u, kept.bytes_in);
    EXPECT_EQ((std::vector<std::string>{"getstats: interface 9.0 not found",
                                        "resetstats: interface 9.0 not found"}),
              log.with(Hal::LOG_LVL_ERR));
    std::string slotted = "1/9.0";
    EXPECT_EQ("requestStats: unknown interface: 1/9.0",
              HalTest::thrownText<Hal::BadParmSvcErr>([&] { svc.requestStats(slotted, raw); }));

    // Galmuth's "mgmt" is switch port 4.
    Hal::GalmuthMgmtIfSvc galmuth(*lop);
    sw->clearAccesses();
    // The Galmuth service reads the same counters from page 0x24.
    galmuth.requestStats(mgmt, raw);
    EXPECT_EQ(0x24, sw->accesses().at(0).page);
}

TEST_F(SaskelMgmt, EveryFourthPollReportsEachInterfaceInNameOrder) {
    Hal::OstravinMgmtIfSvc svc(*lop);
    std::vector<Status> out;
    // The first call reports every interface as changed, in name order.
    svc.getall(out);
    EXPECT_EQ("7.0:1 8.0:1 8.1:1 8.2:1 mgmt:1 ", names(out));
    // The test does not clear out between these calls, so only its size is checked.
    for (int i = 2; i <= 4; ++i) {
        svc.getall(out);
        EXPECT_EQ(5u, out.size()) << i;
    }
    out.clear();
    // The fifth call, four after the first, reports again with nothing changed.
    svc.getall(out);
    EXPECT_EQ("7.0:0 8.0:0 8.1:0 8.2:0 mgmt:0 ", names(out));

    // "mgmt" (port 0) gets link.
    sw->set(kStatus, 0x00, 0x0001);
    for (int i = 0; i < 4; ++i) {
        out.clear();
        svc.getall(out);
    }
    EXPECT_EQ("7.0:0 8.0:0 8.1:0 8.2:0 mgmt:1 ", names(out));
    EXPECT_EQ(1, out.back().link);
}

TEST_F(SaskelMgmt, PlatformTablesNamesAndAdminSides) {
    Hal::GalmuthMgmtIfSvc galmuth(*lop);
    Hal::OstravinMgmtIfSvc ostravin(*lop);
    EXPECT_EQ("eth0", galmuth.getKernelMgmtDeviceName());
    EXPECT_EQ("mgmt", ostravin.getKernelMgmtDeviceName());
    std::vector<Status> out;
    galmuth.getall(out);
    // Galmuth's table has no "8.2".
    EXPECT_EQ("7.0:1 8.0:1 8.1:1 mgmt:1 ", names(out));
    for (Hal::MgmtIfSvc* svc : std::vector<Hal::MgmtIfSvc*>{&galmuth, &ostravin}) {
        std::string name, port;
        // With false, both services give "7.0" and "eth0"; with true, getMgmtAdminIfName throws.
        svc->getMgmtAdminIfName(name, false);
        svc->getMgmtAdminPort(port, false);
        EXPECT_EQ("7.0", name);
        EXPECT_EQ("eth0", port);
        EXPECT_THROW(svc->getMgmtAdminIfName(name, true), Hal::BadParmSvcErr);
        EXPECT_EQ(0, svc->getPause("mgmt"));
    }
    // removeSlot drops everything up to and including the slash, which leaves an empty name for
    // "3/".
    EXPECT_EQ("mgmt", Hal::SaskelMgmtIfSvc::removeSlot("1/mgmt"));
    EXPECT_EQ("x", Hal::SaskelMgmtIfSvc::removeSlot("8.0/x"));
    EXPECT_EQ("", Hal::SaskelMgmtIfSvc::removeSlot("3/"));
}

TEST_F(SaskelMgmt, UlvarethNamesItsBackplaneNicsAfterTheSlot) {
    struct Case {
        uint8_t slotByte;
        std::string names;  // getall's order
    };
    // With slot byte n, the backplane name 7.(n+1) is left out and the other three of 7.1 to 7.4
    // are listed.
    const Case cases[] = {
        {0, "7.0:1 7.2:1 7.3:1 7.4:1 8.0:1 8.1:1 8.2:1 mgmt:1 "},
        {1, "7.0:1 7.1:1 7.3:1 7.4:1 8.0:1 8.1:1 8.2:1 mgmt:1 "},
        {2, "7.0:1 7.1:1 7.2:1 7.4:1 8.0:1 8.1:1 8.2:1 mgmt:1 "},
        {3, "7.0:1 7.1:1 7.2:1 7.3:1 8.0:1 8.1:1 8.2:1 mgmt:1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slotByte);
        sw->setSlotByte(c.slotByte);
        Hal::MkLopCmdDev<1040> fresh;  // the device keeps the slot it learnt
        Hal::UlvarethMgmtIfSvc svc(fresh);
        std::vector<Status> out;
        svc.getall(out);
        EXPECT_EQ(c.names, names(out));
        std::string name;
        svc.getMgmtAdminIfName(name, false);
        EXPECT_EQ("7.0", name);
        EXPECT_EQ("mgmt", svc.getKernelMgmtDeviceName());
    }
    // Slot 1: mgmt_bp_b is "7.3" and its counters are that NIC's.
    Hal::MkLopCmdDev<1040> fresh;
    // Slot byte 2 leaves out "7.3", and "7.x" is not a name, so getmedia throws.
    sw->setSlotByte(2);
    Hal::UlvarethMgmtIfSvc slot3(fresh);
    EXPECT_EQ("getmedia: unknown interface: 7.x",
              HalTest::thrownText<Hal::BadParmSvcErr>([&] { media(slot3, "7.x"); }));
    std::string port;
    slot3.getMgmtAdminPort(port, false);
    EXPECT_EQ("eth0", port);
}

TEST_F(SaskelMgmt, UlvarethWithoutASlotOrANicServesWhatItBuilt) {
    {
        // The LOP silent: no slot.
        HalSim::SimLopFaults silent;
        silent.silent = true;
        daemon.setFaults(silent);
        Hal::MkLopCmdDev<1040> fresh;
        // Construction blocks on the slot query, which the silent daemon never answers, so the
        // fake clock is advanced until the constructor returns.
        auto built = inThread(
            [&] { return std::unique_ptr<Hal::UlvarethMgmtIfSvc>(new Hal::UlvarethMgmtIfSvc(fresh)); });
        advanceUntil([&] { return ready(built); });
        std::unique_ptr<Hal::UlvarethMgmtIfSvc> svc = built.get();
        // Faults are cleared so later requests are answered again.
        daemon.setFaults(HalSim::SimLopFaults());
        EXPECT_EQ(std::vector<std::string>{"UlvarethMgmtIfSvc init failure: Unknown slot"},
                  log.with(Hal::LOG_LVL_ERR, "UlvarethMgmtIfSvc"));
        std::vector<Status> out;
        // With no slot, nothing was built: getall is empty, both admin names come back empty, and
        // "mgmt" is unknown to getstats.
        svc->getall(out);
        EXPECT_TRUE(out.empty());
        std::string name = "x", port = "x";
        svc->getMgmtAdminIfName(name, false);
        svc->getMgmtAdminPort(port, false);
        EXPECT_EQ("", name);
        EXPECT_EQ("", port);
        log.clear();
        std::string mgmt = "mgmt";
        Hal::_mgmt_if_counter_stat s;
        svc->getstats(mgmt, s);
        EXPECT_EQ(std::vector<std::string>{"getstats: interface mgmt not found"}, log.with(Hal::LOG_LVL_ERR));
    }
    {
        // mgmt_bp_b cannot be opened: the interfaces before it stay.
        Hal::Hw::ScopedSimBackend bare;
        bare.sim().netIfs().addNic("eth0");
        bare.sim().netIfs().addNic("mgmt_bp_a");
        sw->setSlotByte(0);
        Hal::MkLopCmdDev<1040> fresh;
        log.clear();
        Hal::UlvarethMgmtIfSvc svc(fresh);
        EXPECT_EQ(1u, log.with(Hal::LOG_LVL_ERR, "UlvarethMgmtIfSvc init failure: ").size());
        std::vector<Status> out;
        svc.getall(out);
        EXPECT_EQ("7.0:1 7.2:1 ", names(out));
        EXPECT_THROW(media(svc, "7.3"), Hal::BadParmSvcErr);
        EXPECT_THROW(media(svc, "mgmt"), Hal::BadParmSvcErr);
    }
}

// The routes come back when "mgmt" gets link, in a private network
// namespace with the kernel device "mgmt" of the Ostravin service.
TEST(SaskelMgmtRoutes, MgmtLinkComingUpPutsTheRoutesBack) {
    // Skips when the kernel lacks the route-rule messages this test relies on.
    HAL_NEEDS_KERNEL_PATH(HalTest::KernelPath::RuleMessages, "the routes put back once \"mgmt\" has link");
    HAL_RUN_ISOLATED(
        []() -> std::string {
            // Without the veth pair the test reports a skip rather than a failure. An empty string
            // returned from the lambda means it passed.
            std::string why = HalTest::makeVeth("mgmt", "peer0");
            if (!why.empty()) {
                return "SKIP: " + why;
            }
            HalTest::FixtureRoot root;
            std::filesystem::create_directories(root.file("/var/run"));
            HalSim::SimLopDaemon daemon;
            HAL_NS_CHECK(daemon.start());
            SimBcm53115 sw(daemon);
            Hal::Hw::ScopedSimBackend hw;
            hw.sim().netIfs().addNic("eth0");
            Hal::Cmd::ScopedRecordingRunner cmd;
            Hal::MkLopCmdDev<1040> lop;
            Hal::OstravinMgmtIfSvc svc(lop);
            Hal::IpAddr addr, gw, any;
            addr.from_string("192.0.2.10");
            gw.from_string("192.0.2.1");
            any.from_string("0.0.0.0");
            HAL_NS_CHECK(svc.newMgmtIpAddr(addr, 24, false) == 0);
            HAL_NS_CHECK(svc.newMgmtRoute(any, 0, gw, nullptr, 0, 5) == 0);
            // Counts the "dst" keys in the JSON listing of table 245's default routes.
            auto inTable = [] {
                return HalTest::occurrences(HalTest::sh("ip -j -4 route show default table 245"), "\"dst\"");
            };
            HAL_NS_CHECK(inTable() == 1);

            std::vector<Status> out;
            svc.getall(out);  // "mgmt" without link
            // The route is flushed from the table; polls while "mgmt" has no link must not put it
            // back.
            HalTest::sh("ip route flush table 245");
            for (int i = 0; i < 4; ++i) {
                svc.getall(out);  // no link still: nothing put back
            }
            HAL_NS_CHECK(inTable() == 0);
            // Link on port 0, then four polls so that one reports it, and the route returns.
            sw.set(kStatus, 0x00, 0x0001);
            for (int i = 0; i < 4; ++i) {
                svc.getall(out);
            }
            HAL_NS_CHECK(inTable() == 1);
            return std::string();
        },
        true);
}

}  // namespace
