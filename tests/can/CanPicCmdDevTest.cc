/*
 * Tests of the CAN PIC command device against the fixture's simulated daemon and PICs. They cover
 * what construction asks for and keeps, how construction fails, the bytes a command carries, the
 * checks on an answer in their order, and how raw and non-raw devices refuse each other's calls.
 * Faults are set on the daemon before each call. Calls that block on the 5-s waits run through
 * inThread while advanceUntil moves the fixture's clock until they finish. Every expected datagram
 * starts with an 8-byte header whose byte 2 is the request, byte 5 the bus and bytes 6–7 the port,
 * big-endian (4, 0x10 is 1040).
 */
#include <unistd.h>

#include <chrono>

#include "CanFixture.h"
#include "LogLines.h"
#include "base/HalRoot.h"
#include "dev/can/MkCanPicCmdDev.h"

namespace {

using CanTest::Bytes;
using CanTest::canErr;

// Socket file of the non-raw bus-1 device at port 1040; the tests check it through
// Hal::rootedPath, so it lives under the test root.
const char kBus1Path[] = "/var/run/morid.libhal.1040.1";

// True when the rooted path exists in any form; used to show that a device's socket file exists
// only while the device lives.
bool exists(const std::string& path) {
    return ::access(Hal::rootedPath(path).c_str(), F_OK) == 0;
}

// No members of its own: the daemon, the two PICs, the clock and the thread helpers all come from
// CanTest::Fixture.
class CanPicCmd : public CanTest::Fixture {};

TEST_F(CanPicCmd, ConstructionAsksForTheIdsAndHoldsItsSocketFileWhileItLives) {
    {
        // Non-raw device on bus 1: construction sends the ids request and fills the ids from the
        // reply.
        Hal::MkCanPicCmdDev<1040, false, 1> dev;
        EXPECT_TRUE(exists(kBus1Path));
        // The ids request is the header alone: request 6, bus 1, port 1040, sent from the device's
        // own socket path.
        ASSERT_TRUE(daemonGot(1));
        EXPECT_EQ((Bytes{8, 1, 6, 0, 0, 1, 4, 0x10}), daemon.received()[0].bytes);
        EXPECT_EQ(Hal::rootedPath(kBus1Path), daemon.received()[0].sender);
        EXPECT_EQ(13, dev.getHostCanId());
        EXPECT_EQ(14, dev.getPICCanId());
        EXPECT_EQ(15, dev.getSPRCanId());
        // Slot is derived from the host id: 13 / 4 + 1 = 4.
        EXPECT_EQ(4, dev.getSlotId());
    }
    EXPECT_FALSE(exists(kBus1Path));

    // A raw device never asks.
    daemon.clearReceived();
    {
        // A raw device sends no ids request, so the host id stays 0 and the slot works out to 0 /
        // 4 + 1 = 1; it still binds its socket file.
        Hal::MkCanPicCmdDev<1040, true, 2> raw;
        EXPECT_EQ(0, raw.getHostCanId());
        EXPECT_EQ(1, raw.getSlotId());
        EXPECT_TRUE(exists("/var/run/morid.libhal.1040.2"));
    }
    EXPECT_TRUE(daemon.received().empty());

    // Slot from host id by integer division: 0 and 3 give 1, 4 and 7 give 2, 28 and 31 give 8.
    for (uint8_t host : {0, 3, 4, 7, 28, 31}) {
        daemon.setIds(2, {host, 1, 2});
        // The plain constructor (port, raw flag, bus, name) behaves like the template form.
        Hal::CanPicCmdDev dev(1040, false, 2, "t");
        EXPECT_EQ(host / 4 + 1, dev.getSlotId()) << int(host);
    }
}

// Each failure leaves no socket file behind.
TEST_F(CanPicCmd, ConstructionFailures) {
    // One failing construction: idsStatus is the daemon's status for the ids request, cutTo the
    // length the ids reply is cut to, silent a daemon that never replies.
    struct Case {
        unsigned short bus;
        uint8_t idsStatus;
        std::size_t cutTo;  // 0: whole
        bool silent;
        const char* text;
        int code;
    } cases[] = {
        {3, 0, 0, false, "CanPicDev: invalid can bus (error code:0x3)", 3},
        {0, 0, 0, false, "CanPicDev: invalid can bus (error code:0x0)", 0},
        {1, 8, 0, false, "CanPicDev: CAN bus 1 unresponsive (error code:0x8)", 8},
        {2, 11, 0, false, "CanPicDev: CAN bus 2 unresponsive (error code:0xb)", 11},
        {1, 0, 10, false, "CanPicDev: Get Can IDs Response too short (error code:0x8)", 8},
        {1, 0, 7, false, "CanPicDev: Get CAN IDs response too short (error code:0x7)", 7},
        {1, 0, 0, true, "CanPicDev: Get CAN IDs response too short (error code:0x0)", 0},
    };
    // Buses 0 and 3 are refused with the bus as code; a daemon status is passed through as the
    // code; the two cut lengths give the two differently worded messages listed; no reply gives
    // code 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HalSim::SimCanFaults f;
        f.idsStatus = c.idsStatus;
        if (c.cutTo != 0) {
            f.cutTo = c.cutTo;
        }
        f.silent = c.silent;
        daemon.setFaults(f);
        std::string path = "/var/run/morid.libhal.1040." + std::to_string(c.bus);
        // Run in a thread because the silent case blocks in the reply wait until the clock is
        // advanced past it.
        auto made =
            inThread([&] { return canErr([&] { Hal::CanPicCmdDev dev(1040, false, c.bus, "libhal"); }); });
        advanceUntil([&] { return ready(made); });
        CanTest::Thrown got = made.get();
        EXPECT_EQ(c.text, got.text);
        EXPECT_EQ(c.code, got.code);
        // The failed device must remove its socket file before the exception leaves.
        EXPECT_FALSE(exists(path));
    }
}

// The request as sent and the answer as kept: the device sets source,
// destination and the fields it owns, and keeps the flag bits.
TEST_F(CanPicCmd, CommandGoesToThePicAndItsAnswerIsKept) {
    Hal::MkCanPicCmdDev<1040, false, 1> dev;
    HalTest::LogLines log;
    morid::CanUdp req, rsp;
    req.cmd = 0x80;
    req.dst = 0x80 | 0x55;
    req.src = 0x80;
    req.seq = 0x05;  // bit 0 set, seq 2
    req.len = 0xf0;
    req.data[0] = 0x30;  // a release: the PIC answers two bytes
    req.data[1] = 0;
    req.data[2] = 0x77;  // beyond the length, not sent
    // The code 0x30 and the count 3 given here override the low bits of req.cmd and the whole of
    // req.len.
    dev.exeCmd(req, rsp, 0x30, 3);
    ASSERT_TRUE(daemonGot(2));
    Bytes sent = daemon.received()[1].bytes;
    // After the header (request 1, bus 1, port 1040): code byte 0xb0 = 0x80 | 0x30, destination
    // 0x8e = 0x80 | 14, source 0x8d = 0x80 | 13, sequence byte 0x04, length 0x03, then exactly
    // three data bytes.
    EXPECT_EQ((Bytes{8, 1, 1, 0, 0, 1, 4, 0x10, 0, 0xb0, 0x8e, 0x8d, 0x04, 0x03, 0x30, 0, 0x77}), sent);
    // The request is written back: its length byte becomes 3 in place of 0xf0.
    EXPECT_EQ(0x03, req.len);
    EXPECT_EQ(0x30, rsp.code());
    EXPECT_EQ(kOwnPic, rsp.srcId());
    EXPECT_EQ(13, rsp.dstId());
    EXPECT_EQ(2, rsp.seqNo());
    // The PIC answers a release (0x30) with two data bytes.
    EXPECT_EQ(2, rsp.dataLen());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "1.1040] cmd:0x30 src:0xd dst:0xe\n"));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "1.1040] rsp:0x30 src:0xe dst:0xd seq:2 useq:0\n"));

    // Remote: to the named PIC; the command forms agree.
    dev.remoteCanCmd(req, rsp, 0x31, 1, kRemotePic, true);
    // With true the command goes to the named remote PIC, which answers it.
    EXPECT_EQ(kRemotePic, rsp.srcId());
    dev.remoteCanCmd(req, rsp, 0x31, 1, kRemotePic, false);
    // With false the same call goes to the own PIC although a remote one is named.
    EXPECT_EQ(kOwnPic, rsp.srcId());
    // Own PIC: the exeCmd and the false call; remote PIC: the true call only.
    EXPECT_EQ(2u, ownPic.commands().size());
    EXPECT_EQ(1u, remotePic.commands().size());

    // A length the frame cannot hold never leaves.
    EXPECT_EQ("CanPicDev: CAN frame data length above 8 (error code:0x9)",
              canErr([&] { dev.exeCmd(req, rsp, 0x31, 9); }).text);
    // Four datagrams: ids request, exeCmd and the two remote calls; the length-9 call throws
    // before sending.
    ASSERT_TRUE(daemonGot(4));
    EXPECT_EQ(4u, daemon.received().size());
}

// The checks of an answer, in order; `rsp` is left alone by the failures
// before the frame is copied.
TEST_F(CanPicCmd, AnswerChecks) {
    // Suffix every "Command failed" message carries: the command and the host and PIC ids.
    const std::string cmd = " cmd:0x31 src:0xd dst:0xe";
    // One answer fault; rspFilled tells whether the reply frame was copied into rsp before the
    // failure.
    struct Case {
        const char* name;
        std::size_t cutTo;  // 0: whole
        uint8_t status;     // the daemon's, for command 0x31
        bool otherCommand;
        uint8_t picErr;
        bool mute;
        std::string text;  // the whole message, or its start when `endsLf`
        bool endsLf;
        int code;
        bool rspFilled;
    } cases[] = {
        {"short", 13, 0, false, 0, false, "CanPicDev: Command response too short (error code:0xd)", false, 13,
         false},
        {"status", 0, 3, false, 0, false,
         "CanPicDev: 1.1040] Command failed.  Morid status: 3 Bad Request" + cmd + "\n", false, 0, false},
        {"unknown status", 0, 12, false, 0, false,
         "CanPicDev: 1.1040] Command failed.  Morid status: c " + cmd + "\n", false, 0, false},
        {"mute", 0, 0, false, 0, true,
         "CanPicDev: 1.1040] Command failed.  Morid status: 5 CAN request Timeout" + cmd + "\n", false, 0,
         false},
        {"pic error", 0, 0, false, 2, false, "CanPicDev: 1.1040] Got remote Can Pic error 2, payload[0]:0x",
         true, 0, true},
        {"pic error, other command", 0, 0, true, 2, false,
         "CanPicDev: 1.1040] Got remote Can Pic error 2, payload[0]:0x", true, 0, true},
    };
    // One device for all cases; faults and the own PIC's error and mute state are reset each
    // round.
    Hal::MkCanPicCmdDev<1040, false, 1> dev;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HalSim::SimCanFaults f;
        if (c.cutTo != 0) {
            f.cutTo = c.cutTo;
        }
        if (c.status != 0) {
            f.statusFor[0x31] = c.status;
        }
        f.otherCommand = c.otherCommand;
        daemon.setFaults(f);
        ownPic.setError(c.picErr);
        ownPic.setMute(c.mute);
        morid::CanUdp req, rsp;
        // Marker: it survives only when the check fails before the reply frame is copied into rsp.
        rsp.useq = 0xee;
        req.data[0] = 0x42;
        CanTest::Thrown got = canErr([&] { dev.exeCmd(req, rsp, 0x31, 1); });
        if (c.endsLf) {
            // The PIC-error text ends with payload[0] in hex and a newline, so only its start and
            // last character are compared.
            EXPECT_EQ(0u, got.text.find(c.text)) << got.text;
            EXPECT_EQ('\n', got.text.back());
        } else {
            EXPECT_EQ(c.text, got.text);
        }
        EXPECT_EQ(c.code, got.code);
        // A PIC error is found after the copy; the other failures come before it.
        EXPECT_EQ(c.rspFilled ? 0 : 0xee, rsp.useq);
    }
}

// An answer to another command: the next datagram is drained and dropped
// and its size is the code, even when it was the awaited answer.
TEST_F(CanPicCmd, AnAnswerToAnotherCommandDrainsOneDatagram) {
    Hal::MkCanPicCmdDev<1040, false, 1> dev;
    HalTest::LogLines log;
    HalSim::SimCanFaults f;
    // The answer names another command, and a copy of it follows in the socket.
    f.otherCommand = true;
    f.duplicate = true;
    daemon.setFaults(f);
    morid::CanUdp req, rsp;
    req.data[0] = 0x01;
    CanTest::Thrown got = canErr([&] { dev.exeCmd(req, rsp, 0x30, 2); });
    // The mismatch is reported with code 16 after the following datagram is drained.
    EXPECT_EQ("CanPicDev: discarding command/resp mismatch. (error code:0x10)", got.text);
    EXPECT_EQ(16, got.code);
    EXPECT_TRUE(
        log.has(Hal::LOG_LVL_WARNING,
                "1.1040] CAN command/resp mismatch  cmd:0x30 src:0xd dst:0xe rsp:0x31 src:0xe dst:0xd"));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "1.1040] cleared 10 bytes from socket\n"));

    // Nothing behind it: the drain waits its 5 s and the code is 0.
    f.duplicate = false;
    // Without the copy nothing follows the mismatched answer.
    daemon.setFaults(f);
    auto call = inThread([&] { return canErr([&] { dev.exeCmd(req, rsp, 0x30, 2); }); });
    // The drain waits its full 5 s on the clock before giving up.
    EXPECT_GE(advanceUntil([&] { return ready(call); }), std::chrono::seconds(5));
    EXPECT_EQ(0, call.get().code);
}

// A silent daemon ends the wait after 5 s on the clock; its late answer is
// discarded before the next command instead of answering it.
TEST_F(CanPicCmd, ALateAnswerDoesNotAnswerTheNextCommand) {
    Hal::MkCanPicCmdDev<1040, false, 1> dev;
    HalTest::LogLines log;
    HalSim::SimCanFaults late;
    // Far later than the 5-s reply wait, so that a loaded machine, on which
    // the waiting thread notices the deadline late, cannot see it arrive.
    late.late = std::chrono::seconds(60);
    // The answer is held back 60 s, so the command's own wait ends first.
    daemon.setFaults(late);
    morid::CanUdp req, rsp;
    // Through the remote form; in a thread, since the wait blocks until the clock moves.
    auto first = inThread([&] { return canErr([&] { dev.remoteExeCmd(req, rsp, 0x31, 1, kRemotePic); }); });
    ASSERT_TRUE(daemonGot(2));
    Hal::Time::Duration waited = advanceUntil([&] { return ready(first); });
    EXPECT_GE(waited, std::chrono::seconds(5));
    EXPECT_LT(waited, std::chrono::seconds(60));
    CanTest::Thrown got = first.get();
    // Nothing was received when the wait ended: the length reported is 0.
    EXPECT_EQ("CanPicDev: Command response too short (error code:0x0)", got.text);
    // Let the daemon send its second datagram, the late answer, so it is queued before the next
    // command starts.
    advanceUntil([&] { return daemon.sentCount() >= 2; });

    // No faults: the next command is answered at once.
    daemon.setFaults({});
    dev.exeCmd(req, rsp, 0x31, 1);
    EXPECT_EQ(kOwnPic, rsp.srcId());
    // The queued 15-byte answer to the earlier command is dropped before sending, and logged at
    // debug.
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "1.1040] discarded a late 15-byte datagram before cmd:0x31"));
}

TEST_F(CanPicCmd, RawDeviceOnlyInjects) {
    Hal::MkCanPicCmdDev<1040, true, 1> raw;
    Bytes frame = {1, 2, 3, 4, 5, 6, 7};
    // Returns the bytes sent: 8 header bytes plus 5 frame bytes = 13, with request 2.
    EXPECT_EQ(13, raw.exeRawCmd(frame, 5));
    ASSERT_TRUE(daemonGot(1));
    EXPECT_EQ((Bytes{8, 1, 2, 0, 0, 1, 4, 0x10, 1, 2, 3, 4, 5}), daemon.received(2)[0].bytes);
    // Length 8 is beyond the 7 bytes given and throws with code 8.
    EXPECT_EQ("CanPicDev: raw frame length beyond the frame (error code:0x8)",
              canErr([&] { raw.exeRawCmd(frame, 8); }).text);
    morid::CanUdp req, rsp;
    CanTest::Thrown got = canErr([&] { raw.exeCmd(req, rsp, 0x30, 2); });
    // A raw device refuses PIC commands with code -1, printed as 0xffffffff.
    EXPECT_EQ("CanPicDev: Can't send remote CAN command on raw device (error code:0xffffffff)", got.text);
    EXPECT_EQ(-1, got.code);

    Hal::MkCanPicCmdDev<1040, false, 2> dev;
    EXPECT_EQ("CanPicDev: Cannot send raw frame on non-raw device (error code:0xffffffff)",
              canErr([&] { dev.exeRawCmd(frame, 5); }).text);
    // The refused raw call on the non-raw device sent nothing.
    EXPECT_EQ(1u, daemon.received(2).size());
}

TEST_F(CanPicCmd, TheProcessHasOneDevicePerBus) {
    // Each accessor returns a process-wide device for its bus, the same reference on every call,
    // and both socket files exist.
    Hal::CanPicCmdDev& one = Hal::canPicCmdDevBus1();
    Hal::CanPicCmdDev& two = Hal::canPicCmdDevBus2();
    EXPECT_EQ(&one, &Hal::canPicCmdDevBus1());
    EXPECT_NE(&one, &two);
    EXPECT_TRUE(exists(kBus1Path));
    EXPECT_TRUE(exists("/var/run/morid.libhal.1040.2"));
}

}  // namespace
