/*
 * Tests of TrelldClientSock, the client datagram socket that talks to the simulated LOP daemon.
 * They cover binding and removing its own path, limits checked before anything is sent, and
 * registration for unsolicited data. They also cover the reply length checks it shares with
 * getrcvpkt, matching a reply among up to eleven datagrams, and the three-second reply wait. The
 * unsolicited receive loop's retry and re-registration timing are tested too. Blocking calls run
 * through inThread while the test thread advances the fixture's fake clock, so waits of seconds
 * end at once. Each test opens its own socket at kClient.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "LogCapture.h"
#include "LopFixture.h"
#include "base/HalRoot.h"
#include "dev/sock/TrelldClientSock.h"

namespace {

using LopTest::Bytes;
using LopTest::thrownText;

// Given unrooted; Hal::rootedPath maps it under the fixture's root.
const std::string kClient = "/var/run/test.lop.sock";

class TrelldSock : public LopTest::Fixture {
protected:
    // A LOP command of 10 head bytes for object 0x1a, node 2.
    Bytes command(uint16_t obj = 0x1a) {
        // The object goes low byte first into bytes 1 and 2, and the node into byte 4.
        return Bytes{1, static_cast<uint8_t>(obj), static_cast<uint8_t>(obj >> 8), 0, 2, 0, 0, 0, 0, 0};
    }
    // A LOP-command header for port 1040, reused by each sendcmd below.
    morid::TrelldPktHdr cmdHeader() { return morid::TrelldPktHdr(morid::TrelldPktHdr::kLopCmd, 1040); }
};

// A stale regular file at the path is replaced by a socket of mode 0700. After close the
// descriptor is -1 and the file is gone, and destroying the closed socket raises nothing.
TEST_F(TrelldSock, BindsItsOwnPathReplacingAStaleFileAndRemovesItWhenClosed) {
    root.write(kClient, "stale");
    std::string path = Hal::rootedPath(kClient);
    {
        TrelldClientSock sock(kClient);
        struct stat st;
        ASSERT_EQ(0, ::lstat(path.c_str(), &st));
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(0700u, st.st_mode & 0777);
        EXPECT_EQ(Hal::rootedPath("/var/run/trelldsvr"), sock.getServerAddr());
        // errno is set by hand so errnoerr's text is known: the prefix, both addresses, the errno
        // number and strerror's text.
        errno = ENOENT;
        EXPECT_EQ("x [trelld addr:" + sock.getServerAddr() + "] [client addr:" + path + "] (errno:2) " +
                      std::strerror(ENOENT),
                  sock.errnoerr("x"));
        sock.close();
        EXPECT_EQ(-1, sock.getSockFd());
        EXPECT_NE(0, ::access(path.c_str(), F_OK));
    }
    EXPECT_NE(0, ::access(path.c_str(), F_OK));
}

TEST_F(TrelldSock, RefusesWhatASocketAddressOrTheCountCannotHoldBeforeAnythingHappens) {
    std::string root107 = Hal::rootedPath("/var/run/");
    // Padded so the rooted path is 108 bytes. A Linux sun_path holds 108 bytes including the
    // terminating nul, so this one is refused with no file created, while the 107-byte path below
    // is accepted.
    std::string tooLong = "/var/run/" + std::string(108 - root107.size(), 'p');  // 108 bytes rooted
    EXPECT_NE(std::string::npos, thrownText<TrelldClientSockErr>([&] {
                                     TrelldClientSock s(tooLong);
                                 }).find("client socket path too long"));
    EXPECT_NE(0, ::access(Hal::rootedPath(tooLong).c_str(), F_OK));
    std::string fits = tooLong.substr(0, tooLong.size() - 1);
    { TrelldClientSock ok(fits); }

    TrelldClientSock sock(kClient);
    // 65536 ids are one more than a 16-bit count can hold.
    std::vector<unsigned short> many(65536, 1);
    EXPECT_EQ("failed to register for LOP at /a : too many object ids:65536",
              thrownText<TrelldClientSockErr>([&] { sock.regunssensdata("/a", many); }));
    std::vector<unsigned short> few = {1};
    // 108 characters, one past the 107-byte limit in the message.
    std::string longPath(108, 'q');
    EXPECT_EQ("failed to register for LOP at " + longPath + " : path longer than 107 bytes",
              thrownText<TrelldClientSockErr>([&] { sock.regunssensdata(longPath, few); }));
    Bytes shortCmd(9, 0);
    morid::TrelldPktHdr hdr = cmdHeader();
    Bytes reply;
    // Nine bytes are short of the 10-byte LOP head, so sendcmd throws before sending.
    EXPECT_THROW(sock.sendcmd(hdr, shortCmd, reply), TrelldClientSockErr);
    // Nothing reached the daemon: the first datagram it records is the
    // registration that follows.
    std::vector<unsigned short> one = {3};
    EXPECT_TRUE(sock.regunssensdata(one));
    ASSERT_TRUE(daemonGot(1));
    // Byte 2 is 5, as in the registration image of the next test, so the first recorded datagram
    // is this registration and nothing before it got through.
    EXPECT_EQ(5, daemon.received()[0].bytes.at(2));
}

TEST_F(TrelldSock, RegistrationCarriesCountIdsAndPathAndReportsTheDaemonsStatus) {
    TrelldClientSock sock(kClient);
    std::vector<unsigned short> ids = {3, 0x107};
    EXPECT_TRUE(sock.regunssensdata("/r/abc", ids));
    ASSERT_TRUE(daemonGot(1));
    // The image traced: an 8-byte header with 5 at byte 2, the count 2, the ids 3 and 0x0107 low
    // byte first, then the path bytes with no terminator.
    EXPECT_EQ((Bytes{8, 1, 5, 0, 0, 0, 0, 0, 2, 0, 3, 0, 7, 1, '/', 'r', '/', 'a', 'b', 'c'}),
              daemon.received()[0].bytes);
    EXPECT_EQ(sock.getClientAddr(), daemon.received()[0].sender);

    // A nonzero status in the daemon's answer makes regunssensdata throw with that status. The
    // daemon still records the registration, and with no path given it uses the socket's own
    // address.
    daemon.setRegisterStatus(2);
    EXPECT_EQ("failed to register for LOP at " + sock.getClientAddr() + " : trelld header status:2",
              thrownText<TrelldClientSockErr>([&] { sock.regunssensdata(ids); }));
    ASSERT_TRUE(HalTest::eventually([&] { return daemon.registrations().size() == 2; }));
    EXPECT_EQ(sock.getClientAddr(), daemon.registrations()[1].path);
    EXPECT_EQ((std::vector<uint16_t>{3, 0x107}), daemon.registrations()[1].objIds);
}

// Each case cuts or bends the daemon's answer; the socket's length tests and
// getrcvpkt agree on it.
TEST_F(TrelldSock, LengthTestsOfReceivedReplies) {
    struct Case {
        uint8_t status;
        Bytes payload;
        std::optional<std::size_t> cutTo;
        std::optional<uint16_t> len;
        const char* error;  // null: accepted
    } cases[] = {
        {0, {}, 7, {}, "LOP header length error"},
        {0, {}, 17, {}, "packet from trelld too short"},
        {0, {1, 2, 3}, {}, 4, "packet from trelld payload too short"},  // 21 bytes
        {0, {1, 2, 3, 4}, {}, 4, nullptr},                              // 22 bytes
        {0, {1, 2, 3, 4, 5}, {}, 4, nullptr},                           // longer than claimed
        {3, {}, {}, 40, nullptr},                                       // 18 bytes, status set
    };
    TrelldClientSock sock(kClient);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error ? c.error : "accepted");
        daemon.setAnswer(0x1a, 2, 0, {c.status, 0, c.payload});
        HalSim::SimLopFaults f;
        f.cutTo = c.cutTo;
        f.len = c.len;
        daemon.setFaults(f);
        morid::TrelldPktHdr hdr = cmdHeader();
        Bytes req = command();
        Bytes reply;
        if (c.error == nullptr) {
            // sendcmd returns the reply's size: 18 bytes of header and LOP head plus the payload.
            EXPECT_EQ(18u + c.payload.size(), sock.sendcmd(hdr, req, reply));
            morid::LopUdp got = TrelldClientSock::getrcvpkt(reply);
            EXPECT_EQ(0x1a, got.obj_id);
            EXPECT_EQ(c.payload, got.payload);
        } else {
            EXPECT_EQ(c.error, thrownText<TrelldPktLenErr>([&] { sock.sendcmd(hdr, req, reply); }));
            // The same image is rebuilt locally and cut the same way, so getrcvpkt is shown to
            // raise the same error without the socket.
            Bytes image = HalSim::SimLopDaemon::lopDatagram(c.status, 1040, 1, 0x1a, 0, 2, 0,
                                                            c.len ? *c.len : 0, c.payload);
            image.resize(c.cutTo ? *c.cutTo : image.size());
            EXPECT_EQ(c.error, thrownText<TrelldPktLenErr>([&] { TrelldClientSock::getrcvpkt(image); }));
        }
    }
    // Header and command as sent, the header untouched.
    morid::TrelldPktHdr hdr = cmdHeader();
    EXPECT_EQ(1040, hdr.port);
    // The first datagram the daemon recorded is the 8-byte header followed by the command as
    // given.
    EXPECT_EQ((Bytes{8, 1, 1, 0, 0, 0, 4, 0x10, 1, 0x1a, 0, 0, 2, 0, 0, 0, 0, 0}),
              daemon.received()[0].bytes);
}

// Datagrams that are not the reply (another object, or the right fields from
// another socket) are dropped; the eleventh without a match ends the wait.
TEST_F(TrelldSock, ReplyMatchingLooksAtElevenDatagrams) {
    struct Case {
        unsigned int foreign;
        unsigned int otherSocket;
        bool found;
    } cases[] = {{10, 0, true}, {11, 0, false}, {1, 0, true}, {0, 1, true},
                 {0, 10, true}, {0, 11, false}, {5, 6, false}};
    TrelldClientSock sock(kClient);
    daemon.setAnswer(0x1a, 2, 0, {0, 0, {0x42}});
    // Counts the commands sent, so after a miss the test can wait until the daemon has received
    // all of them before draining.
    std::size_t commands = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.foreign << " foreign, " << c.otherSocket << " from another socket");
        HalSim::SimLopFaults f;
        f.foreignFirst = c.foreign;
        f.otherSocketFirst = c.otherSocket;
        daemon.setFaults(f);
        morid::TrelldPktHdr hdr = cmdHeader();
        Bytes req = command();
        Bytes reply;
        ++commands;
        if (c.found) {
            EXPECT_EQ(19u, sock.sendcmd(hdr, req, reply));
            EXPECT_EQ(0x42, reply.back());
        } else {
            EXPECT_EQ("No LopCmd reply match found for action=0x1 obj_id=0x1a subobj=0x0 slot=0x2",
                      thrownText<TrelldClientSockErr>([&] { sock.sendcmd(hdr, req, reply); }));
            // The answer behind the eleventh would match the next command:
            // once the daemon has sent everything, drain it.
            ASSERT_TRUE(daemonGot(commands));
            unsigned char rest[64];
            // MSG_DONTWAIT reads what is queued without blocking and stops once the queue is
            // empty.
            while (::recv(sock.getSockFd(), rest, sizeof(rest), MSG_DONTWAIT) > 0) {
            }
        }
    }
}

TEST_F(TrelldSock, AReplyFromAnotherSocketIsDroppedWithADebugLine) {
    TrelldClientSock sock(kClient);
    daemon.setAnswer(0x1a, 2, 0, {0, 0, {0x42}});
    HalSim::SimLopFaults f;
    f.otherSocketFirst = 1;
    daemon.setFaults(f);
    // At level 7 the dropped datagram is logged. Its size is 19, the 18 bytes of head plus the one
    // payload byte, followed by the daemon's other sender path.
    HalTest::ScopedLogLevel debug("talvo_libhal", 7);
    HalTest::LogCapture log("talvo_libhal");
    morid::TrelldPktHdr hdr = cmdHeader();
    Bytes req = command(), reply;
    sock.sendcmd(hdr, req, reply);
    EXPECT_EQ(0x42, reply.back());
    EXPECT_TRUE(log.oneLineWith("dropped a 19-byte datagram from " + HalSim::SimLopDaemon::otherPath()))
        << log.text();
}

TEST_F(TrelldSock, AStaleDuplicateIsSkippedByTheNextCommand) {
    TrelldClientSock sock(kClient);
    daemon.setAnswer(0x1a, 2, 0, {0, 0, {1}});
    daemon.setAnswer(0x1b, 2, 0, {0, 0, {2}});
    HalSim::SimLopFaults f;
    // The daemon answers twice. The leftover copy for 0x1a is still queued when the 0x1b command
    // waits, and it is skipped because its object differs.
    f.duplicate = true;
    daemon.setFaults(f);
    morid::TrelldPktHdr hdr = cmdHeader();
    Bytes first = command(0x1a), second = command(0x1b), reply;
    sock.sendcmd(hdr, first, reply);
    EXPECT_EQ(1, reply.back());
    sock.sendcmd(hdr, second, reply);
    EXPECT_EQ(2, reply.back());
}

// The 3-s wait runs on the project's clock: a reply 2.9 s late is taken, a
// silent daemon ends the wait once 3 s have passed; an empty datagram from
// another socket ends neither.
TEST_F(TrelldSock, ReplyWaitIsThreeSecondsOnTheClock) {
    TrelldClientSock sock(kClient);
    daemon.setAnswer(0x1a, 2, 0, {0, 0, {9}});
    HalSim::SimLopFaults late;
    late.late = std::chrono::milliseconds(2900);
    // One empty datagram from another socket arrives first and must not end the wait.
    late.emptyFirst = 1;
    daemon.setFaults(late);
    auto call = [&] {
        morid::TrelldPktHdr hdr = cmdHeader();
        Bytes req = command();
        Bytes reply;
        sock.sendcmd(hdr, req, reply);
        return reply;
    };
    auto lateOne = inThread(call);
    ASSERT_TRUE(daemonGot(1));
    // Advancing exactly 2.9 s lets the late reply out while still inside the 3-second limit.
    clock.advance(std::chrono::milliseconds(2900));
    EXPECT_EQ(9, lateOne.get().back());

    HalSim::SimLopFaults silent;
    silent.silent = true;
    silent.emptyFirst = 1;
    daemon.setFaults(silent);
    auto silentOne = inThread(call);
    ASSERT_TRUE(daemonGot(2));
    EXPECT_GE(advanceUntil([&] { return ready(silentOne); }), std::chrono::seconds(3));
    EXPECT_EQ("No LopCmd reply match found for action=0x1 obj_id=0x1a subobj=0x0 slot=0x2",
              thrownText<TrelldClientSockErr>([&] { silentOne.get(); }));

    // Other requests take the first datagram within 3 s, or nothing.
    auto other = inThread([&] {
        // Header kind 7 is not a LOP command and its payload is empty. With the daemon still
        // silent, the call waits the full 3 s and reports 0 bytes.
        morid::TrelldPktHdr hdr(7, 0);
        Bytes payload, reply;
        return sock.sendcmd(hdr, payload, reply);
    });
    ASSERT_TRUE(daemonGot(3));
    EXPECT_GE(advanceUntil([&] { return ready(other); }), std::chrono::seconds(3));
    EXPECT_EQ(0u, other.get());
}

TEST_F(TrelldSock, UnsolicitedReceiveRetriesEveryTwoSecondsUntilTheDaemonIsUp) {
    // With the daemon down, each registration attempt fails and the receive loop sleeps on the
    // fake clock before retrying.
    daemon.stop();
    TrelldClientSock sock(kClient);
    std::vector<unsigned short> ids = {0x30};
    auto waiting = inThread([&] {
        Bytes buf;
        sock.sockrecvunssensdata(buf, ids);
        return buf;
    });
    // Waits until at least three 2-second sleeps have happened before starting the daemon.
    ASSERT_TRUE(HalTest::eventually([&] { return clock.fake().slept() >= std::chrono::seconds(6); }));
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(HalTest::eventually([&] { return daemon.registrations().size() == 1; }));
    auto slept = clock.fake().slept();
    // The total slept is a whole multiple of 2 s, so each retry sleeps exactly 2 s.
    EXPECT_EQ(0, slept.count() % std::chrono::nanoseconds(std::chrono::seconds(2)).count());
    Bytes data = {8, 1, 5, 0, 0, 0, 0, 0, 0xaa};
    // pushUnsolicited reports one client reached, and the waiting receive returns those bytes
    // unchanged.
    EXPECT_EQ(1u, daemon.pushUnsolicited(data));
    EXPECT_EQ(data, waiting.get());
    EXPECT_EQ(sock.getClientAddr(), daemon.registrations()[0].path);
}

TEST_F(TrelldSock, TwentySecondsOfSilenceRegisterAgain) {
    TrelldClientSock sock(kClient);
    std::vector<unsigned short> ids = {0x30, 0x31};
    auto waiting = inThread([&] {
        Bytes buf;
        sock.sockrecvunssensdata(buf, ids);
        return buf;
    });
    ASSERT_TRUE(HalTest::eventually([&] { return daemon.registrations().size() == 1; }));
    // The client reads the clock once the registration's answer is in; the
    // small steps after the jump only cover a client that had not yet.
    clock.advance(std::chrono::seconds(20));
    // Steps of 10 ms until the second registration appears, or until advanceUntil gives up.
    advanceUntil([&] { return daemon.registrations().size() >= 2; }, std::chrono::milliseconds(10));
    EXPECT_EQ(2u, daemon.registrations().size());
    Bytes data = {8, 1, 5, 0, 0, 0, 0, 0, 0xbb};
    daemon.pushUnsolicited(data);
    EXPECT_EQ(data, waiting.get());
}

}  // namespace
