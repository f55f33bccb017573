// The management processor client against the simulated peer inside a
// private network namespace: which procedure each negotiated version leads
// to, the failure ladder on the fake clock, and its repair commands.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Eventually.h"
#include "LogLines.h"
#include "NetNs.h"
#include "SimLumoRpcPeer.h"
#include "base/CommandRunner.h"
#include "base/TimeSource.h"
#include "dev/mp/LumoctlClntDev.h"

using Hal::LumoctlClntDev;
using HalSim::SimLumoRpcPeer;
using HalSim::SimLumoScript;

namespace {

// The runner records whole command strings, so the expectations below compare these exactly. Any
// change to the text has to be made here too.
const char kUpdate[] = "/opt/Norv/lumo/packages/lumo_ipkg -update > /dev/null 2>&1";
const char kRestart[] =
    "/usr/bin/ssh -o BatchMode=yes lumo-mp /etc/init.d/lumoctl restart > /dev/null 2>&1";

// Constructed inside the isolated child, so each scenario starts with a fresh peer, log capture,
// fake clock and recording runner.
struct World {
    SimLumoRpcPeer peer;
    HalTest::LogLines log;
    Hal::Time::ScopedFakeSource clock;
    Hal::Cmd::ScopedRecordingRunner runner;
};

// Runs `body` in a private network with the peer started on `script`.
void inPrivateNetwork(const SimLumoScript& script, std::function<std::string(World&)> body) {
    HAL_RUN_ISOLATED(
        [&] {
            World w;
            // The script is set before start, so even the first request is answered by it.
            w.peer.setScript(script);
            if (!w.peer.start()) {
                return std::string("SKIP: cannot bind the simulated peer to 127.2.0.1:6216");
            }
            return body(w);
        },
        true);
}

// Keeps only the data procedures, numbered 101 and up, and drops the version queries 0 to 6. An
// empty result means nothing reached the data stage.
std::vector<uint32_t> dataProcs(SimLumoRpcPeer& peer) {
    std::vector<uint32_t> out;
    for (uint32_t p : peer.procs()) {
        if (p >= 101) {
            out.push_back(p);
        }
    }
    return out;
}

bool recorded(Hal::Cmd::RecordingRunner& rec, const std::string& cmd) {
    // Repair commands may be recorded after the failing call returns, so this polls until the
    // exact string appears or the wait gives up.
    return HalTest::eventually([&] {
        for (const std::string& c : rec.commands()) {
            if (c == cmd) {
                return true;
            }
        }
        return false;
    });
}

}  // namespace

// Traced from the table: with service version 2 and media query answer 2, the client asks query 5
// and calls 105 by port ("mgmt0" and the long mgmt name give 4, "4.0/1" gives 8). Media answers 1
// or 3 lead to 102 by name. Service version 3 asks query 2 instead, yet still calls 105 on port 4.
TEST(LumoctlClntDev, NegotiatedVersionsChooseTheProcedure) {
    struct Case {
        const char* what;
        int serviceLast;
        int mediaGetLast;  // answered to the media version query
        const char* ifname;
        uint32_t versionProc;  // the media version query asked
        uint32_t dataProc;
        uint16_t port;     // for a port-addressed call
        const char* name;  // for a name-addressed call
    } cases[] = {
        {"mgmt name by port", 2, 2, "mgmt0", 5, 105, 4, ""},
        {"slot name by port", 2, 2, "4.0/1", 5, 105, 8, ""},
        {"long mgmt name by its prefix", 2, 2, "mgmt-0123456789abcdef", 5, 105, 4, ""},
        {"older media query by name", 2, 1, "mgmt0", 5, 102, 0, "mgmt0"},
        {"newer media query by name", 2, 3, "mgmt0", 5, 102, 0, "mgmt0"},
        {"older service", 3, 2, "mgmt0", 2, 105, 4, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SimLumoScript s;
        s.rpcLast = k.serviceLast;
        // Indexes 2 and 5 are the name-addressed and port-addressed media version queries,
        // scripted alike.
        s.opLast[2] = s.opLast[5] = k.mediaGetLast;
        // The peer's own name is returned only in name-addressed answers, which is why only the
        // 102 cases expect it in m.ifname.
        s.ifname = "mgmt0-peer";
        inPrivateNetwork(s, [&](World& w) {
            LumoctlClntDev dev;
            Hal::MgmtIfSvc::MediaStatus m;
            HAL_NS_CHECK(dev.lumorpc_getmedia(k.ifname, m) == 0);
            // One service version query, one media version query, then the data call.
            std::vector<uint32_t> want = {0, k.versionProc, k.dataProc};
            HAL_NS_CHECK(w.peer.procs() == want);
            HalSim::SimLumoCall call = w.peer.calls().back();
            HAL_NS_CHECK(call.port == k.port && call.name == k.name);
            HAL_NS_CHECK(m.autoneg == 1 && m.speed == Hal::SPEED_1000 && m.duplex == Hal::DUPLEX_FULL && m.link == 1);
            HAL_NS_CHECK(m.ifname == (k.dataProc == 102 ? "mgmt0-peer" : ""));
            // A success leaves the failure ladder at tick 0.
            HAL_NS_CHECK(dev.getTick() == 0);
            return std::string();
        });
    }
}

TEST(LumoctlClntDev, CountersAndMediaChangesCarryTheirFields) {
    SimLumoScript s;
    s.opLast[1] = 1;  // the name-addressed counters, in case the service were older
    s.opLast[4] = 1;  // counters by name, media change by port
    inPrivateNetwork(s, [](World& w) {
        LumoctlClntDev dev;
        Hal::_mgmt_if_counter_stat st;
        // spare is not part of the wire record. Keeping 77 shows the client writes only the
        // counters it received.
        st.spare = 77;
        HAL_NS_CHECK(dev.lumorpc_getstats("mgmt0", st) == 0);
        HAL_NS_CHECK(st.pkts_in == 1 && st.bytes_in == 2 && st.drops_out == 10 && st.collisions == 11);
        HAL_NS_CHECK(st.spare == 77);
        Hal::MgmtIfSvc::MediaStatus m;
        // The ifname field is not used for a port-addressed change. The port comes from the name
        // passed in, and "mgmt1" is sent as port 4.
        m.ifname = "not sent";
        m.autoneg = 0;
        m.speed = Hal::SPEED_100;
        m.duplex = Hal::DUPLEX_HALF;
        m.link = 1;
        HAL_NS_CHECK(dev.lumorpc_setmedia("mgmt1", m) == 0);
        // Operations already negotiated are not asked again.
        HAL_NS_CHECK(dev.lumorpc_getstats("mgmt0", st) == 0);
        // Order traced: 0, then query 4 answered 1, so counters go by name as 101. Then query 6
        // and 106 by port. The second getstats goes straight to 101 with no new queries.
        std::vector<uint32_t> want = {0, 4, 101, 6, 106, 101};
        HAL_NS_CHECK(w.peer.procs() == want);
        HalSim::SimLumoCall set = w.peer.calls()[4];
        // On the wire SPEED_100 arrives as 2 and DUPLEX_HALF as 1.
        HAL_NS_CHECK(!set.autoneg && set.speed == 2 && set.duplex == 1 && set.link && set.port == 4);
        return std::string();
    });
}

// The script sends media queries by name. A name outside the accepted forms throws, and a name
// that is too long returns -1 with a log line. Neither counts on the ladder, sends a data call or
// runs a command.
TEST(LumoctlClntDev, BadNamesAreTheCallersFault) {
    SimLumoScript s;
    s.opLast[5] = 1;  // media query by name, counters by port
    inPrivateNetwork(s, [](World& w) {
        LumoctlClntDev dev;
        Hal::_mgmt_if_counter_stat st;
        try {
            dev.lumorpc_getstats("eth0", st);
            return std::string("no error for eth0");
        } catch (const Hal::LumoClntDevBadParmErr& e) {
            HAL_NS_CHECK(std::string(e.what()) == "LumoClntDev: Bad Parameter ");
        }
        HAL_NS_CHECK(dev.getTick() == 0);

        Hal::MgmtIfSvc::MediaStatus m;
        // Seventeen characters, one over the limit of the name type.
        HAL_NS_CHECK(dev.lumorpc_getmedia("mgmt0123456789abc", m) == -1);
        HAL_NS_CHECK(w.log.has(Hal::LOG_LVL_ERR, "(getmedia_v_1) interface name longer than 16"));
        HAL_NS_CHECK(dev.getTick() == 0);
        HAL_NS_CHECK(dataProcs(w.peer).empty());
        HAL_NS_CHECK(w.runner.rec().commands().empty());
        // Sixteen characters still go.
        HAL_NS_CHECK(dev.lumorpc_getmedia("mgmt0123456789ab", m) == 0);
        HAL_NS_CHECK(w.peer.calls().back().name == "mgmt0123456789ab");
        return std::string();
    });
}

TEST(LumoctlClntDev, FailureLadderUpdatesThenRestartsThePeer) {
    SimLumoScript s;
    s.errorReply = true;
    inPrivateNetwork(s, [](World& w) {
        LumoctlClntDev dev;
        Hal::MgmtIfSvc::MediaStatus m;
        // Each call fails because the peer rejects every request, so every step climbs or holds
        // the ladder.
        auto fail = [&] { return dev.lumorpc_getmedia("mgmt0", m) == -1; };
        struct Step {
            int advanceSec;  // on the fake clock before the failing call
            int tick;
            int retries;
        } steps[] = {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {14, 3, 0}, {1, 4, 0},
                     {0, 5, 0}, {9, 5, 0},  {1, 6, 0}, {0, 2, 1}};
        // Expected trace: ticks 1 to 3 come at once, and tick 3 runs the update. The next failure
        // holds at 3 until 15 s have passed on the fake clock. Ticks 4 and 5 follow, and tick 5
        // runs the restart, which holds for 10 s. The failure after tick 6 starts a new cycle at
        // tick 2 with one update retry counted.
        int n = 0;
        for (const Step& st : steps) {
            w.clock.advance(std::chrono::seconds(st.advanceSec));
            HAL_NS_CHECK(fail());
            // Returns a message naming the step and the values seen, which pinpoints where the
            // ladder went off the table.
            if (dev.getTick() != st.tick || dev.getUpdateRetries() != st.retries) {
                return "step " + std::to_string(n) + ": tick " + std::to_string(dev.getTick()) + ", retries " +
                       std::to_string(dev.getUpdateRetries());
            }
            if (n == 2) {
                HAL_NS_CHECK(recorded(w.runner.rec(), kUpdate));
            }
            if (n == 5) {
                HAL_NS_CHECK(recorded(w.runner.rec(), kRestart));
            }
            ++n;
        }
        HAL_NS_CHECK(w.log.has(Hal::LOG_LVL_NOTICE, "missing remote RPC support - initiate LUMO software check"));
        HAL_NS_CHECK(w.log.has(Hal::LOG_LVL_DEBUG, "LumoctlClntDev: remote request failed :  getRpcVersion"));

        HalSim::SimLumoScript ok = w.peer.script();
        ok.errorReply = false;
        w.peer.setScript(ok);
        HAL_NS_CHECK(dev.lumorpc_getmedia("mgmt0", m) == 0);
        // Success clears the tick but keeps the retry count from the earlier cycle.
        HAL_NS_CHECK(dev.getTick() == 0 && dev.getUpdateRetries() == 1);
        // One update and one restart; the cycle's next update waits for a failure at tick 2.
        HAL_NS_CHECK(w.runner.rec().commands().size() == 2);
        return std::string();
    });
}

TEST(LumoctlClntDev, RepairCommandThatCannotStartIsLogged) {
    inPrivateNetwork(SimLumoScript(), [](World& w) {
        // The recording runner reports -1 for every command, and remoteUpdate is expected to log
        // that status.
        w.runner.rec().setResult(-1);
        LumoctlClntDev dev;
        dev.remoteUpdate();
        HAL_NS_CHECK(HalTest::eventually(
            [&] { return w.log.has(Hal::LOG_LVL_ERR, "RPC control command failed : status = -1"); }));
        return std::string();
    });
}

TEST(LumoctlClntDev, OldServiceIsAcceptedAfterThreeCycles) {
    SimLumoScript s;
    // The peer offers only version 1, below the version the client asks for, so each call fails
    // before any data procedure.
    s.rpcLast = 1;
    inPrivateNetwork(s, [](World& w) {
        LumoctlClntDev dev;
        Hal::MgmtIfSvc::MediaStatus m;
        int calls = 0;
        // Twenty seconds a step is longer than every wait on the ladder, so each call can move it
        // on. The 40-call cap ends the loop if the retry count never reaches 3.
        while (dev.getUpdateRetries() < 3 && calls < 40) {
            w.clock.advance(std::chrono::seconds(20));
            HAL_NS_CHECK(dev.lumorpc_getmedia("mgmt0", m) == -1);
            HAL_NS_CHECK(dataProcs(w.peer).empty());
            ++calls;
        }
        HAL_NS_CHECK(dev.getUpdateRetries() == 3);
        // The fall-back warning must not appear before the call that accepts the older version.
        HAL_NS_CHECK(!w.log.has(Hal::LOG_LVL_WARNING, "exceeded"));
        HAL_NS_CHECK(dev.lumorpc_getmedia("mgmt0", m) == 0);
        HAL_NS_CHECK(w.log.has(Hal::LOG_LVL_WARNING,
                               "LumoctlClntDev: RPC version(2) update retries(3) exceeded - revert to older version(1)"));
        HAL_NS_CHECK(dev.getUpdateRetries() == 0 && dev.getRpcVersionLast() == 1 && dev.getTick() == 0);
        // An older service is asked for its operations by name-addressed queries.
        std::vector<uint32_t> procs = w.peer.procs();
        HAL_NS_CHECK(procs.size() >= 2 && procs[procs.size() - 2] == 2);
        // Three updates and three restarts, all through the runner.
        HAL_NS_CHECK(HalTest::eventually([&] { return w.runner.rec().commands().size() == 6; }));
        return std::string();
    });
}

TEST(LumoctlClntDev, PeerStatusIsReturnedAndLeavesTheLadder) {
    SimLumoScript s;
    s.errorReply = true;
    inPrivateNetwork(s, [](World& w) {
        LumoctlClntDev dev;
        Hal::MgmtIfSvc::MediaStatus m;
        // One rejected call puts the ladder at tick 1.
        HAL_NS_CHECK(dev.lumorpc_getmedia("mgmt0", m) == -1);
        HAL_NS_CHECK(dev.getTick() == 1);
        SimLumoScript st = w.peer.script();
        st.errorReply = false;
        st.status = 5;
        w.peer.setScript(st);
        // A status from the peer is returned to the caller as it is and logged. It neither clears
        // nor advances the tick.
        HAL_NS_CHECK(dev.lumorpc_getmedia("mgmt0", m) == 5);
        HAL_NS_CHECK(dev.getTick() == 1);
        HAL_NS_CHECK(!w.log.with(Hal::LOG_LVL_ERR, "LumoctlClntDev (getmedia_v2_1) error=0x5 : getmedia_v2_1").empty());
        // Counter queries are answered 1, so getstats goes by name and gets status 0x1f with no
        // body. c is expected to read zero rather than keep the peer's counters.
        st.opLast[1] = st.opLast[4] = 1;
        st.status = 0x1f;
        w.peer.setScript(st);
        Hal::_mgmt_if_counter_stat c;
        HAL_NS_CHECK(dev.lumorpc_getstats("mgmt0", c) == 0x1f);
        HAL_NS_CHECK(!w.log.with(Hal::LOG_LVL_ERR, "LumoctlClntDev error=0x1f : getstats_v_1").empty());
        HAL_NS_CHECK(c.pkts_in == 0);
        return std::string();
    });
}

TEST(LumoctlClntDev, TakenClientPortFallsBackToTheLibrarySocket) {
    inPrivateNetwork(SimLumoScript(), [](World& w) {
        int taken = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(6215);
        inet_pton(AF_INET, "127.2.0.2", &sa.sin_addr);
        HAL_NS_CHECK(::bind(taken, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0);
        LumoctlClntDev dev;
        HAL_NS_CHECK(w.log.has(Hal::LOG_LVL_INFO, "LumoctlClntDev: use RPC default. "));
        HAL_NS_CHECK(dev.getSock() == -1 && dev.hasClient());
        Hal::MgmtIfSvc::MediaStatus m;
        HAL_NS_CHECK(dev.lumorpc_getmedia("mgmt0", m) == 0);
        ::close(taken);
        return std::string();
    });
}

TEST(LumoctlClntDev, OwnSocketIsBoundToTheClientAddress) {
    inPrivateNetwork(SimLumoScript(), [](World& w) {
        LumoctlClntDev dev;
        HAL_NS_CHECK(dev.getSock() >= 0 && !w.log.has("use RPC default"));
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        HAL_NS_CHECK(::getsockname(dev.getSock(), reinterpret_cast<sockaddr*>(&sa), &len) == 0);
        // When the port is free, the client's own socket is bound to port 6215 and used for the
        // call.
        HAL_NS_CHECK(ntohs(sa.sin_port) == 6215);
        Hal::MgmtIfSvc::MediaStatus m;
        HAL_NS_CHECK(dev.lumorpc_getmedia("mgmt0", m) == 0);
        return std::string();
    });
}

TEST(LumoctlClntDevErr, MessagesAndCodes) {
    Hal::LumoctlClntDevErr coded("no peer", 0x2a);
    // A code is appended in hex after the message. The stream form below has no code suffix and
    // reports code 0.
    EXPECT_STREQ(coded.what(), "LumoctlClntDev: no peer (error code:0x2a)");
    EXPECT_EQ(coded.getCode(), 0x2a);
    std::ostringstream os;
    os << "free text";
    Hal::LumoctlClntDevErr plain(os);
    EXPECT_STREQ(plain.what(), "LumoctlClntDev: free text");
    EXPECT_EQ(plain.getCode(), 0);
}
