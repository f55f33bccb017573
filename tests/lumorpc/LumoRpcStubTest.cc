// The client stubs against the simulated management processor, over real UDP
// sockets inside a private network namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetNs.h"
#include "SimLumoRpcPeer.h"
#include "dev/sock/lumorpc.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Set only when the build defines __SANITIZE_ADDRESS__. With it, the leak test brackets its loop
// with leak checks; without it, that test only checks one decoded answer.
#define HAL_HAVE_LSAN 1
#endif

using HalSim::SimLumoRpcPeer;

namespace {

// A handle such as the management processor client makes: 0.5 s between
// transmissions, 1 s in all.
CLIENT* makeClient() {
    sockaddr_in sa;
    // Zeroing clears sin_zero and any other padding before the library copies the address.
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(6216);
    // This is the address the simulated peer binds. The skip messages below name the same address.
    inet_pton(AF_INET, "127.2.0.1", &sa.sin_addr);
    // RPC_ANYSOCK makes clntudp_create open its own socket and write the descriptor back into fd.
    // clnt_destroy then closes that socket along with the handle.
    int fd = RPC_ANYSOCK;
    // The timeval passed here is the wait between retransmissions. The call returns null if the
    // handle cannot be made, and callers check for that.
    CLIENT* c = clntudp_create(&sa, LUMORPCPROG, LUMORPCVERS, timeval{0, 500000}, &fd);
    if (c != nullptr) {
        timeval total{1, 0};
        // CLSET_TIMEOUT sets the total time a call may take. A peer that never answers therefore
        // costs each call about one second before the stub returns null.
        clnt_control(c, CLSET_TIMEOUT, reinterpret_cast<char*>(&total));
    }
    return c;
}

}  // namespace

// Calls every stub once in procedure order, then checks both the decoded answers and what the peer
// recorded of each request.
TEST(LumoRpcStubs, EveryProcedureAnswersAndReachesThePeer) {
    // The lambda runs in the private namespace. An empty returned string means pass, and one
    // starting with "SKIP:" reports a skip.
    HAL_RUN_ISOLATED(
        [] {
            SimLumoRpcPeer peer;
            // If the address cannot be bound, the test is skipped rather than failed, so hosts
            // without the namespace support do not report errors.
            if (!peer.start()) {
                return std::string("SKIP: cannot bind the simulated peer to 127.2.0.1:6216");
            }
            CLIENT* c = makeClient();
            HAL_NS_CHECK(c != nullptr);
            char name[] = "mgmt0";
            // Name-addressed arguments are char pointers into the local array. Port-addressed ones
            // are plain integers, and the peer's record of them is checked below (4 for counters,
            // 8 for media).
            mgmt_stats_args sname = name;
            mgmt_media_args mname = name;
            mgmt_stats2_args sport = 4;
            mgmt_media2_args mport = 8;
            // Field order is autoneg, speed, duplex, link, then the name or port, as the checks on
            // calls[9] and calls[12] show.
            mgmt_if_media_status_struct set1 = {TRUE, MGMT_SPEED_NONE, MGMT_DUPLEX_NONE, TRUE, name};
            mgmt_if_media2_status_struct set2 = {FALSE, MGMT_SPEED_100, MGMT_DUPLEX_FULL, TRUE, 4};

            // getversion takes no argument, so it is passed nullptr. The scripted peer answers
            // first 1 and last 2.
            getversion_rslt* v = lumorpcproc_getversion_1(nullptr, c);
            HAL_NS_CHECK(v != nullptr && v->first == 1 && v->last == 2);
            // The six per-operation version queries. They are procedures 1 to 6, and only a
            // non-null answer is required of them.
            HAL_NS_CHECK(lumorpcproc_statsget_getversion_1(nullptr, c) != nullptr);
            HAL_NS_CHECK(lumorpcproc_mediaget_getversion_1(nullptr, c) != nullptr);
            HAL_NS_CHECK(lumorpcproc_mediaset_getversion_1(nullptr, c) != nullptr);
            HAL_NS_CHECK(lumorpcproc_statsget_getversion2_1(nullptr, c) != nullptr);
            HAL_NS_CHECK(lumorpcproc_mediaget_getversion2_1(nullptr, c) != nullptr);
            HAL_NS_CHECK(lumorpcproc_mediaset_getversion2_1(nullptr, c) != nullptr);
            // The collisions value 11 comes from the peer's scripted counters. The name in the
            // answer must echo the requested "mgmt0".
            getstats_rslt* s1 = lumorpcproc_statsget_1(&sname, c);
            HAL_NS_CHECK(s1 != nullptr && s1->status == 0 && s1->getstats_rslt_u.stats.collisions == 11);
            HAL_NS_CHECK(std::string(s1->getstats_rslt_u.stats.ifname) == "mgmt0");
            getmedia_rslt* m1 = lumorpcproc_mediaget_1(&mname, c);
            HAL_NS_CHECK(m1 != nullptr && m1->status == 0 && m1->getmedia_rslt_u.media.speed == MGMT_SPEED_1000);
            HAL_NS_CHECK(lumorpcproc_mediaset_1(&set1, c) != nullptr);
            getstats2_rslt* s2 = lumorpcproc_statsget2_1(&sport, c);
            HAL_NS_CHECK(s2 != nullptr && s2->getstats2_rslt_u.stats.pkts_in == 1 && s2->getstats2_rslt_u.stats.port == 4);
            getmedia2_rslt* m2 = lumorpcproc_mediaget2_1(&mport, c);
            HAL_NS_CHECK(m2 != nullptr && m2->getmedia2_rslt_u.media.port == 8);
            HAL_NS_CHECK(lumorpcproc_mediaset2_1(&set2, c) != nullptr);

            // The peer records procedure numbers in arrival order. The seven version queries come
            // first as 0 to 6, then statsget, mediaget, mediaset, statsget2, mediaget2 and
            // mediaset2 as 101 to 106.
            std::vector<uint32_t> want = {0, 1, 2, 3, 4, 5, 6, 101, 102, 103, 104, 105, 106};
            HAL_NS_CHECK(peer.procs() == want);
            std::vector<HalSim::SimLumoCall> calls = peer.calls();
            // Indexes into calls follow the same order: 7 is statsget by name, 9 is mediaset with
            // set1, 11 is mediaget2 for port 8, and 12 is mediaset2 with set2.
            HAL_NS_CHECK(calls[7].name == "mgmt0" && calls[11].port == 8);
            HAL_NS_CHECK(calls[9].autoneg && calls[9].link && calls[9].name == "mgmt0");
            // On the wire MGMT_SPEED_100 arrives as 2 and MGMT_DUPLEX_FULL as 2.
            HAL_NS_CHECK(!calls[12].autoneg && calls[12].speed == 2 && calls[12].duplex == 2 && calls[12].port == 4);

            // One record per stub, replaced by the next call.
            HalSim::SimLumoScript s = peer.script();
            s.status = 7;
            peer.setScript(s);
            getmedia2_rslt* again = lumorpcproc_mediaget2_1(&mport, c);
            // The stub hands back the same pointer as before, now holding status 7. Any result a
            // caller keeps is overwritten by the next call of that stub, so it must be copied
            // first.
            HAL_NS_CHECK(again == m2 && again->status == 7);

            // Refused before anything is sent.
            std::string longName(17, 'm');
            // Seventeen characters is one more than the name type allows. Encoding fails inside
            // the stub, so it returns null and nothing reaches the peer.
            mgmt_media_args tooLong = &longName[0];
            std::size_t before = peer.calls().size();
            HAL_NS_CHECK(lumorpcproc_mediaget_1(&tooLong, c) == nullptr);
            HAL_NS_CHECK(peer.calls().size() == before);
            clnt_destroy(c);
            return std::string();
        },
        true);
}

TEST(LumoRpcStubs, SilentErrorAndAbsentPeersGiveNull) {
    HAL_RUN_ISOLATED(
        [] {
            CLIENT* c = makeClient();
            HAL_NS_CHECK(c != nullptr);
            // Nobody bound: the port is unreachable.
            HAL_NS_CHECK(lumorpcproc_getversion_1(nullptr, c) == nullptr);
            SimLumoRpcPeer peer;
            if (!peer.start()) {
                return std::string("SKIP: cannot bind the simulated peer to 127.2.0.1:6216");
            }
            // A default script apart from errorReply, which makes the peer reject the call. The
            // stub then returns null, and clnt_sperror still builds a message starting with the
            // given prefix.
            HalSim::SimLumoScript s;
            s.errorReply = true;
            peer.setScript(s);
            HAL_NS_CHECK(lumorpcproc_getversion_1(nullptr, c) == nullptr);
            HAL_NS_CHECK(std::string(clnt_sperror(c, "x")).find("x") == 0);
            // Silent: the handle gives up after its 1 s.
            s.errorReply = false;
            s.silent = true;
            peer.setScript(s);
            mgmt_stats2_args port = 4;
            // With the peer silent, the call ends only when the 1 s total from makeClient runs
            // out.
            HAL_NS_CHECK(lumorpcproc_statsget2_1(&port, c) == nullptr);
            s.silent = false;
            peer.setScript(s);
            // The same handle works again once the peer answers, so a timed-out call leaves it
            // usable.
            HAL_NS_CHECK(lumorpcproc_statsget2_1(&port, c) != nullptr);
            clnt_destroy(c);
            return std::string();
        },
        true);
}

// Every answer of the name-addressed calls carries an allocated name; the
// stubs give the previous one back before the record is reused.
TEST(LumoRpcStubs, RepeatedNameCallsDoNotLeak) {
    // Every answer to statsget and mediaget carries a decoded name. If the stub did not release
    // the previous one before reusing its record, each of the 2000 calls but the last would leave
    // an unreachable buffer.
    HAL_RUN_ISOLATED(
        [] {
            SimLumoRpcPeer peer;
            if (!peer.start()) {
                return std::string("SKIP: cannot bind the simulated peer to 127.2.0.1:6216");
            }
            CLIENT* c = makeClient();
            HAL_NS_CHECK(c != nullptr);
            char name[] = "mgmt0";
            mgmt_stats_args arg = name;
#ifdef HAL_HAVE_LSAN
            // A clean check before the loop makes a finding in the second check point at the loop
            // alone, not at setup of the peer or the handle.
            HAL_NS_CHECK(__lsan_do_recoverable_leak_check() == 0);
#endif
            // A thousand rounds of both name-addressed stubs, so that a leak per call would show
            // up many times over.
            for (int i = 0; i < 1000; ++i) {
                HAL_NS_CHECK(lumorpcproc_statsget_1(&arg, c) != nullptr);
                HAL_NS_CHECK(lumorpcproc_mediaget_1(&arg, c) != nullptr);
            }
#ifdef HAL_HAVE_LSAN
            HAL_NS_CHECK(__lsan_do_recoverable_leak_check() == 0);
#else
            // Without the sanitizer the test still shows the answers decoded.
            HAL_NS_CHECK(std::string(lumorpcproc_statsget_1(&arg, c)->getstats_rslt_u.stats.ifname) == "mgmt0");
#endif
            clnt_destroy(c);
            return std::string();
        },
        true);
}
