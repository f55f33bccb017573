// Media objects, the base service's tables and media poll, the SCCP service
// and the counter paths, against simulated NICs and a fixture counter list.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "Thrown.h"
#include "FakeMgmtIfSvc.h"
#include "LogLines.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimNetIf.h"
#include "core/SvcErr.h"
#include "dev/net/MiiNicDev.h"
#include "svc/mgmtif/HostMgmtIfSvc.h"
#include "svc/mgmtif/MgmtIfMedia.h"
#include "svc/mgmtif/MgmtIfSvcHlpr.h"
#include "svc/mgmtif/SccpMgmtIfSvc.h"
#include "svc/mgmtif/ZilpMgmtIfSvc.h"

namespace {

using Hal::BadParmSvcErr;
using Hal::DUPLEX;
using Hal::MgmtIfMedia;
using Hal::SPEED;
using Hal::Hw::SimNetIf;

// Holds the four values getmedia reports; the defaults are the unknown codes and false, so any
// field getmedia leaves unwritten keeps them.
struct Media {
    bool autoneg = false;
    SPEED speed = Hal::SPEED_UNKNOWN;
    DUPLEX duplex = Hal::DUPLEX_UNKNOWN;
    bool link = false;
};

// Calls getmedia once and returns all four outputs as one value, so a test can check them
// together.
Media mediaOf(MgmtIfMedia& m) {
    Media r;
    m.getmedia(r.autoneg, r.speed, r.duplex, r.link);
    return r;
}

// A board with simulated eth0 and eth1.
class MgmtIfSim : public ::testing::Test {
protected:
    // The eth0 and eth1 references point into the simulated backend. They are only valid while sim
    // lives. sim is declared before them, so it is already built when the initializer list uses
    // it.
    MgmtIfSim() : eth0(sim.sim().netIfs().addNic("eth0")), eth1(sim.sim().netIfs().addNic("eth1")) {}
    SimNetIf& netIfs() { return sim.sim().netIfs(); }

    Hal::Hw::ScopedSimBackend sim;
    SimNetIf::Nic& eth0;
    SimNetIf::Nic& eth1;
};

// A media object over a null MiiNicDev throws the same text from every listed call. That includes
// forcemedia with the out-of-range speed code 9, so with no device the device check comes before
// the speed check. enableIf is the exception: it only logs an info line.
TEST(MgmtIfMedia, withoutDeviceOnlyEnableIfWorks) {
    MgmtIfMedia m(static_cast<Hal::MiiNicDev*>(nullptr));
    std::string dev = "eth2";
    int port = 1;
    uint64_t a = 0, b = 0;
    Hal::_mgmt_if_counter_stat stats;
    bool flag = false;
    SPEED s;
    DUPLEX d;
    std::vector<std::function<void()>> const ops = {
        [&] { m.autoneg(); },
        [&] { m.forcemedia(Hal::SPEED_100, Hal::DUPLEX_FULL); },
        [&] { m.forcemedia(static_cast<SPEED>(9), Hal::DUPLEX_FULL); },
        [&] { m.getmedia(flag, s, d, flag); },
        [&] { m.getPause(); },
        [&] { m.getbplnks(dev, a); },
        [&] { m.getbpmedia(dev, a, b); },
        [&] { m.getbpstats(port, stats); },
    };
    // The index goes into the failure message, so a failing entry can be found by its position in
    // ops.
    for (size_t i = 0; i < ops.size(); ++i)
        EXPECT_EQ(HalTest::errorText<std::exception>(ops[i]), "MiiNicDev not initialized") << "operation " << i;

    HalTest::LogLines log;
    m.enableIf(0);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "mgmt interface enable/disable not available for this platform"));
}

// Speed is checked before duplex: speed 4 fails as a speed error even with duplex 9, while speed 3
// passes and duplex 3 fails. A speed that is all ones is refused as well. After each refusal, eth0
// still shows speed 100, so nothing reached the NIC.
TEST_F(MgmtIfSim, mediaCodesAreCheckedBeforeTheDevice) {
    MgmtIfMedia m(std::string("eth0"));
    eth0.eth = SimNetIf::Ethtool{100, 0, 1, 0x3F, true};
    struct Case {
        unsigned speed, duplex;
        char const* error;
    } const cases[] = {
        {4, 9, "Set Mgmt Media : illegal speed"},
        {3, 3, "Set Mgmt Media : illegal duplex"},
        {0xFFFFFFFF, 0, "Set Mgmt Media : illegal speed"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(HalTest::errorText<std::exception>([&] { m.forcemedia(static_cast<SPEED>(c.speed), static_cast<DUPLEX>(c.duplex)); }),
                  c.error);
        EXPECT_EQ(eth0.eth.speed, 100u) << "a refused request reaches the NIC";
    }
    // A valid force writes speed 1000 to the NIC and clears its autoneg field.
    m.forcemedia(Hal::SPEED_1000, Hal::DUPLEX_FULL);
    EXPECT_EQ(eth0.eth.speed, 1000u);
    EXPECT_EQ(eth0.eth.autoneg, 0);

    // The NIC is reset behind the object's back. getmedia then reports speed 10, half duplex,
    // autoneg and link, so it reads the NIC's current state rather than the 1000/full that was
    // last forced.
    eth0.eth = SimNetIf::Ethtool{10, 0, 1, 0x3F, true};
    Media r = mediaOf(m);
    EXPECT_TRUE(r.autoneg && r.link);
    EXPECT_EQ(r.speed, Hal::SPEED_10);
    EXPECT_EQ(r.duplex, Hal::DUPLEX_HALF);
}

// The pause state comes from PHY register 4. 0x05E1 and 0x01E1 differ only in 0x0400, and that bit
// alone moves the result from advertised to not advertised. When the next simulated access fails
// with EIO, getPause returns PAUSE_UNKNOWN instead of throwing.
TEST_F(MgmtIfSim, pauseFromThePhyAndZeroWhenItCannotBeRead) {
    MgmtIfMedia m(std::string("eth0"));
    eth0.phy[4] = 0x05E1;
    EXPECT_EQ(m.getPause(), Hal::PAUSE_ADVERTISED);
    eth0.phy[4] = 0x01E1;
    EXPECT_EQ(m.getPause(), Hal::PAUSE_NOT_ADVERTISED);
    netIfs().failNext(1, EIO);
    EXPECT_EQ(m.getPause(), Hal::PAUSE_UNKNOWN);
}

// The mock starts at autoneg, 100, full, link up and unknown pause. It stores even the unchecked
// speed code 7 as given. Its backplane queries still throw the not-initialized text.
TEST(MgmtIfMedia, storedValueMediaReportWhatWasForced) {
    Hal::MockMgmtIfMedia mock("eth0");
    Media r = mediaOf(mock);
    EXPECT_TRUE(r.autoneg && r.link);
    EXPECT_EQ(r.speed, Hal::SPEED_100);
    EXPECT_EQ(r.duplex, Hal::DUPLEX_FULL);
    EXPECT_EQ(mock.getPause(), Hal::PAUSE_UNKNOWN);

    mock.autoneg();
    mock.forcemedia(static_cast<SPEED>(7), Hal::DUPLEX_HALF);
    r = mediaOf(mock);
    EXPECT_EQ(r.speed, 7u);
    EXPECT_EQ(r.duplex, Hal::DUPLEX_HALF);

    std::string dev = "eth2";
    uint64_t links = 0;
    EXPECT_EQ(HalTest::errorText<std::exception>([&] { mock.getbplnks(dev, links); }), "MiiNicDev not initialized");
}

// "mgmt" on eth0 and "0.0" on eth1, with cache entries 0 and 1.
class TwoPorts : public Hal::ZilpMgmtIfSvc {
public:
    TwoPorts() : ZilpMgmtIfSvc(new MgmtIfMedia(std::string("eth0"))) {
        // The third argument is the cache slot; the base interface holds slot 0.
        addIf("0.0", new MgmtIfMedia(std::string("eth1")), 1);
    }
};

TEST_F(MgmtIfSim, pollReportsChangesOnce) {
    TwoPorts svc;
    // out starts with one element and the report is read from index 1. Both ports still appear, so
    // getall keeps the entry already present and adds after it.
    auto poll = [&] {
        std::vector<Hal::MgmtIfSvc::MediaStatus> out(1);
        svc.getall(out);
        std::string r;
        for (size_t i = 1; i < out.size(); ++i)
            r += out[i].ifname + ":" + std::to_string(out[i].link) + std::to_string(out[i].changed) + " ";
        return r;
    };
    // Trace: on the first poll every port reads as changed (link 1, changed 1); on the next it
    // reads 10. When eth0's link drops, "mgmt" shows 01 once and then 00. A speed change on eth1
    // with its link still up also counts as a change, giving "0.0:11".
    EXPECT_EQ(poll(), "0.0:11 mgmt:11 ");
    EXPECT_EQ(poll(), "0.0:10 mgmt:10 ");
    eth0.eth.link = false;
    EXPECT_EQ(poll(), "0.0:10 mgmt:01 ");
    EXPECT_EQ(poll(), "0.0:10 mgmt:00 ");
    eth1.eth.speed = 100;
    EXPECT_EQ(poll(), "0.0:11 mgmt:00 ");

    bool flag;
    SPEED s;
    DUPLEX d;
    // For an unknown name, the media calls throw with their own operation name in the text, while
    // getPause returns PAUSE_UNKNOWN.
    EXPECT_EQ(HalTest::errorText<std::exception>([&] { svc.getmedia("x", flag, s, d, flag); }), "getmedia: unknown interface: x");
    EXPECT_EQ(HalTest::errorText<std::exception>([&] { svc.autoneg("x"); }), "autoneg: unknown interface: x");
    EXPECT_EQ(HalTest::errorText<std::exception>([&] { svc.forcemedia("x", s, d); }), "forcemedia: unknown interface: x");
    EXPECT_EQ(svc.getPause("x"), Hal::PAUSE_UNKNOWN);
    std::string name;
    svc.getMgmtAdminIfName(name, true);
    EXPECT_EQ(name, "") << "the SCCP side of a two-port service is admin name 1";
}

// A one-interface service throws for the SCCP side and leaves the output string untouched. The
// non-SCCP side gives "mgmt" as the name and "eth0" as the port.
TEST_F(MgmtIfSim, oneServiceRefusesTheSccpSide) {
    Hal::ZilpMgmtIfSvc svc;
    std::string name = "kept";
    EXPECT_EQ(HalTest::errorText<std::exception>([&] { svc.getMgmtAdminIfName(name, true); }),
              "getMgmtAdminIfName: invalid argument for non SCCP side");
    EXPECT_EQ(HalTest::errorText<std::exception>([&] { svc.getMgmtAdminPort(name, true); }),
              "getMgmtAdminPort: invalid argument for non SCCP side");
    EXPECT_EQ(name, "kept");
    svc.getMgmtAdminIfName(name, false);
    EXPECT_EQ(name, "mgmt");
    svc.getMgmtAdminPort(name, false);
    EXPECT_EQ(name, "eth0");
}

// The listing has two header lines and then one row per device. The eth0 row has distinct values
// so each column can be traced: receive bytes 1000, packets 10, errs 1, drop 2, multicast 3;
// transmit bytes 2000, packets 20, errs 4, drop 5, colls 6.
char const kListing[] =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
    "carrier compressed\n"
    "    lo:       0       0    0    0    0     0          0         0        0       0    0    0    0     0 "
    "      0          0\n"
    "  eth0:    1000      10    1    2    0     0          0         3     2000      20    4    5    0     6 "
    "      0          0\n"
    "  eth1:    5000      50    0    0    0     0          0         0     7000      70    0    0    0     0 "
    "      0          0\n";

// "mgmt" and "mgmt_bp" both read eth0's row (1000 bytes in), and "4.0" and "4.0x" read eth1's row
// (5000). resetstats does not change the next value read. An unknown name throws and leaves the
// caller's record at 77.
TEST_F(MgmtIfSim, sccpServiceCountersAndUnsupportedOperations) {
    HalTest::FixtureRoot root;
    root.write("proc/net/dev", kListing);
    Hal::SccpMgmtIfSvc svc;

    struct StatsCase {
        std::string name;
        uint64_t bytesIn;
    } const statsCases[] = {{"mgmt", 1000}, {"mgmt_bp", 1000}, {"4.0", 5000}, {"4.0x", 5000}};
    for (StatsCase c : statsCases) {
        Hal::_mgmt_if_counter_stat s;
        svc.getstats(c.name, s);
        EXPECT_EQ(s.bytes_in, c.bytesIn) << c.name;
        svc.resetstats(c.name);
        svc.getstats(c.name, s);
        EXPECT_EQ(s.bytes_in, c.bytesIn) << c.name << " after a reset";
    }
    Hal::_mgmt_if_counter_stat s;
    s.pkts_in = 77;
    std::string bad = "eth0";
    EXPECT_EQ(HalTest::errorText<std::exception>([&] { svc.getstats(bad, s); }), "getstats: unknown interface: eth0");
    EXPECT_EQ(s.pkts_in, 77u);

    std::string name;
    svc.getMgmtAdminIfName(name, true);
    // For the SCCP side the admin name is "4.0" on eth1, while the kernel device is eth0. getstats
    // accepts "4.0x" but getmedia does not.
    EXPECT_EQ(name, "4.0");
    svc.getMgmtAdminPort(name, true);
    EXPECT_EQ(name, "eth1");
    EXPECT_EQ(svc.getKernelMgmtDeviceName(), "eth0");
    bool flag;
    SPEED sp;
    DUPLEX d;
    EXPECT_EQ(HalTest::errorText<std::exception>([&] { svc.getmedia("4.0x", flag, sp, d, flag); }), "getmedia: unknown interface: 4.0x");

    Hal::IpAddr a;
    int n = 0;
    std::vector<Hal::MgmtIfSvc::MgmtIp> ips;
    std::vector<Hal::MgmtIfSvc::MgmtRoute> routes;
    // Each unsupported call must throw NoSuchSvcErr whose text is the full signature spelled
    // exactly. Changing a parameter type or a qualifier changes the expected string.
    struct Op {
        std::function<void()> call;
        char const* text;
    } const ops[] = {
        {[&] { svc.getMgmtIpAddrs(ips); },
         "virtual int Hal::SccpMgmtIfSvc::getMgmtIpAddrs(std::vector<Hal::MgmtIfSvc::MgmtIp, "
         "std::allocator<Hal::MgmtIfSvc::MgmtIp> >&) const"},
        {[&] { svc.getMgmtRoutes(routes); },
         "virtual int Hal::SccpMgmtIfSvc::getMgmtRoutes(std::vector<Hal::MgmtIfSvc::MgmtRoute, "
         "std::allocator<Hal::MgmtIfSvc::MgmtRoute> >&) const"},
        {[&] { svc.getMgmtIp(a, n); }, "virtual int Hal::SccpMgmtIfSvc::getMgmtIp(Hal::IpAddr&, int&) const"},
        {[&] { svc.getMgmtGateway(a); },
         "virtual int Hal::SccpMgmtIfSvc::getMgmtGateway(Hal::IpAddr&) const"},
        {[&] { svc.delMgmtRoute(a, 0, a, nullptr, 0, 0); },
         "virtual int Hal::SccpMgmtIfSvc::delMgmtRoute(const Hal::IpAddr&, int, const Hal::IpAddr&, const "
         "Hal::IpAddr*, uint16_t, uint32_t)"},
        {[&] { svc.updMgmtRoute(a, 0, a, nullptr, 0, 0); },
         "virtual int Hal::SccpMgmtIfSvc::updMgmtRoute(const Hal::IpAddr&, int, const Hal::IpAddr&, const "
         "Hal::IpAddr*, uint16_t, uint32_t)"},
        {[&] { svc.newMgmtRoute(a, 0, a, nullptr, 0, 0); },
         "virtual int Hal::SccpMgmtIfSvc::newMgmtRoute(const Hal::IpAddr&, int, const Hal::IpAddr&, const "
         "Hal::IpAddr*, uint16_t, uint32_t)"},
        {[&] { svc.newMgmtIpAddr(a, 24, false); },
         "virtual int Hal::SccpMgmtIfSvc::newMgmtIpAddr(const Hal::IpAddr&, int, bool)"},
        {[&] { svc.delMgmtIpAddr(a, false); },
         "virtual int Hal::SccpMgmtIfSvc::delMgmtIpAddr(const Hal::IpAddr&, bool)"},
        {[&] { svc.delMgmtAll(); }, "virtual int Hal::SccpMgmtIfSvc::delMgmtAll()"},
    };
    // A call that returns counts as a failure. Any other exception type is not caught and fails
    // the test.
    for (Op const& op : ops) {
        try {
            op.call();
            ADD_FAILURE() << op.text << " returned";
        } catch (Hal::NoSuchSvcErr const& e) {
            EXPECT_STREQ(e.what(), op.text);
        }
    }
}

TEST_F(MgmtIfSim, sccpServiceNeedsBothNics) {
    eth1.mii = false;
    // The test passes on any exception text; it fails only if construction completes. With eth1
    // lacking MII, building the service must throw.
    EXPECT_NE(HalTest::errorText<std::exception>([] { Hal::SccpMgmtIfSvc svc; }), "no error");
}

// The host service accepts forcemedia and autoneg (even for the unknown name "x") with no effect:
// getmedia on "0.0" still shows the simulated 100/half. getall lists only "0.0". "0.0x" reads
// eth0's counters, "mgmt" is unknown, and the admin name is "0.0".
TEST_F(MgmtIfSim, hostServiceIgnoresMediaChangesAndCountsEth0) {
    HalTest::FixtureRoot root;
    root.write("proc/net/dev", kListing);
    Hal::HostMgmtIfSvc svc;
    eth0.eth = SimNetIf::Ethtool{100, 0, 1, 0x3F, true};
    svc.forcemedia("0.0", Hal::SPEED_1000, Hal::DUPLEX_FULL);
    svc.autoneg("x");
    Media r;
    svc.getmedia("0.0", r.autoneg, r.speed, r.duplex, r.link);
    EXPECT_EQ(r.speed, Hal::SPEED_100);
    EXPECT_EQ(r.duplex, Hal::DUPLEX_HALF);
    std::vector<Hal::MgmtIfSvc::MediaStatus> all;
    svc.getall(all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].ifname, "0.0");

    Hal::_mgmt_if_counter_stat s;
    std::string name = "0.0x";
    svc.getstats(name, s);
    EXPECT_EQ(s.bytes_in, 1000u);
    name = "mgmt";
    EXPECT_EQ(HalTest::errorText<std::exception>([&] { svc.getstats(name, s); }), "getstats: unknown interface: mgmt");
    svc.getMgmtAdminIfName(name, false);
    EXPECT_EQ(name, "0.0");
}

TEST(MgmtIfCounters, hostHelperCopiesTheCountersInOrder) {
    HalTest::FixtureRoot root;
    root.write("proc/net/dev", kListing);
    Hal::MgmtIfSvcHlpr h;
    _hal_ifstats_t out{};
    std::string name = "eth0";
    h.devStats(name, out);
    // The expected order follows the struct fields, not the file's columns. For example, pkts_in
    // 10 comes before bytes_in 1000 and mcast_in 3 comes fifth.
    EXPECT_EQ(
        std::vector<uint64_t>({out.pkts_in, out.bytes_in, out.pkts_out, out.bytes_out, out.mcast_in,
                               out.errors_in, out.errors_out, out.drops_in, out.drops_out, out.collisions}),
        std::vector<uint64_t>({10, 1000, 20, 2000, 3, 1, 4, 2, 5, 6}));

    _hal_ifstats_t kept{};
    kept.pkts_in = 42;
    name = "eth9";
    // For an unknown device, devStats throws with the errno text and leaves the caller's record
    // unchanged.
    EXPECT_EQ(HalTest::errorText<std::exception>([&] { h.devStats(name, kept); }), "ProcNetDev: Stats Error  [No such device]");
    EXPECT_EQ(kept.pkts_in, 42u);
}

// Counters since a baseline, the way the counter-keeping services compute
// them, with a raw read that can fail.
struct Baselined : HalTest::FakeMgmtIfSvc {
    // This is the value requestStats returns; raw is copied out only when it is zero.
    int result = 0;
    Hal::_mgmt_if_counter_stat raw;
    int requestStats(std::string&, Hal::_mgmt_if_counter_stat& s) override {
        if (result == 0)
            s = raw;
        return result;
    }
    // getstats goes through diffStats against baseline, so the raw read happens inside diffStats.
    void getstats(std::string& name, Hal::_mgmt_if_counter_stat& s) override { diffStats(name, baseline, s); }
    Hal::_mgmt_if_counter_stat baseline;
};

// Trace: raw 130 minus baseline 100 gives 30. bytes_in is 0 in both raw and baseline, so the
// caller's 8 is overwritten with 0. When the raw read returns -1, the caller's 7 stays.
TEST(MgmtIfCounters, aFailedRawReadLeavesTheCallersRecord) {
    Baselined svc;
    svc.baseline.pkts_in = 100;
    svc.raw.pkts_in = 130;
    std::string name = "mgmt";
    Hal::_mgmt_if_counter_stat out;
    out.pkts_in = 7;
    out.bytes_in = 8;
    svc.getstats(name, out);
    EXPECT_EQ(out.pkts_in, 30u);
    EXPECT_EQ(out.bytes_in, 0u);

    svc.result = -1;
    out.pkts_in = 7;
    svc.getstats(name, out);
    EXPECT_EQ(out.pkts_in, 7u) << "a failed read published the baseline's complement";
}

}  // namespace
