// The chassis-blade service against simulated NICs and the backplane switch
// behind eth2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "LogLines.h"
#include "NetNs.h"
#include "TestFiles.h"
#include "base/CommandRunner.h"
#include "base/HwBackend.h"
#include "base/SimNetIf.h"
#include "base/TimeSource.h"
#include "core/SvcErr.h"
#include "svc/mgmtif/ChassisMgmtIfSvc.h"

namespace {

using Hal::Hw::SimNetIf;
// The per-interface record getall appends; report reads its ifname, link and changed members.
typedef Hal::MgmtIfSvc::MediaStatus Status;

// The switch's summaries on page 1.
const std::pair<unsigned, unsigned> kLinks{1, 0x00};
// Keys of the simulated switch's register map and of its failing set, as (page, register) pairs.
// The speed summary uses two bits per port, with port n at bits 2n and 2n+1. Port n appears in the
// report as mgmt_bp(n+1).
const std::pair<unsigned, unsigned> kSpeeds{1, 0x04};
const std::pair<unsigned, unsigned> kDuplexes{1, 0x08};

// Formats each entry as "name:LC ", with L the link and C the changed flag, so "mgmt_bp2:01" means
// link down and changed.
std::string report(const std::vector<Status>& out) {
    std::string s;
    for (const Status& st : out) {
        s += st.ifname + ":" + std::to_string(st.link) + std::to_string(st.changed) + " ";
    }
    return s;
}

class ChassisMgmt : public ::testing::Test {
protected:
    // The members are initialised in declaration order, so hw exists before eth0, bp and sw are
    // added to it.
    ChassisMgmt()
        : eth0(hw.sim().netIfs().addNic("eth0")),
          bp(hw.sim().netIfs().addNic("mgmt_bp")),
          sw(hw.sim().netIfs().addSwitch("eth2")) {
        // Links and duplexes 0x7 set bits 0 to 2: ports 0 to 2 are up and full duplex. 0x2A is
        // binary 10 10 10, the same 1000 Mb/s code for each of those ports.
        sw.regs[kLinks] = 0x7;
        sw.regs[kSpeeds] = 0x2A;  // 1000 Mb/s on ports 0 to 2
        sw.regs[kDuplexes] = 0x7;
        // The eth0 line gives 1000 received bytes, which the counter test expects to read back
        // under the name "mgmt".
        root.write(
            "/proc/net/dev",
            "Inter-|   Receive |  Transmit\n face |bytes packets\n"
            "  eth0:    1000      10    1    2    0     0          0         3     2000      20    4    5  "
            "  0     6       0          0\n");
    }
    // One refreshing poll: four calls, what they appended.
    std::vector<Status> refresh(Hal::ChassisMgmtIfImpl& svc) {
        std::vector<Status> out;
        // With ChassisMgmtIfSvc<4>, the tests expect only the first call and then each fourth call
        // to append entries, so four calls give exactly one report.
        for (int i = 0; i < 4; ++i) {
            svc.getall(out);
        }
        return out;
    }

    HalTest::FixtureRoot root;
    Hal::Hw::ScopedSimBackend hw;
    Hal::Time::ScopedFakeSource clock;
    HalTest::LogLines log;
    SimNetIf::Nic& eth0;
    SimNetIf::Nic& bp;
    SimNetIf::Switch& sw;
};

TEST_F(ChassisMgmt, EveryFourthPollReportsTheNicsAndTheBackplaneLinks) {
    Hal::ChassisMgmtIfSvc<4> svc;
    std::vector<Status> out;
    svc.getall(out);
    // The first report treats every interface as new: link 1 and changed 1 everywhere, with the
    // three backplane ports taken from the switch summaries.
    EXPECT_EQ("mgmt:11 mgmt_bp:11 mgmt_bp1:11 mgmt_bp2:11 mgmt_bp3:11 ", report(out));
    for (int i = 2; i <= 4; ++i) {
        // Calls two to four append nothing, so the size stays at the first report's five.
        svc.getall(out);
        EXPECT_EQ(5u, out.size());
    }
    EXPECT_EQ(Hal::SPEED_1000, out[2].speed);
    EXPECT_EQ(Hal::DUPLEX_FULL, out[2].duplex);

    // Port 1 drops to 100 Mb/s half: only the link counts as a change.
    sw.regs[kSpeeds] = 0x26;
    sw.regs[kDuplexes] = 0x5;
    // 0x26 is binary 10 01 10, which moves port 1 to the 100 Mb/s code, and duplex 0x5 clears port
    // 1's bit.
    out = refresh(svc);
    // Speed and duplex moved, yet every changed flag is 0 because no link changed.
    EXPECT_EQ("mgmt:10 mgmt_bp:10 mgmt_bp1:10 mgmt_bp2:10 mgmt_bp3:10 ", report(out));
    EXPECT_EQ(Hal::SPEED_100, out[3].speed);
    EXPECT_EQ(Hal::DUPLEX_HALF, out[3].duplex);
    // 0x5 clears port 1's link bit, so mgmt_bp2 reports down and changed, and its speed falls back
    // to SPEED_UNKNOWN.
    sw.regs[kLinks] = 0x5;
    out = refresh(svc);
    EXPECT_EQ("mgmt:10 mgmt_bp:10 mgmt_bp1:10 mgmt_bp2:01 mgmt_bp3:10 ", report(out));
    EXPECT_EQ(Hal::SPEED_UNKNOWN, out[3].speed);
}

TEST_F(ChassisMgmt, FailedLinkSummariesAreToleratedFiveTimes) {
    Hal::ChassisMgmtIfSvc<4> svc;
    // From the first poll on, every read of the link summary fails. The backplane ports are left
    // out of the first five reports, and each failure logs one debug line. The sixth failure
    // reports them down and changed, with one info line. Failures seven to twelve add a single
    // debug "recheck late" line.
    sw.failing.insert(kLinks);
    for (int poll = 1; poll <= 5; ++poll) {
        // Only the first poll marks mgmt and mgmt_bp as changed, since later polls see the same
        // links.
        EXPECT_EQ(poll == 1 ? "mgmt:11 mgmt_bp:11 " : "mgmt:10 mgmt_bp:10 ", report(refresh(svc))) << poll;
    }
    EXPECT_EQ(5u, log.with(Hal::LOG_LVL_DEBUG, "getbplnks read failure : ").size());
    std::vector<Status> sixth = refresh(svc);
    EXPECT_EQ("mgmt:10 mgmt_bp:10 mgmt_bp1:01 mgmt_bp2:01 mgmt_bp3:01 ", report(sixth));
    std::vector<std::string> infos = log.with(Hal::LOG_LVL_INFO, "getbplnks MII returns: ");
    ASSERT_EQ(1u, infos.size());
    EXPECT_EQ(" - it will check again.", infos[0].substr(infos[0].size() - 23));
    // Six more failing polls, across which exactly one debug "MII returns" line is expected.
    for (int poll = 7; poll <= 12; ++poll) {
        refresh(svc);
    }
    std::vector<std::string> late = log.with(Hal::LOG_LVL_DEBUG, "getbplnks MII returns: ");
    ASSERT_EQ(1u, late.size());
    EXPECT_EQ(" recheck late.", late[0].substr(late[0].size() - 14));

    // A good read: the links are back, and the next outage is told at info level again.
    sw.failing.clear();
    // The first good read brings the three ports back up, each marked changed.
    EXPECT_EQ("mgmt:10 mgmt_bp:10 mgmt_bp1:11 mgmt_bp2:11 mgmt_bp3:11 ", report(refresh(svc)));
}

TEST_F(ChassisMgmt, UnreadSpeedsLeaveTheStartingWords) {
    // Added before the service is built, so even the first speed read fails.
    sw.failing.insert(kSpeeds);
    Hal::ChassisMgmtIfSvc<4> svc;
    std::vector<Status> out;
    svc.getall(out);
    // The three backplane ports keep the service's starting speed and duplex rather than the
    // switch's values. Each reads 1000 Mb/s, and duplex reads full, full, half even though the
    // duplex register says all full.
    ASSERT_EQ(5u, out.size());
    const Hal::DUPLEX want[] = {Hal::DUPLEX_FULL, Hal::DUPLEX_FULL, Hal::DUPLEX_HALF};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Hal::SPEED_1000, out[2 + i].speed) << i;
        EXPECT_EQ(want[i], out[2 + i].duplex) << i;
    }
    EXPECT_EQ(1u, log.with(Hal::LOG_LVL_DEBUG, "getbpmedia read failure : ").size());
}

TEST_F(ChassisMgmt, NamesCountersAndAdminSides) {
    Hal::ChassisMgmtIfSvc<4> svc;
    std::string mgmt = "mgmt";
    // bytes_in still reads 1000 after the reset, because the expected value comes straight from
    // eth0's /proc/net/dev line.
    svc.resetstats(mgmt);
    Hal::_mgmt_if_counter_stat s;
    svc.getstats(mgmt, s);
    EXPECT_EQ(1000u, s.bytes_in);
    std::string bpName = "mgmt_bp";
    EXPECT_EQ("getstats: unknown interface: mgmt_bp",
              HalTest::thrownText<Hal::BadParmSvcErr>([&] { svc.getstats(bpName, s); }));
    EXPECT_EQ("mgmt", svc.getKernelMgmtDeviceName());
    std::string port;
    // "mgmt" is expected to map to the admin port eth0.
    svc.getMgmtAdminPort(port, false);
    EXPECT_EQ("eth0", port);
    EXPECT_EQ(0, svc.getPause("mgmt"));
    EXPECT_EQ("getmedia: unknown interface: mgmt_bp1", HalTest::thrownText<Hal::BadParmSvcErr>([&] {
                  bool a, l;
                  Hal::SPEED sp;
                  Hal::DUPLEX d;
                  svc.getmedia("mgmt_bp1", a, sp, d, l);
              }));
    // The implementation rejects 9 in its constructor with BadParmSvcErr.
    EXPECT_THROW(Hal::ChassisMgmtIfImpl(9), Hal::BadParmSvcErr);
}

// The routes come back when "mgmt" gets link, with the kernel device "mgmt"
// in a private network namespace.
TEST(ChassisMgmtRoutes, MgmtLinkComingUpPutsTheRoutesBack) {
    HAL_NEEDS_KERNEL_PATH(HalTest::KernelPath::RuleMessages, "the routes put back once \"mgmt\" has link");
    HAL_RUN_ISOLATED(
        []() -> std::string {
            // Creates a veth pair so a kernel device named "mgmt" exists; if that fails, the test
            // skips with the reason.
            std::string why = HalTest::makeVeth("mgmt", "peer0");
            if (!why.empty()) {
                return "SKIP: " + why;
            }
            Hal::Hw::ScopedSimBackend hw;
            SimNetIf::Nic& eth0 = hw.sim().netIfs().addNic("eth0");
            hw.sim().netIfs().addNic("mgmt_bp");
            hw.sim().netIfs().addSwitch("eth2");
            Hal::Cmd::ScopedRecordingRunner cmd;
            Hal::ChassisMgmtIfSvc<4> svc;
            Hal::IpAddr addr, gw, any;
            addr.from_string("192.0.2.10");
            gw.from_string("192.0.2.1");
            any.from_string("0.0.0.0");
            HAL_NS_CHECK(svc.newMgmtIpAddr(addr, 24, false) == 0);
            HAL_NS_CHECK(svc.newMgmtRoute(any, 0, gw, nullptr, 0, 5) == 0);
            // Counts the "dst" keys in the JSON list of default routes in table 245, that is, how
            // many such routes exist.
            auto inTable = [] {
                return HalTest::occurrences(HalTest::sh("ip -j -4 route show default table 245"), "\"dst\"");
            };
            // mgmt starts without link, so the first report records it as down.
            eth0.eth.link = false;
            std::vector<Status> out;
            svc.getall(out);
            // Empties table 245, and the four polls that follow, with the link still down, must
            // not put the route back.
            HalTest::sh("ip route flush table 245");
            for (int i = 0; i < 4; ++i) {
                svc.getall(out);
            }
            HAL_NS_CHECK(inTable() == 0);
            // Once link returns, a single report (four polls) should restore exactly one default
            // route.
            eth0.eth.link = true;
            for (int i = 0; i < 4; ++i) {
                svc.getall(out);
            }
            HAL_NS_CHECK(inTable() == 1);
            return std::string();
        },
        true);
}

}  // namespace
