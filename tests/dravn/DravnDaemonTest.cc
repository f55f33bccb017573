// The library against the simulated configuration daemon: the control
// calls, publications answered per object, transactions, requests answered
// under their identity, and every fault the daemon can show.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "DaemonFixture.h"
#include "DravnTestKit.h"
#include "NetNs.h"
#include "SimDravnDaemon.h"
#include "TestFiles.h"

namespace {

using namespace DravnTest;
using HalSim::DravnResult;
using HalSim::SimDravnDaemon;
using HalSim::SimDravnFaults;

// Each test gets a running simulated daemon from DaemonFixture and a local connection to it in
// sock; the fixture also supplies clock, inThread, ready and advanceUntil.
class DravnDaemon : public HalTest::DaemonFixture<SimDravnDaemon> {
protected:
    void SetUp() override {
        // A SIGPIPE would end the test program instead of failing a send.
        ::signal(SIGPIPE, SIG_DFL);
        HalTest::DaemonFixture<SimDravnDaemon>::SetUp();
        // A failed connect ends SetUp with a fatal failure, so the test body never runs with
        // sock.fd at -1.
        ASSERT_EQ(DRAVN_OK, dravn_local_connection_init(&sock));
    }
    void TearDown() override {
        if (sock.fd >= 0) {
            ::close(sock.fd);
        }
    }

    // Sends `items`; the identity it went under.
    uint32_t send(const DravnItems& items) {
        Msg m;
        EXPECT_EQ(DRAVN_OK, HalSim::dravnBuild(m.p(), items));
        EXPECT_EQ(DRAVN_OK, dravnmsg_send(m.p(), sock.fd));
        // The ident is read after the send; it is what the daemon's answer must carry.
        return m.m.ident;
    }
    dravn_error_t receive(DravnItems& items, uint32_t* ident = nullptr) {
        Msg m;
        dravn_error_t st = dravnmsg_receive(m.p(), sock.fd);
        if (st == DRAVN_OK) {
            // items and ident are filled only when the receive succeeds.
            HalSim::dravnRead(m.p(), items);
            if (ident != nullptr) {
                *ident = m.m.ident;
            }
        }
        return st;
    }

    // fd stays -1 until connected; TearDown closes only a real descriptor.
    dravnSock_t sock{-1, 0, 0, 0};
};

DravnItem result(uint32_t code, const std::string& text, uint32_t op, uint32_t type) {
    DravnItems members = {DravnItem::ulong(2901, code), DravnItem::string(2902, text), DravnItem::tagItem(2903, op)};
    // Builds a 2900 structure holding the code, the text and the operation's tag, plus the
    // object's tag only when one is given.
    if (type != 0) {
        members.push_back(DravnItem::tagItem(2904, type));
    }
    return DravnItem::structure(2900, members);
}

TEST_F(DravnDaemon, ControlCallsArriveWithTheirNamesAndWords) {
    // The four subscription words and the two publication numbers reach the daemon unchanged; -1
    // arguments to StopPublication arrive as 0xffffffff, and Unsubscribe sends no words.
    dravn_subscription_t words = {{1, 0x08000100, 0x11400821, 0}};
    EXPECT_EQ(DRAVN_OK, Subscribe("Chassis_Manager", &words, &sock));
    EXPECT_EQ(DRAVN_OK, StartPublication("gruskd_publisher", 0x20000, 0x4000, &sock));
    EXPECT_EQ(DRAVN_OK, StopPublication("gruskd_publisher", -1, -1, sock.fd));
    EXPECT_EQ(DRAVN_OK, Unsubscribe("Chassis_Manager", sock.fd));
    std::vector<HalSim::DravnControl> calls = daemon.controls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(DRAVN_CALL_SUBSCRIBE, calls[0].call);
    EXPECT_EQ("Chassis_Manager", calls[0].name);
    EXPECT_EQ((std::vector<uint32_t>{1, 0x08000100, 0x11400821, 0}), calls[0].words);
    EXPECT_EQ(DRAVN_CALL_START_PUBLICATION, calls[1].call);
    EXPECT_EQ("gruskd_publisher", calls[1].name);
    EXPECT_EQ((std::vector<uint32_t>{0x20000, 0x4000}), calls[1].words);
    EXPECT_EQ(DRAVN_CALL_STOP_PUBLICATION, calls[2].call);
    EXPECT_EQ((std::vector<uint32_t>{0xffffffff, 0xffffffff}), calls[2].words);
    EXPECT_EQ(DRAVN_CALL_UNSUBSCRIBE, calls[3].call);
    EXPECT_TRUE(calls[3].words.empty());
    EXPECT_EQ(1u, sock.local);

    // A null name, a name one past DRAVN_MAX_NAME and a descriptor of -1 are refused with
    // DRAVN_E_ARGUMENT.
    EXPECT_EQ(DRAVN_E_ARGUMENT, Subscribe(nullptr, &words, &sock));
    EXPECT_EQ(DRAVN_E_ARGUMENT, Unsubscribe(std::string(DRAVN_MAX_NAME + 1, 'n').c_str(), sock.fd));
    EXPECT_EQ(DRAVN_E_ARGUMENT, StopPublication("p", -1, -1, -1));
}

TEST_F(DravnDaemon, ARefusedCallReturnsTheDaemonsStatus) {
    // The queued status answers one start only, so the second start succeeds; the subscribe status
    // comes back as the call's result.
    daemon.queueControlStatus(DRAVN_CALL_START_PUBLICATION, 0x01020036);
    daemon.setControlStatus(DRAVN_CALL_SUBSCRIBE, 7);
    dravn_subscription_t words = {{1, 0x48000100, 1, 0}};
    EXPECT_EQ(7u, Subscribe("Switchboard_Manager", &words, &sock));
    EXPECT_EQ(0x01020036u, StartPublication("scm_publisher", 0x820000, 0x4000, &sock));
    EXPECT_EQ(DRAVN_OK, StartPublication("scm_publisher", 0x820000, 0x4000, &sock));
}

TEST_F(DravnDaemon, PublicationsAreAnsweredPerObjectUnderTheirIdentity) {
    // Object 2929 is given a failing result; the other objects get code 0 with empty text.
    daemon.setResult(2929, DravnResult{0x01020005, "not yet"});
    uint32_t start = send({DravnItem::structure(2924)});
    uint32_t platform =
        send({DravnItem::structure(2911, {DravnItem::structure(679, {DravnItem::string(8701, "K88")})})});
    uint32_t sysinfo = send({DravnItem::structure(2911, {DravnItem::structure(2929, {DravnItem::string(2930, "s")}),
                                                         DravnItem::structure(9947)})});
    send({DravnItem::structure(2926)});

    struct Want {
        uint32_t ident;
        DravnItems items;
    };
    // 2924 gets one result with no object tag; a 2911 frame gets one result per object inside it,
    // so the frame holding 2929 and 9947 gets two, in that order.
    const Want wants[] = {
        {start, {result(0, "", 2924, 0)}},
        {platform, {result(0, "", 2911, 679)}},
        {sysinfo, {result(0x01020005, "not yet", 2911, 2929), result(0, "", 2911, 9947)}},
    };
    for (const Want& w : wants) {
        DravnItems got;
        uint32_t ident = 0;
        ASSERT_EQ(DRAVN_OK, receive(got, &ident));
        EXPECT_EQ(w.ident, ident);
        EXPECT_EQ(w.items, got) << HalSim::dravnText(got);
    }
    DravnItems end;
    // After the 2926 frame's answer the daemon holds one ended transaction with the two 2911
    // frames, the first under platform's ident.
    ASSERT_EQ(DRAVN_OK, receive(end));

    std::vector<HalSim::DravnTransaction> tx = daemon.transactions();
    ASSERT_EQ(1u, tx.size());
    EXPECT_TRUE(tx[0].ended);
    ASSERT_EQ(2u, tx[0].frames.size());
    EXPECT_EQ(platform, tx[0].frames[0].ident);
    // The second frame's 2911 operation still holds the 2929 object.
    EXPECT_NE(nullptr, tx[0].frames[1].op(2911)->find(2929));
}

TEST_F(DravnDaemon, RequestsOnDemandAndTheIdentityOfTheirAnswers) {
    daemon.setPhase(2);
    // With phase 2 set, a 2919 request for 3095 is answered with 3096 carrying 2.
    send({DravnItem::structure(2919, {DravnItem::structure(3095)})});
    DravnItems phase;
    ASSERT_EQ(DRAVN_OK, receive(phase));
    EXPECT_EQ((DravnItems{DravnItem::structure(
                  2920, {DravnItem::structure(3095, {DravnItem::ulong(3096, 2)})})}),
              phase);

    DravnItems request = {DravnItem::structure(
        2906, {DravnItem::structure(2091, {DravnItem::ipItem(2092, "10.1.1.5"), DravnItem::ulong(18070, 0)})})};
    // push sends a request from the daemon under a nonzero ident; the client receives that ident
    // and the same items.
    uint32_t pushed = daemon.push(request);
    ASSERT_NE(0u, pushed);
    Msg got;
    ASSERT_EQ(DRAVN_OK, dravnmsg_receive(got.p(), sock.fd));
    EXPECT_EQ(pushed, got.m.ident);
    DravnItems items;
    HalSim::dravnRead(got.p(), items);
    EXPECT_EQ(request, items);

    // An answer copying the request's identity is matched to it; one under
    // a fresh identity is stray. Answers are not answered.
    Msg answer;
    answer.m.ident = got.m.ident;
    ASSERT_EQ(DRAVN_OK, HalSim::dravnBuild(answer.p(), {result(0x01020005, "no", 2919, 0)}));
    ASSERT_EQ(DRAVN_OK, dravnmsg_send(answer.p(), sock.fd));
    send({DravnItem::structure(2920)});
    // Three messages: the 2919 request, the matched answer and the stray 2920.
    ASSERT_TRUE(HalTest::eventually([&] { return daemon.messages().size() == 3; }));
    EXPECT_EQ(1u, daemon.answersTo(pushed).size());
    EXPECT_EQ(1u, daemon.strayAnswers());
}

TEST_F(DravnDaemon, MessagesArrivingWhileACallWaitsAreKeptForTheNextReceive) {
    SimDravnFaults late;
    late.late = std::chrono::seconds(1);
    daemon.setFaults(late);
    dravn_subscription_t words = {{1, 0x48000100, 1, 0}};
    // Subscribe runs on its own thread and waits for the daemon's late reply.
    auto call = inThread([&] { return Subscribe("Switchboard_Manager", &words, &sock); });
    ASSERT_TRUE(HalTest::eventually([&] { return daemon.controls().size() == 1; }));
    // Pushed while the call waits, this frame is kept and handed to the next receive rather than
    // lost.
    uint32_t pushed = daemon.push({DravnItem::structure(2913, {DravnItem::structure(8151)})});
    // The clock moves 20 ms at a time until the call's reply, held back one second, lets it
    // return.
    advanceUntil([&] { return ready(call); }, std::chrono::milliseconds(20));
    EXPECT_EQ(DRAVN_OK, call.get());
    DravnItems got;
    uint32_t ident = 0;
    ASSERT_EQ(DRAVN_OK, receive(got, &ident));
    EXPECT_EQ(pushed, ident);
}

TEST_F(DravnDaemon, SilentAndLateDaemonsAreWaitedForOnTheClock) {
    SimDravnFaults f;
    f.late = std::chrono::milliseconds(1000);
    daemon.setFaults(f);
    send({DravnItem::structure(2924)});
    DravnItems got;
    auto late = inThread([&] { return receive(got); });
    // The answer is held back from the clock's reading when the request came
    // in; moving the clock only once it is held, and then only to its time,
    // leaves the receive nothing to time out on however slow the daemon's
    // thread is to look.
    ASSERT_TRUE(HalTest::eventually([&] { return daemon.pendingAnswers() == 1; }));
    Hal::Time::Duration moved{0};
    while (moved < std::chrono::milliseconds(1000)) {
        EXPECT_FALSE(ready(late)) << "answered before its time";
        clock.advance(std::chrono::milliseconds(100));
        moved += std::chrono::milliseconds(100);
    }
    EXPECT_TRUE(HalTest::eventually([&] { return ready(late); }));
    EXPECT_EQ(DRAVN_OK, late.get());

    // Silent, the daemon answers nothing, so the receive waits its full time.
    f.silent = true;
    daemon.setFaults(f);
    send({DravnItem::structure(2924)});
    DravnItems none;
    auto silent = inThread([&] { return receive(none); });
    // advanceUntil returns how far the clock moved, which must reach the receive's full wait
    // before the timeout.
    EXPECT_GE(advanceUntil([&] { return ready(silent); }), std::chrono::milliseconds(DRAVN_RECEIVE_WAIT_MS));
    EXPECT_EQ(DRAVN_E_TIMEOUT, silent.get());
    dravn_subscription_t words = {{1, 0, 0, 0}};
    auto call = inThread([&] { return Subscribe("Chassis_Manager", &words, &sock); });
    // A control call waits its own time, DRAVN_CONTROL_WAIT_MS, before timing out.
    EXPECT_GE(advanceUntil([&] { return ready(call); }), std::chrono::milliseconds(DRAVN_CONTROL_WAIT_MS));
    EXPECT_EQ(DRAVN_E_TIMEOUT, call.get());
}

TEST_F(DravnDaemon, BrokenAnswersFailTheReceive) {
    struct Case {
        const char* what;
        SimDravnFaults faults;
        dravn_error_t expected;
    };
    SimDravnFaults garbage, cutClosed, cutOpen;
    garbage.garbageAnswers = true;
    cutClosed.cutAnswers = 20;
    cutClosed.closeAfterCut = true;
    cutOpen.cutAnswers = 20;
    // Garbage bytes fail the frame; an answer cut after 20 bytes fails with DRAVN_E_CLOSED when
    // the daemon then closes, and times out when it leaves the connection open.
    const Case cases[] = {
        {"garbage", garbage, DRAVN_E_FRAME},
        {"cut, then closed", cutClosed, DRAVN_E_CLOSED},
        {"cut, left open", cutOpen, DRAVN_E_TIMEOUT},
    };
    for (const Case& c : cases) {
        daemon.setFaults(c.faults);
        // Each case gets a new connection, so each receive reads only its own case's answer.
        if (sock.fd >= 0) {
            ::close(sock.fd);
        }
        ASSERT_EQ(DRAVN_OK, dravn_local_connection_init(&sock)) << c.what;
        send({DravnItem::structure(2924)});
        DravnItems got;
        auto r = inThread([&] { return receive(got); });
        if (c.expected == DRAVN_E_TIMEOUT) {
            // Only the open cut needs the clock, to reach the receive's timeout.
            advanceUntil([&] { return ready(r); });
        } else {
            // The daemon's broken answer ends the receive by itself; moving
            // the clock meanwhile could time it out before a loaded daemon
            // has sent anything.
            EXPECT_TRUE(HalTest::eventually([&] { return ready(r); })) << c.what;
        }
        EXPECT_EQ(c.expected, r.get()) << c.what;
    }
}

TEST_F(DravnDaemon, ADaemonClosingMidFrameMakesSendFailWithoutSigpipe) {
    SimDravnFaults f;
    f.closeOnFrame = true;
    daemon.setFaults(f);
    // The connection must be open before the fault can cut it.
    ASSERT_TRUE(HalTest::eventually([&] { return daemon.openConnections() == 1; }));
    Msg m;
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_string_item(m.p(), 5918, std::string(4000, 'u').c_str()));
    dravnmsg_send(m.p(), sock.fd);  // its head is read, then the connection goes
    ASSERT_TRUE(HalTest::eventually([&] { return daemon.openConnections() == 0; }));
    // Sending on the closed connection returns DRAVN_E_CLOSED instead of raising SIGPIPE, which
    // SetUp left fatal, and the daemon records no frame.
    EXPECT_EQ(DRAVN_E_CLOSED, dravnmsg_send(m.p(), sock.fd));
    EXPECT_TRUE(daemon.received().empty());
}

TEST(DravnLocalConnection, OnlyADaemonOfRootOrOurUserIsTaken) {
    HalTest::FixtureRoot root;
    dravnSock_t sock{42, 0, 0, 0};
    // Absent.
    EXPECT_EQ(DRAVN_E_CONNECT, dravn_local_connection_init(&sock));
    EXPECT_EQ(-1, sock.fd);
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a daemon of another user needs root to be made";
    }
    SimDravnDaemon other;
    // Only root can run the daemon as another user; a peer of that user is refused with
    // DRAVN_E_PEER and fd is reset to -1.
    other.runAs(65534);
    ASSERT_TRUE(other.start());
    sock.fd = 42;
    EXPECT_EQ(DRAVN_E_PEER, dravn_local_connection_init(&sock));
    EXPECT_EQ(-1, sock.fd);
    other.stop();

    SimDravnDaemon own;
    ASSERT_TRUE(own.start());
    // A daemon run as our own user is taken.
    ASSERT_EQ(DRAVN_OK, dravn_local_connection_init(&sock));
    EXPECT_GE(sock.fd, 0);
    ::close(sock.fd);
}

TEST(DravnTcp, TheRemoteClientsConnectionInAPrivateNetwork) {
    // The daemon listens on TCP only; the client connects to it by address and port, makes the
    // same control calls and sends a 2911 frame whose answer carries that frame's ident.
    HAL_RUN_ISOLATED(
        []() -> std::string {
            SimDravnDaemon daemon;
            daemon.listenLocal(false);
            daemon.listenTcp();
            HAL_NS_CHECK(daemon.start());
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(6666);
            a.sin_addr.s_addr = ::inet_addr("127.2.0.2");
            HAL_NS_CHECK(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
            dravnSock_t sock{fd, 16, 0, 0};
            dravn_subscription_t words = {{1, 0x48000100, 1, 0}};
            HAL_NS_CHECK(Subscribe("Switchboard_Manager", &words, &sock) == DRAVN_OK);
            HAL_NS_CHECK(StartPublication("scm_publisher", 0x820000, 0x4000, &sock) == DRAVN_OK);
            Msg out;
            HAL_NS_CHECK(HalSim::dravnBuild(out.p(), {DravnItem::structure(
                                                        2911, {DravnItem::structure(643, {DravnItem::string(
                                                                                              644, "1.1")})})}) ==
                         DRAVN_OK);
            HAL_NS_CHECK(dravnmsg_send(out.p(), fd) == DRAVN_OK);
            Msg in;
            HAL_NS_CHECK(dravnmsg_receive(in.p(), fd) == DRAVN_OK);
            HAL_NS_CHECK(in.m.ident == out.m.ident);
            std::vector<HalSim::DravnControl> calls = daemon.controls();
            // The daemon recorded both control calls with the names and words sent.
            HAL_NS_CHECK(calls.size() == 2 && calls[0].name == "Switchboard_Manager");
            HAL_NS_CHECK(calls[1].words == (std::vector<uint32_t>{0x820000, 0x4000}));
            ::close(fd);
            return std::string();
        },
        true);
}

}  // namespace
