/*
 * Tests of MoridClientSock, the datagram socket a client binds at its own path to talk to the
 * daemon at /var/run/moridsvr. They cover binding and removal of the path, the bytes of a command
 * and the wait for its reply, registration for unsolicited data with its retries, and decoding a
 * received header. The fixture's daemon records each datagram and its sender and can be given
 * faults. Its clock is fake, so the 5-s reply wait, the 2-s retry sleeps and the 20-s
 * re-registration are driven by advancing the clock while the blocking call runs through inThread.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "CanFixture.h"
#include "base/HalRoot.h"
#include "dev/sock/MoridClientSock.h"

namespace {

using CanTest::Bytes;
using CanTest::thrownText;

// Client path, given unrooted; the socket roots it itself.
const std::string kClient = "/var/run/morid.test.sock";

class MoridSock : public CanTest::Fixture {
protected:
    // Header of a CAN command for bus 1, port 1040.
    morid::MoridPktHdr cmdHeader() { return morid::MoridPktHdr(morid::MoridPktHdr::kCanCmd, 1, 1040); }
    // A frame to the own PIC, from host 13, with `len` data bytes 1, 2, ...
    morid::CanUdp frame(uint8_t len) {
        morid::CanUdp f;
        f.setCode(0x40);
        f.setDst(kOwnPic);
        f.setSrc(13);
        f.len = len;
        // Every data slot is filled whatever `len` says, so only the length decides how many bytes
        // leave.
        for (uint8_t i = 0; i < morid::CanUdp::kMaxData; ++i) {
            f.data[i] = static_cast<uint8_t>(i + 1);
        }
        return f;
    }
};

TEST_F(MoridSock, BindsItsOwnPathReplacingAStaleFileAndRemovesItWhenClosed) {
    // A regular file at the path, which the constructor must replace with its socket.
    root.write(kClient, "stale");
    std::string path = Hal::rootedPath(kClient);
    {
        MoridClientSock sock(kClient);
        struct stat st;
        ASSERT_EQ(0, ::lstat(path.c_str(), &st));
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // The bound socket is readable and writable by its owner only (0700).
        EXPECT_EQ(0700u, st.st_mode & 0777);
        EXPECT_EQ(Hal::rootedPath("/var/run/moridsvr"), sock.getServerAddr());
        errno = ENOENT;
        // errnoerr: the text, both addresses, the errno number and its strerror text.
        EXPECT_EQ("x [server addr:" + sock.getServerAddr() + "] [client addr:" + path + "] (errno:2) " +
                      std::strerror(ENOENT),
                  sock.errnoerr("x"));
        // close marks the descriptor -1 and unlinks the path; the destructor that follows finds
        // nothing left to remove.
        sock.close();
        EXPECT_EQ(-1, sock.getSockFd());
        EXPECT_NE(0, ::access(path.c_str(), F_OK));
    }
    EXPECT_NE(0, ::access(path.c_str(), F_OK));
    // What cannot be removed fails the construction.
    root.write("/var/run/full/x", "");
    // "/var/run/full" is a directory holding a file, so it cannot be unlinked and construction
    // throws.
    EXPECT_EQ(0u, thrownText<MoridClientSockErr>([] {
                      MoridClientSock s("/var/run/full");
                  }).find("unable to delete client socket [server addr:"));
}

// Header, then the frame's head and `len` data bytes; the header untouched;
// a length the frame cannot hold never leaves.
TEST_F(MoridSock, CommandsCarryTheFrameHeadAndItsDataBytesOnly) {
    MoridClientSock sock(kClient);
    struct Case {
        uint8_t len;  // the whole byte 5
        std::size_t sent;
    } cases[] = {{3, 17}, {0, 14}, {8, 22}, {0x23, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.len));
        daemon.clearReceived();
        morid::MoridPktHdr hdr = cmdHeader();
        Bytes reply;
        // The PIC knows no command 0x40: an answer without data.
        EXPECT_EQ(14u, sock.sendcmd(hdr, frame(c.len), reply));
        ASSERT_TRUE(daemonGot(1));
        Bytes got = daemon.received()[0].bytes;
        ASSERT_EQ(c.sent, got.size());
        // Header (request 1, bus 1, port 1040), then the frame head with code 0x40, own PIC, host
        // 13 and the length byte exactly as given.
        EXPECT_EQ((Bytes{8, 1, 1, 0, 0, 1, 4, 0x10, 0, 0x40, kOwnPic, 13, 0, c.len}),
                  Bytes(got.begin(), got.begin() + 14));
        EXPECT_EQ(sock.getClientAddr(), daemon.received()[0].sender);
        // sendcmd leaves the caller's header as it was.
        EXPECT_EQ(1040, hdr.port);
    }
    morid::MoridPktHdr hdr = cmdHeader();
    Bytes reply;
    // Nine data bytes do not fit a CAN frame: thrown before anything is sent.
    EXPECT_THROW(sock.sendcmd(hdr, frame(9), reply), MoridClientSockErr);
    // Raw payload bytes follow the header as given.
    morid::MoridPktHdr boot(morid::MoridPktHdr::kBootCmd, 0x0e, 0);
    Bytes payload = {0xaa, 0xbb};
    daemon.clearReceived();
    // The daemon's reply to it is the 8-byte header alone.
    EXPECT_EQ(8u, sock.sendcmd(boot, payload, reply));
    ASSERT_TRUE(daemonGot(1));
    EXPECT_EQ((Bytes{8, 1, 9, 0, 0, 0x0e, 0, 0, 0xaa, 0xbb}), daemon.received()[0].bytes);
}

// The 5-s wait runs on the project's clock: an answer 4.9 s late is taken
// (copies and an empty datagram from another socket dropped on the way), a
// silent daemon ends the wait with nothing once 5 s have passed, an empty
// datagram from another socket notwithstanding.
TEST_F(MoridSock, ReplyWaitIsFiveSecondsOnTheClock) {
    MoridClientSock sock(kClient);
    HalSim::SimCanFaults late;
    // The answer comes 4.9 s late, after two copies from another socket and one empty datagram.
    late.late = std::chrono::milliseconds(4900);
    late.foreignFirst = 2;
    late.emptyFirst = 1;
    daemon.setFaults(late);
    auto call = [&] {
        morid::MoridPktHdr hdr = cmdHeader();
        Bytes reply;
        sock.sendcmd(hdr, frame(2), reply);
        return reply;
    };
    auto lateOne = inThread(call);
    ASSERT_TRUE(daemonGot(1));
    // 4.9 s is inside the 5-s wait, so the late answer is still taken.
    clock.advance(std::chrono::milliseconds(4900));
    Bytes got = lateOne.get();
    ASSERT_EQ(14u, got.size());
    // Index 11 is the header's 8 bytes plus byte 3 of the frame head, the source: the own PIC.
    EXPECT_EQ(kOwnPic, got[8 + 3]);

    HalSim::SimCanFaults silent;
    silent.silent = true;
    silent.emptyFirst = 1;
    daemon.setFaults(silent);
    auto silentOne = inThread(call);
    ASSERT_TRUE(daemonGot(2));
    // The silent case ends only after at least 5 s of clock, the empty datagram not counting as an
    // answer.
    EXPECT_GE(advanceUntil([&] { return ready(silentOne); }), std::chrono::seconds(5));
    // A timeout leaves the reply empty without throwing.
    EXPECT_TRUE(silentOne.get().empty());
}

TEST_F(MoridSock, RegistrationSendsPathAndReportsTheDaemonsAnswer) {
    MoridClientSock sock(kClient);
    // regunsdata(bus, port) returns true when the daemon accepts.
    EXPECT_TRUE(sock.regunsdata(1, 1041));
    ASSERT_TRUE(daemonGot(1));
    // Request 4, bus 1, port 1041 (4, 0x11), followed by the client's own path.
    Bytes expected = {8, 1, 4, 0, 0, 1, 4, 0x11};
    expected.insert(expected.end(), sock.getClientAddr().begin(), sock.getClientAddr().end());
    EXPECT_EQ(expected, daemon.received()[0].bytes);

    daemon.setRegisterStatus(6);
    EXPECT_EQ("failed to register for CAN 1.1041 : morid header status:6",
              thrownText<MoridClientSockErr>([&] { sock.regunsdata("/r/x", 1, 1041); }));

    HalSim::SimCanFaults silent;
    silent.silent = true;
    daemon.setFaults(silent);
    // In a thread: the silent daemon lets the reply wait run out, reported as reply length 0.
    auto none = inThread([&] { return thrownText<MoridClientSockErr>([&] { sock.regunsdata(2, 1041); }); });
    ASSERT_TRUE(daemonGot(3));
    advanceUntil([&] { return ready(none); });
    EXPECT_EQ("failed to register for CAN 2.1041 : morid header reply length:0", none.get());
    // The second registration recorded is the "/r/x" one, though the daemon answered it with
    // status 6.
    EXPECT_EQ("/r/x", daemon.registrations()[1].path);
}

TEST_F(MoridSock, UnsolicitedReceiveRetriesEveryTwoSecondsUntilTheDaemonIsUp) {
    // Stopped before the socket exists, so the first registrations go unanswered.
    daemon.stop();
    MoridClientSock sock(kClient);
    auto waiting = inThread([&] {
        Bytes buf;
        sock.sockrecvuns(buf, 2, 1041);
        return buf;
    });
    // At least 6 s of fake sleep: several retries have happened before the daemon starts.
    ASSERT_TRUE(HalTest::eventually([&] { return clock.fake().slept() >= std::chrono::seconds(6); }));
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(HalTest::eventually([&] { return daemon.registrations().size() == 1; }));
    auto slept = clock.fake().slept();
    // Each retry sleeps 2 s, so the total slept is a whole multiple of 2 s.
    EXPECT_EQ(0, slept.count() % std::chrono::nanoseconds(std::chrono::seconds(2)).count());
    Bytes data = {0x01, 0x02};
    EXPECT_EQ(1u, daemon.pushUnsolicited(2, 1041, data));
    // The delivered datagram carries request 11, bus 2, port 1041 and the pushed bytes.
    EXPECT_EQ((Bytes{8, 1, 11, 0, 0, 2, 4, 0x11, 0x01, 0x02}), waiting.get());
    EXPECT_EQ(sock.getClientAddr(), daemon.registrations()[0].path);
}

TEST_F(MoridSock, TwentySecondsOfSilenceRegisterAgain) {
    MoridClientSock sock(kClient);
    auto waiting = inThread([&] {
        Bytes buf;
        sock.sockrecvuns(buf, 1, 1041);
        return buf;
    });
    ASSERT_TRUE(HalTest::eventually([&] { return daemon.registrations().size() == 1; }));
    // 20 s with nothing received makes the receiver register again.
    clock.advance(std::chrono::seconds(20));
    // Advances in 10-ms steps until the second registration is seen.
    advanceUntil([&] { return daemon.registrations().size() >= 2; }, std::chrono::milliseconds(10));
    EXPECT_EQ(2u, daemon.registrations().size());
    // Injected by another client through the daemon.
    MoridClientSock other("/var/run/morid.other.sock");
    morid::MoridPktHdr inject(morid::MoridPktHdr::kInjectUns, 1, 1041);
    Bytes payload = {0x55}, reply;
    // The inject is answered with the header alone (8 bytes).
    EXPECT_EQ(8u, other.sendcmd(inject, payload, reply));
    // The waiting receiver gets it as request 11 for bus 1, port 1041.
    EXPECT_EQ((Bytes{8, 1, 11, 0, 0, 1, 4, 0x11, 0x55}), waiting.get());
}

TEST_F(MoridSock, HeaderOfAReceivedDatagram) {
    // Seven bytes, one short of a header, throw PktLenErr.
    EXPECT_EQ("CAN header length error", thrownText<PktLenErr>([] {
                  MoridClientSock::gethdr(Bytes{8, 1, 1, 0, 0, 1, 4});
              }));
    // Byte 2 is the request, byte 3 the status, byte 5 the bus and bytes 6–7 the port, big-endian:
    // 0x0411 = 1041.
    morid::MoridPktHdr h = MoridClientSock::gethdr(Bytes{8, 1, 6, 5, 0, 2, 4, 0x11});
    EXPECT_EQ(6, h.request);
    EXPECT_EQ(5, h.status);
    EXPECT_EQ(2, h.bus);
    EXPECT_EQ(1041, h.port);
}

}  // namespace
