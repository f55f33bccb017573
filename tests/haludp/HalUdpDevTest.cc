// The remote HAL datagram device against the simulated datagram service, on
// real loopback sockets inside a private network namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Eventually.h"
#include "LogLines.h"
#include "NetNs.h"
#include "SimHalUdpPeer.h"
#include "base/TimeSource.h"
#include "dev/mp/HalUdpDev.h"

using Hal::HalUdpDev;
using Hal::HalUdpDevErr;
using Hal::hal_udp_msg_t;
using HalSim::SimHalUdpFaults;
using HalSim::SimHalUdpPeer;

namespace {

// Faults are set before start so the simulated service misbehaves from its first datagram; a
// failed bind yields a SKIP message rather than a failure.
void inPrivateNetwork(const SimHalUdpFaults& faults, std::function<std::string(SimHalUdpPeer&)> body) {
    HAL_RUN_ISOLATED(
        [&] {
            SimHalUdpPeer peer;
            peer.setFaults(faults);
            if (!peer.start()) {
                return std::string("SKIP: cannot bind the simulated service to 127.2.0.1:6602");
            }
            return body(peer);
        },
        true);
}

// Payload byte i holds i truncated to eight bits, so any byte checked later has a known value,
// e.g. byte 50 is 50.
hal_udp_msg_t requestMsg() {
    hal_udp_msg_t m;
    std::memset(&m, 0, sizeof m);
    m.hdr1 = 0x01020304;
    m.hdr2 = 0x0a0b0c0d;
    for (std::size_t i = 0; i < sizeof m.payload; ++i) {
        m.payload[i] = static_cast<uint8_t>(i);
    }
    return m;
}

// The error text of remoteCmd, or "" when it returned.
std::string remoteError(HalUdpDev& dev, hal_udp_msg_t& req, hal_udp_msg_t& reply, int& n) {
    // n is written only when remoteCmd returns; on a throw it keeps the caller's value.
    try {
        n = dev.remoteCmd(&req, &reply);
        return "";
    } catch (const HalUdpDevErr& e) {
        return e.what();
    }
}

// The code is printed as 32-bit hex, so -1 shows as 0xffffffff, just as -2 shows as 0xfffffffe in
// the error test.
const char kServerError[] = "HalUdpDev: Remote HAL UDP server error (error code:0xffffffff)";

}  // namespace

// Every case must accept the answer: a full 2060-byte echo, a 100-byte answer (n then reports
// 100), and a real answer arriving after another sender's datagram.
TEST(HalUdpDev, AnswersCarryingTheCheckWordAreTaken) {
    struct Case {
        const char* what;
        SimHalUdpFaults faults;
        int size;
    } cases[] = {
        {"echo", {}, 2060},
        {"short answer", {false, false, 100, false}, 100},
        {"another sender first", {false, false, 0, true}, 2060},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        inPrivateNetwork(k.faults, [&](SimHalUdpPeer& peer) {
            HalUdpDev dev;
            hal_udp_msg_t req = requestMsg();
            hal_udp_msg_t reply;
            std::memset(&reply, 0, sizeof reply);
            int n = 0;
            std::string err = remoteError(dev, req, reply, n);
            HAL_NS_CHECK(err.empty());
            HAL_NS_CHECK(n == k.size);
            // The request was turned to network order in place.
            HAL_NS_CHECK(req.magic == htonl(Hal::kHalUdpMagic) && req.hdr1 == htonl(0x01020304) &&
                         req.hdr2 == htonl(0x0a0b0c0d));
            // The reply is handed back in host order, unlike the request left in network order.
            HAL_NS_CHECK(reply.magic == Hal::kHalUdpMagic && reply.hdr1 == 0x01020304 && reply.hdr2 == 0x0a0b0c0d);
            // The real answer's payload, not the other sender's inverted copy.
            HAL_NS_CHECK(reply.payload[1] == 1 && reply.payload[50] == 50);
            std::vector<std::vector<uint8_t>> got = peer.received();
            // Whatever the answer, the service saw exactly one full-size request.
            HAL_NS_CHECK(got.size() == 1 && got[0].size() == 2060);
            const std::vector<uint8_t>& wire = got[0];
            // Bytes 4 to 7 on the wire are hdr1 in big-endian order, and byte 13 carries payload
            // byte 1.
            HAL_NS_CHECK(wire[4] == 1 && wire[5] == 2 && wire[6] == 3 && wire[7] == 4 && wire[13] == 1);
            return std::string();
        });
    }
}

// A wrong check word and no answer at all both end in the same server error with code -1.
TEST(HalUdpDev, WrongCheckWordOrSilenceThrows) {
    SimHalUdpFaults wrong;
    wrong.wrongCheck = true;
    inPrivateNetwork(wrong, [](SimHalUdpPeer&) {
        HalUdpDev dev;
        hal_udp_msg_t req = requestMsg(), reply;
        int n = 0;
        HAL_NS_CHECK(remoteError(dev, req, reply, n) == kServerError);
        return std::string();
    });
    SimHalUdpFaults silent;
    silent.silent = true;
    inPrivateNetwork(silent, [](SimHalUdpPeer& peer) {
        HalTest::LogLines log;
        // The fake clock lets the device's two-to-three second wait pass without real sleeping;
        // the slept bounds check that wait.
        Hal::Time::ScopedFakeSource clock;
        HalUdpDev dev;
        hal_udp_msg_t req = requestMsg(), reply;
        int n = 0;
        HAL_NS_CHECK(remoteError(dev, req, reply, n) == kServerError);
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_DEBUG, "HalUdpSock timer expired."));
        HAL_NS_CHECK(clock.fake().slept() >= std::chrono::seconds(2));
        HAL_NS_CHECK(clock.fake().slept() < std::chrono::seconds(3));
        // The device's wait passed on the fake clock; the peer's thread
        // records the datagram in its own real time.
        HAL_NS_CHECK(HalTest::eventually([&] { return peer.received().size() == 1; }));
        return std::string();
    });
}

TEST(HalUdpDev, OneWayRequestAndOneDevicePerHost) {
    inPrivateNetwork(SimHalUdpFaults(), [](SimHalUdpPeer& peer) {
        HalUdpDev dev;
        hal_udp_msg_t req = requestMsg();
        // request sends one way and returns the 2060 bytes sent, also converting the message to
        // network order.
        HAL_NS_CHECK(dev.request(&req) == 2060);
        HAL_NS_CHECK(req.magic == htonl(Hal::kHalUdpMagic) && req.hdr1 == htonl(0x01020304));
        try {
            // A second device on the same host cannot bind; the message's 0x62 is EADDRINUSE in
            // hex, matching getCode.
            HalUdpDev second;
            return std::string("a second device bound the same port");
        } catch (const HalUdpDevErr& e) {
            HAL_NS_CHECK(std::string(e.what()) == "HalUdpDev: Hal UDP Dev Socket Open Failed (error code:0x62)");
            HAL_NS_CHECK(e.getCode() == EADDRINUSE);
        }
        (void)peer;
        return std::string();
    });
}

TEST(HalUdpDevErr, MessagesAndCodes) {
    // A coded error prefixes "HalUdpDev: " and appends the code as 32-bit hex.
    HalUdpDevErr coded("text", -2);
    EXPECT_STREQ(coded.what(), "HalUdpDev: text (error code:0xfffffffe)");
    EXPECT_EQ(coded.getCode(), -2);
    std::ostringstream os;
    os << "free text";
    // Built from a stream, the error has code 0 and no code suffix.
    HalUdpDevErr plain(os);
    EXPECT_STREQ(plain.what(), "HalUdpDev: free text");
    EXPECT_EQ(plain.getCode(), 0);
}
