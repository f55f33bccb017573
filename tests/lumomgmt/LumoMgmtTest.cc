// The management processor's port media and the TKV service over a stand-in
// of the remote calls with fault switches, and once over the RPC library's
// own server on loopback.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "LogLines.h"
#include "NetNs.h"
#include "SimLumoRpcPeer.h"
#include "TestFiles.h"
#include "base/CommandRunner.h"
#include "base/HwBackend.h"
#include "base/SimNetIf.h"
#include "base/TimeSource.h"
#include "core/SvcErr.h"
#include "svc/mgmtif/LUMOMgmtIfMedia.h"
#include "svc/mgmtif/MgmtIfMedia.h"
#include "svc/mgmtif/TKVMgmtIfSvc.h"

namespace {

using Hal::LUMOMgmtIfMedia;
typedef Hal::MgmtIfSvc::MediaStatus Status;

// The suffix of each debug line logged when a remote media call fails.
const char kDown[] = " - missing remote getmedia support";

// The remote calls, answered from fields the test sets; the calls named in
// `failing` ("setmedia", "getmedia", "getstats") fail.
class FakeRpc : public Hal::LumoPortRpc {
public:
    // Records each set as "port autoneg speed duplex link" in numbers, so tests can check what was
    // sent.
    int setmedia(const std::string& port, Status& m) override {
        sets.push_back(port + " " + std::to_string(m.autoneg) + " " + std::to_string(m.speed) + " " +
                       std::to_string(m.duplex) + " " + std::to_string(m.link));
        return failing.count("setmedia") != 0 ? -1 : 0;
    }
    int getmedia(const std::string& port, Status& m) override {
        if (failing.count("getmedia") != 0) {
            return -1;
        }
        // "4.0" gets media40 and every other port name gets mediaMgmt.
        m = port == "4.0" ? media40 : mediaMgmt;
        return 0;
    }
    int getstats(const std::string& port, Hal::_mgmt_if_counter_stat& s) override {
        if (failing.count("getstats") != 0) {
            // Fails with 1 where the media calls fail with -1.
            return 1;
        }
        s.bytes_in = port == "4.0" ? bytes40 : bytesMgmt;
        return 0;
    }
    void down() { failing = {"setmedia", "getmedia", "getstats"}; }

    std::set<std::string> failing;
    std::vector<std::string> sets;
    // "mgmt" starts with link down and "4.0" with link up. Tests flip the link fields to drive
    // change reports.
    Status mediaMgmt{"", 0, Hal::SPEED_100, Hal::DUPLEX_HALF, 0, 0};
    Status media40{"", 0, Hal::SPEED_10, Hal::DUPLEX_HALF, 1, 0};
    uint64_t bytesMgmt = 100;
    uint64_t bytes40 = 400;
};

struct Media {
    bool autoneg = false;
    Hal::SPEED speed = Hal::SPEED_UNKNOWN;
    Hal::DUPLEX duplex = Hal::DUPLEX_UNKNOWN;
    bool link = false;
    // Numeric "autoneg speed duplex link". The outputs here show SPEED_10=1, SPEED_100=2,
    // SPEED_1000=3, DUPLEX_HALF=1 and DUPLEX_FULL=2, so the preset "1 3 2 1" is autoneg, 1000,
    // full, link up.
    std::string text() const {
        return std::to_string(autoneg) + " " + std::to_string(speed) + " " + std::to_string(duplex) + " " +
               std::to_string(link);
    }
};

// Works for any type with getmedia(bool&, SPEED&, DUPLEX&, bool&), such as a media object or a
// wrapper.
template <class T>
Media mediaOf(T& m) {
    Media r;
    m.getmedia(r.autoneg, r.speed, r.duplex, r.link);
    return r;
}

// One "ifname:changed " entry per status; for example, a changed mgmt gives "mgmt:1 ".
std::string report(const std::vector<Status>& out) {
    std::string s;
    for (const Status& st : out) {
        s += st.ifname + ":" + std::to_string(st.changed) + " ";
    }
    return s;
}

class LumoMgmt : public ::testing::Test {
protected:
    // eth0's receive bytes are 1000 in this /proc/net/dev, which is where the "0.0" counter in the
    // stats test comes from.
    LumoMgmt() : eth0(hw.sim().netIfs().addNic("eth0")) {
        root.write(
            "/proc/net/dev",
            "Inter-|   Receive |  Transmit\n face |bytes packets\n"
            "  eth0:    1000      10    1    2    0     0          0         3     2000      20    4    5  "
            "  0     6       0          0\n");
    }
    std::size_t debugLines(const std::string& part) {
        std::size_t n = 0;
        for (const auto& l : log.all()) {
            n += l.level == Hal::LOG_LVL_DEBUG && l.text.find(part) != std::string::npos;
        }
        return n;
    }

    HalTest::FixtureRoot root;
    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimNetIf::Nic& eth0;
    HalTest::LogLines log;
    FakeRpc rpc;
};

// With the remote down, reads return presets: "mgmt" gets 1000 full and "4.0" gets 100 full, both
// with autoneg and link. Each object logs one debug line per outage, and mgmt counts three
// failures with pause 1. A failing forcemedia names itself; the next good read logs success and
// resets the count to 0.
TEST_F(LumoMgmt, ProcessorDownGivesPresetsAndOneLineAtEachEndOfTheOutage) {
    rpc.down();
    LUMOMgmtIfMedia mgmt("mgmt", nullptr, rpc);
    LUMOMgmtIfMedia port4("4.0", nullptr, rpc);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("1 3 2 1", mediaOf(mgmt).text());
        EXPECT_EQ("1 2 2 1", mediaOf(port4).text());
    }
    // One line per port object: each keeps its own count.
    EXPECT_EQ(2u, debugLines("LUMOMgmtIfMedia::getmedia - missing remote getmedia support"));
    EXPECT_EQ(3, mgmt.failures());
    EXPECT_EQ(1, mgmt.getPause());

    // A failing set first names itself; a good read ends the outage.
    LUMOMgmtIfMedia fresh("mgmt", nullptr, rpc);
    log.clear();
    fresh.forcemedia(Hal::SPEED_100, Hal::DUPLEX_FULL);
    rpc.failing.clear();
    EXPECT_EQ("0 2 1 0", mediaOf(fresh).text());
    EXPECT_EQ(std::vector<std::string>{std::string("LUMOMgmtIfMedia::forcemedia") + kDown},
              log.with(Hal::LOG_LVL_DEBUG));
    EXPECT_EQ(std::vector<std::string>{"LUMOMgmtIfMedia::getmedia remote getmedia (mgmt) succeeded"},
              log.with(Hal::LOG_LVL_INFO));
    EXPECT_EQ(0, fresh.failures());
}

// The failure count stops at 1001 and the outage logs one line in total. At saturation a
// successful autoneg neither ends the outage nor logs; only a good getmedia does.
TEST_F(LumoMgmt, ASaturatedCountEndsOnlyWithAGoodRead) {
    LUMOMgmtIfMedia mgmt("mgmt", nullptr, rpc);
    rpc.down();
    for (int i = 0; i < 1001; ++i) {
        mgmt.autoneg();
    }
    EXPECT_EQ(1001, mgmt.failures());
    mgmt.autoneg();
    EXPECT_EQ(1001, mgmt.failures());
    EXPECT_EQ(1u, log.all().size());
    rpc.failing.clear();
    mgmt.autoneg();
    EXPECT_EQ(1001, mgmt.failures());
    EXPECT_TRUE(log.with(Hal::LOG_LVL_INFO).empty());
    mediaOf(mgmt);
    EXPECT_EQ(std::vector<std::string>{"LUMOMgmtIfMedia::getmedia remote getmedia (mgmt) succeeded"},
              log.with(Hal::LOG_LVL_INFO));
    EXPECT_EQ(0, mgmt.failures());

    // Below saturation any good call ends the outage, with its own line.
    rpc.down();
    mgmt.autoneg();
    rpc.failing.clear();
    log.clear();
    mgmt.autoneg();
    EXPECT_EQ(std::vector<std::string>{"LUMOMgmtIfMedia::autoneg remote autoneg (mgmt) succeeded"},
              log.with(Hal::LOG_LVL_INFO));
}

// autoneg sends autoneg 1 with speed and duplex 0. forcemedia sends autoneg 0 with the requested
// media. Both ask for link 1.
TEST_F(LumoMgmt, MediaSetsCarryTheRequestedMediaAndEnablingAsksTheService) {
    Hal::TKVMgmtIfSvc svc(rpc);
    LUMOMgmtIfMedia mgmt("mgmt", &svc, rpc);
    mgmt.autoneg();
    mgmt.forcemedia(Hal::SPEED_10, Hal::DUPLEX_HALF);
    EXPECT_EQ((std::vector<std::string>{"mgmt 1 0 0 1", "mgmt 0 1 1 1"}), rpc.sets);

    // The port reports link down (mediaMgmt): disabling is done already.
    rpc.sets.clear();
    // The service reads "mgmt" with link down, so no set is sent. enableIf(1) then sends the read
    // media (100 half) with link 1.
    mgmt.enableIf(0);
    EXPECT_TRUE(rpc.sets.empty());
    EXPECT_EQ(
        std::vector<std::string>{"LUMOMgmtIfMedia::enableIf remote interface state already changed to 0"},
        log.with(Hal::LOG_LVL_INFO));
    mgmt.enableIf(1);
    EXPECT_EQ(std::vector<std::string>{"mgmt 0 2 1 1"}, rpc.sets);

    // Processor down: the presets say link up, so a disable is tried and counted.
    rpc.down();
    rpc.sets.clear();
    mgmt.enableIf(0);
    EXPECT_EQ(std::vector<std::string>{"mgmt 1 3 2 0"}, rpc.sets);
    // The read failed in the service's own "mgmt" object; this one failed the set.
    EXPECT_EQ(1, mgmt.failures());

    // A port name that the attached service does not accept is refused by every call with
    // BadParmSvcErr, with pause 1.
    LUMOMgmtIfMedia other("0.0", &svc, rpc);
    EXPECT_EQ("autoneg: unknown interface: 0.0",
              HalTest::thrownText<Hal::BadParmSvcErr>([&] { other.autoneg(); }));
    EXPECT_EQ("forcemedia: unknown interface: 0.0", HalTest::thrownText<Hal::BadParmSvcErr>([&] {
                  other.forcemedia(Hal::SPEED_10, Hal::DUPLEX_FULL);
              }));
    EXPECT_EQ("enableIf: unknown interface: 0.0",
              HalTest::thrownText<Hal::BadParmSvcErr>([&] { other.enableIf(1); }));
    EXPECT_EQ("getmedia: unknown interface: 0.0",
              HalTest::thrownText<Hal::BadParmSvcErr>([&] { mediaOf(other); }));
    EXPECT_EQ(1, other.getPause());
}

// getall appends only on the calls where it polls: calls 1 and 5 here. The three calls in between
// add nothing. The first poll reports all three ports as changed. In an outage the first poll
// reports presets as changes for "4.0" and "mgmt" while "0.0", taken from eth0, is unchanged.
// Later polls report them as steady.
TEST_F(LumoMgmt, TkvPollsEveryFourthCall) {
    Hal::TKVMgmtIfSvc svc(rpc);
    std::vector<Status> out;
    svc.getall(out);
    EXPECT_EQ("0.0:1 4.0:1 mgmt:1 ", report(out));
    for (int i = 2; i <= 4; ++i) {
        svc.getall(out);
        EXPECT_EQ(3u, out.size());
    }
    out.clear();
    svc.getall(out);
    EXPECT_EQ("0.0:0 4.0:0 mgmt:0 ", report(out));

    // An outage reports the presets once as a change, then steadily.
    rpc.down();
    for (int round = 0; round < 2; ++round) {
        out.clear();
        for (int i = 0; i < 4; ++i) {
            svc.getall(out);
        }
        EXPECT_EQ(round == 0 ? "0.0:0 4.0:1 mgmt:1 " : "0.0:0 4.0:0 mgmt:0 ", report(out));
    }
    EXPECT_EQ(1, out.back().link);
    EXPECT_EQ(Hal::SPEED_1000, out.back().speed);

    EXPECT_EQ(0, svc.getPause("mgmt"));
    std::string name;
    svc.getMgmtAdminIfName(name, false);
    EXPECT_EQ("mgmt", name);
    EXPECT_EQ("eth0", svc.getKernelMgmtDeviceName());
    EXPECT_EQ("TKVMgmtIfSvc::enableIf: unknown interface: 9",
              HalTest::thrownText<Hal::BadParmSvcErr>([&] { svc.enableIf("9", 1); }));
}

// "mgmt" counters come from the remote and "0.0" counters from /proc/net/dev. resetstats takes a
// baseline, so 130 after a reset at 100 reads 30. During an outage each reset is refused with a
// warning, the baseline is kept and reads repeat 30, with a single debug line. Recovery logs one
// success line.
TEST_F(LumoMgmt, TkvCountersFromABaselineThroughAnOutage) {
    Hal::TKVMgmtIfSvc svc(rpc);
    std::string mgmt = "mgmt";
    std::string host = "0.0";
    Hal::_mgmt_if_counter_stat s;
    svc.getstats(mgmt, s);
    EXPECT_EQ(100u, s.bytes_in);
    svc.getstats(host, s);
    EXPECT_EQ(1000u, s.bytes_in);
    svc.resetstats(mgmt);
    rpc.bytesMgmt = 130;
    svc.getstats(mgmt, s);
    EXPECT_EQ(30u, s.bytes_in);

    // Processor down: one debug line, the reset refused, the baseline kept.
    rpc.down();
    for (int i = 0; i < 3; ++i) {
        svc.resetstats(mgmt);
        svc.getstats(mgmt, s);
    }
    EXPECT_EQ(30u, s.bytes_in);
    EXPECT_EQ(1u, debugLines("TKVMgmtIfSvc:requestStats - missing remote getstats support"));
    EXPECT_EQ(3u, log.with(Hal::LOG_LVL_WARNING, "TKVMgmtIfSvc:resetstats failed").size());
    rpc.failing.clear();
    svc.getstats(mgmt, s);
    svc.getstats(mgmt, s);
    EXPECT_EQ(30u, s.bytes_in);
    EXPECT_EQ(std::vector<std::string>{"TKVMgmtIfSvc:requestStats remote getstats succeeded"},
              log.with(Hal::LOG_LVL_INFO));

    std::string eth0name = "eth0";
    EXPECT_EQ("getstats: unknown interface: eth0",
              HalTest::thrownText<Hal::BadParmSvcErr>([&] { svc.getstats(eth0name, s); }));
    EXPECT_EQ("resetstats: unknown interface: eth0",
              HalTest::thrownText<Hal::BadParmSvcErr>([&] { svc.resetstats(eth0name); }));
}

// A service over one media object: "mgmt" at index 0 and nothing else.
TEST_F(LumoMgmt, OneMediaObjectIsTheOnlyInterface) {
    // A service over one media object accepts only "mgmt" and polls it on calls 1 and 5. Counters
    // come from the remote port: a reset at 100 and then 175 gives 75.
    Hal::TKVMgmtIfSvc svc(new Hal::MockMgmtIfMedia("port"), rpc);
    svc.forcemedia("mgmt", Hal::SPEED_1000, Hal::DUPLEX_HALF);
    Media m;
    svc.getmedia("mgmt", m.autoneg, m.speed, m.duplex, m.link);
    EXPECT_EQ("1 3 1 1", m.text());
    for (const char* other : {"0.0", "4.0"}) {
        EXPECT_EQ(std::string("getmedia: unknown interface: ") + other,
                  HalTest::thrownText<Hal::BadParmSvcErr>(
                      [&] { svc.getmedia(other, m.autoneg, m.speed, m.duplex, m.link); }));
    }
    std::vector<Status> out;
    svc.getall(out);
    EXPECT_EQ("mgmt:1 ", report(out));
    for (int i = 0; i < 4; ++i) {
        svc.getall(out);
    }
    EXPECT_EQ("mgmt:1 mgmt:0 ", report(out));

    // Its counters are the remote port's, from index 0's baseline.
    std::string mgmt = "mgmt";
    Hal::_mgmt_if_counter_stat s;
    svc.resetstats(mgmt);
    rpc.bytesMgmt = 175;
    svc.getstats(mgmt, s);
    EXPECT_EQ(75u, s.bytes_in);
}

// The routes come back when the processor's "mgmt" port gets link; the
// addresses live on the kernel device eth0, in a private network namespace.
TEST(LumoMgmtRoutes, MgmtLinkComingUpPutsTheRoutesBack) {
    // Runs in a private network namespace on a veth eth0; returning "SKIP: ..." skips the test.
    // The default route in table 245 is counted through "dst" keys in the JSON from ip.
    HAL_NEEDS_KERNEL_PATH(HalTest::KernelPath::RuleMessages, "the routes put back once \"mgmt\" has link");
    HAL_RUN_ISOLATED(
        []() -> std::string {
            std::string why = HalTest::makeVeth("eth0", "peer0");
            if (!why.empty()) {
                return "SKIP: " + why;
            }
            Hal::Hw::ScopedSimBackend hw;
            hw.sim().netIfs().addNic("eth0");
            Hal::Cmd::ScopedRecordingRunner cmd;
            FakeRpc rpc;
            Hal::TKVMgmtIfSvc svc(rpc);
            Hal::IpAddr addr, gw, any;
            addr.from_string("192.0.2.10");
            gw.from_string("192.0.2.1");
            any.from_string("0.0.0.0");
            HAL_NS_CHECK(svc.newMgmtIpAddr(addr, 24, false) == 0);
            HAL_NS_CHECK(svc.newMgmtRoute(any, 0, gw, nullptr, 0, 5) == 0);
            auto inTable = [] {
                return HalTest::occurrences(HalTest::sh("ip -j -4 route show default table 245"), "\"dst\"");
            };
            std::vector<Status> out;
            svc.getall(out);  // "mgmt" without link
            HalTest::sh("ip route flush table 245");
            rpc.media40.link = 0;  // a change of "4.0" puts nothing back
            // Four calls cover one poll whatever the call count so far.
            for (int i = 0; i < 4; ++i) {
                svc.getall(out);
            }
            HAL_NS_CHECK(inTable() == 0);
            // Only "mgmt" gaining link, seen at its next poll, puts the flushed default route
            // back.
            rpc.mediaMgmt.link = 1;
            for (int i = 0; i < 4; ++i) {
                svc.getall(out);
            }
            HAL_NS_CHECK(inTable() == 1);
            return std::string();
        },
        true);
}

// The processor's client against the RPC library's server on loopback, in a
// private network namespace.
TEST(LumoMgmtRpc, OutageAndRecoveryThroughTheRealClient) {
    HAL_RUN_ISOLATED(
        [] {
            HalTest::FixtureRoot root;
            Hal::Hw::ScopedSimBackend hw;
            hw.sim().netIfs().addNic("eth0");
            HalSim::SimLumoRpcPeer peer;
            HalSim::SimLumoScript script;
            script.speed = 2;
            script.duplex = 1;
            peer.setScript(script);
            if (!peer.start()) {
                return std::string("SKIP: cannot bind the simulated peer to 127.2.0.1:6216");
            }
            HalTest::LogLines log;
            Hal::Time::ScopedFakeSource clock;
            Hal::Cmd::ScopedRecordingRunner runner;
            Hal::TKVMgmtIfSvc svc;
            bool an = false, link = false;
            Hal::SPEED speed = Hal::SPEED_UNKNOWN;
            Hal::DUPLEX duplex = Hal::DUPLEX_UNKNOWN;
            svc.getmedia("mgmt", an, speed, duplex, link);
            HAL_NS_CHECK(speed == Hal::SPEED_100 && duplex == Hal::DUPLEX_HALF);

            // Every media read refused: the presets, one debug line.
            script.failProcs = {102, 105};
            peer.setScript(script);
            for (int i = 0; i < 3; ++i) {
                svc.getmedia("mgmt", an, speed, duplex, link);
                HAL_NS_CHECK(an && speed == Hal::SPEED_1000 && duplex == Hal::DUPLEX_FULL && link);
            }
            HAL_NS_CHECK(log.with(Hal::LOG_LVL_DEBUG, "LUMOMgmtIfMedia::getmedia - missing").size() == 1);
            script.failProcs.clear();
            peer.setScript(script);
            svc.getmedia("mgmt", an, speed, duplex, link);
            HAL_NS_CHECK(speed == Hal::SPEED_100);
            HAL_NS_CHECK(
                log.with(Hal::LOG_LVL_INFO, "LUMOMgmtIfMedia::getmedia remote getmedia (mgmt) succeeded")
                    .size() == 1);
            return std::string();
        },
        true);
}

}  // namespace
