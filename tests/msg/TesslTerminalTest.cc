/*
 * Tests of the terminal facade and its implementation, with every terminal inside the test
 * process. Each test writes a names file into a temporary directory and opens terminals on the
 * Unix or TCP addresses it lists. Messages are built with newMessage and collected with
 * receiveWithin or pumpUntil, which also take the peer terminals as a list. Results are read back
 * through implementation counters and through log lines captured on the "talvo_tessl" channel.
 * Some tests connect plain sockets and write raw name blocks, standing in for a peer that has to
 * name itself before it counts.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenFile.h"
#include "LogCapture.h"
#include "TerminalTestKit.h"
#include "TestFiles.h"
#include "TtlvBytes.h"
#include "msg/HalMessageBinary_.h"
#include "msg/TesslTerminalImpl_.h"
#include "msg/TesslTerminal_.h"

namespace {

using HalTest::LogCapture;
using HalTest::TempDir;
using libkarst::BasicBuffer_;
using libkarst::SP_BasicBuffer_;
using TerminalKit::localAddress;
using TerminalKit::newMessage;
using TerminalKit::pumpUntil;
using TerminalKit::receiveWithin;
using TerminalKit::subValue;

// Reaches the implementation behind the facade so tests can read its counters; it is null while
// the facade has never been opened.
TesslTerminalImpl_* implOf(TesslTerminal_& t) {
    return TesslTerminal_::getImplementation(&t);
}

// Two components, Alpha and Beta, each listening on a Unix path of its own.
class TwoTerminals : public ::testing::Test {
protected:
    // openPair opens Alpha and Beta on one names file in dir, which the tests later reopen as
    // "names" and whose Beta address is "Beta.sock". An assertion failing inside SetUp ends the
    // test before its body runs.
    void SetUp() override { ASSERT_TRUE(TerminalKit::openPair(dir, alpha, "Alpha", beta, "Beta")); }
    // Both are closed even when a test has already closed one; closing a terminal that is not open
    // logs nothing.
    void TearDown() override {
        alpha.close();
        beta.close();
    }

    // Declared before the terminals, so it is destroyed after them and the paths they listen on
    // outlive both.
    TempDir dir;
    TesslTerminal_ alpha;
    TesslTerminal_ beta;
};

// Before open, every facade call returns false and logs one line that names the refused call. The
// table expects sendRawPayload to report with the createMessage line and receiveRawPayload with
// the receiveMessage line.
TEST(TesslTerminal, UnopenedTerminalRefusesEveryOperation) {
    TesslTerminal_ t;
    SP_HalMessage_ m;
    SP_TesslFilter_ f;
    std::ostringstream os;
    pollfd fds[3];
    // A count of 3 is enough room, so the only reason for fillPollFdArray to refuse is that the
    // terminal is not open.
    unsigned int count = 3;
    SP_Utf8String_ source;
    SP_Utf8String_ schema;
    SP_BasicBuffer_ payload;
    struct Case {
        char const* line;
        std::function<bool()> call;
    };
    Case const cases[] = {
        {"TesslTerminal_::createMessage() not open yet", [&] { return t.createMessage(m); }},
        {"TesslTerminal_::sendMessage() not open yet", [&] { return t.sendMessage(m); }},
        {"TesslTerminal_::receiveMessage() not open yet", [&] { return t.receiveMessage(m); }},
        {"TesslTerminal_::isConnected() not open yet", [&] { return t.isConnected("X"); }},
        {"TesslTerminal_::waitForMessage() not open yet",
         [&] { return t.waitForMessage(1) != TesslTerminal_::WAIT_ERROR; }},
        {"TesslTerminal_::fillPollFdArray() not open yet", [&] { return t.fillPollFdArray(fds, count); }},
        {"TesslTerminal_::setSendFilter() not open yet", [&] { return t.setSendFilter(f); }},
        {"TesslTerminal_::setReceiveFilter() not open yet", [&] { return t.setReceiveFilter(f); }},
        {"TesslTerminal_::CreateMessagePrinter() not open yet",
         [&] { return t.CreateMessagePrinter(&os, "n", f); }},
        {"TesslTerminal_::createMessage() not open yet",
         [&] { return t.sendRawPayload("X", "s", SP_BasicBuffer_(new BasicBuffer_(8))); }},
        {"TesslTerminal_::receiveMessage() not open yet",
         [&] { return t.receiveRawPayload(source, schema, payload); }},
    };
    // A fresh capture for each case keeps the check from seeing the lines left by earlier cases.
    for (Case const& c : cases) {
        LogCapture log("talvo_tessl");
        EXPECT_FALSE(c.call()) << c.line;
        EXPECT_TRUE(log.oneLineWith(c.line)) << c.line << "\n" << log.text();
    }
    LogCapture log("talvo_tessl");
    // Closing an unopened terminal is silent and leaves no implementation behind.
    t.close();
    EXPECT_EQ("", log.text());
    EXPECT_EQ(nullptr, TesslTerminal_::getImplementation(&t));

    // The factory hands back an unopened terminal as a void pointer; it has to be deleted as a
    // TesslTerminal_, so it is cast back first.
    void* p = createTesslTerminal();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(nullptr, TesslTerminal_::getImplementation(p));
    delete static_cast<TesslTerminal_*>(p);
}

// A failed open, here with a names file that does not exist, still creates the implementation, so
// later calls reach it and it reports its own missing component name.
TEST(TesslTerminal, FailedOpenStillForwardsToTheImplementation) {
    TempDir dir;
    TesslTerminal_ t;
    EXPECT_FALSE(t.open("Alpha", dir.file("missing").c_str()));
    ASSERT_NE(nullptr, TesslTerminal_::getImplementation(&t));
    LogCapture log("talvo_tessl");
    EXPECT_EQ(TesslTerminal_::WAIT_ERROR, t.waitForMessage(1));
    EXPECT_TRUE(log.oneLineWith("TesslTerminalImpl_::waitForMessage() null m_sp_componentName"))
        << log.text();
    // Not open: no records, no failure.
    pollfd fds[1];
    unsigned int count = 1;
    EXPECT_TRUE(t.fillPollFdArray(fds, count));
    EXPECT_EQ(0u, count);
}

// The implementation is used directly here, so its own checks are the ones reached: a null name
// and an empty name each give a different line.
TEST(TesslTerminal, OpenRejectsBadNames) {
    TempDir dir;
    dir.write("names", "");
    TesslTerminalImpl_ impl;
    LogCapture log("talvo_tessl");
    EXPECT_FALSE(impl.open(nullptr, dir.file("names").c_str()));
    EXPECT_TRUE(log.oneLineWith("TesslTerminalImpl_::open() null p_componentName"));
    log.clear();
    EXPECT_FALSE(impl.open("", dir.file("names").c_str()));
    EXPECT_TRUE(log.oneLineWith("TesslTerminalImpl_::open() null component name string"));
}

TEST(TesslTerminal, OpenListensOnlyOnSpecificStreamAddresses) {
    TempDir dir;
    // Only an unused port number is needed, so the TCP port helper supplies the UDP one too.
    unsigned const udpPort = TerminalKit::freeTcpPort();
    std::string const own = localAddress(dir, "alpha");
    dir.write("names", own + "\n" +  // first default: the same as an own address
                           "inettcp:// Alpha\n" + own + " Alpha\n" +
                           "inetudp://127.0.0.1:" + std::to_string(udpPort) + " Alpha\n");
    TesslTerminal_ t;
    LogCapture log("talvo_tessl");
    ASSERT_TRUE(t.open("Alpha", dir.file("names").c_str())) << log.text();
    TesslTerminalImpl_* impl = implOf(t);
    EXPECT_EQ(1u, impl->getListeningSocketCount());
    EXPECT_EQ(HalSocketAddress_::UNSPECIFIED, impl->getDefaultTransportAddress().getType());
    EXPECT_TRUE(log.anyLineWith("Transport address inettcp:// for Component Alpha is not specific"))
        << log.text();
    EXPECT_TRUE(
        log.anyLineWith("Default transport address " + own + " is the same as Alpha self address. Not used"));
    EXPECT_TRUE(log.anyLineWith("UDP binding inetudp://127.0.0.1:" + std::to_string(udpPort) +
                                 " for component Alpha is still under development"));

    // A component without addresses opens and listens nowhere; waiting
    // polls an empty set for the budget.
    TesslTerminal_ quiet;
    // Quiet has no line of its own, so it listens nowhere, and waiting with budgets of 0 and 15
    // both run to WAIT_TIMEOUT.
    ASSERT_TRUE(quiet.open("Quiet", dir.file("names").c_str()));
    EXPECT_EQ(0u, implOf(quiet)->getListeningSocketCount());
    EXPECT_EQ(TesslTerminal_::WAIT_TIMEOUT, quiet.waitForMessage(0));
    EXPECT_EQ(TesslTerminal_::WAIT_TIMEOUT, quiet.waitForMessage(15));
}

// A direct stream leaves the time-to-live as it was sent, 3 here. Once one message has passed,
// both ends report the other as connected, while an unknown name stays unconnected.
TEST_F(TwoTerminals, MessagesCarryTheSendersNameAndTheirPayload) {
    SP_HalMessage_ m = newMessage(alpha, "Beta", "greeting", {{40, 7}, {42, 38}});
    ASSERT_TRUE(alpha.sendMessage(m));
    SP_HalMessage_ got = receiveWithin(beta, 3000, {&alpha});
    ASSERT_FALSE(got.isNull());
    EXPECT_STREQ("Alpha", got->getSource());
    EXPECT_STREQ("Beta", got->getDestination());
    EXPECT_STREQ("greeting", got->getPayloadSchema());
    EXPECT_EQ(3u, got->getTimeToLive());
    EXPECT_EQ(38u, subValue(got, 42));
    EXPECT_TRUE(beta.isConnected("Alpha"));
    EXPECT_TRUE(alpha.isConnected("Beta"));
    EXPECT_FALSE(beta.isConnected("Nobody"));

    // A source already set stays; the reply reuses Beta's connection.
    SP_HalMessage_ r = newMessage(beta, "Alpha");
    // sendMessage fills in the source only when it is empty, so "Origin" arrives unchanged.
    r->setSource("Origin");
    ASSERT_TRUE(beta.sendMessage(r));
    got = receiveWithin(alpha, 3000, {&beta});
    ASSERT_FALSE(got.isNull());
    EXPECT_STREQ("Origin", got->getSource());
    // Beta answers over the stream Alpha opened rather than a new one, so it holds exactly one
    // active connection.
    EXPECT_EQ(1u, implOf(beta)->getActiveConnectionCount());
}

// Every send here fails before anything is written. An empty destination is reported as a null
// one.
TEST_F(TwoTerminals, SendsThatCannotLeave) {
    LogCapture log("talvo_tessl");
    EXPECT_FALSE(alpha.sendMessage(newMessage(alpha, "Alpha")));
    EXPECT_TRUE(log.oneLineWith("Can't send a message to itself (Alpha)")) << log.text();
    log.clear();
    EXPECT_FALSE(alpha.sendMessage(newMessage(alpha, "")));
    EXPECT_TRUE(log.oneLineWith("TesslTerminalImpl_::sendMessage() null destination"));
    log.clear();
    EXPECT_FALSE(alpha.sendMessage(SP_HalMessage_()));
    EXPECT_TRUE(log.oneLineWith("TesslTerminalImpl_::sendMessage() null sp_message"));
    // Not in the directory: no connection is left behind.
    EXPECT_FALSE(alpha.sendMessage(newMessage(alpha, "Stranger")));
    EXPECT_EQ(0u, implOf(alpha)->getActiveConnectionCount());
    // Nobody listens at Beta's path any more.
    beta.close();
    log.clear();
    EXPECT_FALSE(alpha.sendMessage(newMessage(alpha, "Beta")));
    EXPECT_TRUE(log.anyLineWith("TesslTerminalImpl_::sendMessage() Unable to send to any Beta address"))
        << log.text();
    EXPECT_EQ(0u, implOf(alpha)->getActiveConnectionCount());
}

// Beta is listed first with a UDP address on port 9 and then with TCP. Only the TCP entry is
// tried; the UDP one is logged and passed over. Beta opens first so its TCP port is listening
// before Alpha connects.
TEST(TesslTerminal, UdpEntryOfADestinationIsPassedOver) {
    TempDir dir;
    unsigned const port = TerminalKit::freeTcpPort();
    std::string const tcp = "inettcp://127.0.0.1:" + std::to_string(port);
    dir.write("names",
              "inetudp://127.0.0.1:9 Beta\n" + tcp + " Beta\n" + localAddress(dir, "a") + " Alpha\n");
    TesslTerminal_ alpha;
    TesslTerminal_ beta;
    ASSERT_TRUE(beta.open("Beta", dir.file("names").c_str()));
    ASSERT_TRUE(alpha.open("Alpha", dir.file("names").c_str()));
    LogCapture log("talvo_tessl");
    // Sent without values, this message is expected to arrive carrying 7 under tag 40.
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta")));
    EXPECT_TRUE(
        log.anyLineWith("Skipped inetudp://127.0.0.1:9 for destination Beta because UDP binding is still under "
                "development"));
    // A second send while the TCP connect may still be under way queues on
    // the same connection; both arrive.
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta", "", {{40, 8}})));
    // Both messages arrive in the order they were sent over the one stream.
    SP_HalMessage_ first = receiveWithin(beta, 3000, {&alpha});
    SP_HalMessage_ second = receiveWithin(beta, 3000, {&alpha});
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(7u, subValue(first, 40));
    EXPECT_EQ(8u, subValue(second, 40));
}

// Alpha and Beta each connect before either has processed the other's stream, so each ends up with
// two streams to the same peer. "Alpha" sorts before "Beta", so both sides keep the stream Alpha
// opened. Alpha closes the new, accepted one and Beta closes its own older outgoing one. Message 2
// still arrives.
TEST(TesslTerminal, SimultaneousConnectionsKeepTheStreamOfTheSmallerName) {
    TempDir dir;
    TesslTerminal_ alpha;
    TesslTerminal_ beta;
    ASSERT_TRUE(TerminalKit::openPair(dir, alpha, "Alpha", beta, "Beta"));
    // Both open a stream to the other before either has seen the other's.
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta", "", {{40, 1}})));
    ASSERT_TRUE(beta.sendMessage(newMessage(beta, "Alpha", "", {{40, 2}})));

    // The capture starts before any pumping because the duplicates are found while the terminals
    // process events in receiveWithin.
    LogCapture log("talvo_tessl");
    SP_HalMessage_ atBeta = receiveWithin(beta, 3000, {&alpha});
    SP_HalMessage_ atAlpha = receiveWithin(alpha, 3000, {&beta});
    ASSERT_FALSE(atBeta.isNull());
    ASSERT_FALSE(atAlpha.isNull()) << log.text();
    EXPECT_EQ(1u, subValue(atBeta, 40));
    EXPECT_EQ(2u, subValue(atAlpha, 40));
    EXPECT_TRUE(log.anyLineWith("Duplicate connections between Alpha and Beta. Closing the new one"))
        << log.text();
    EXPECT_TRUE(log.anyLineWith("Duplicate connections between Beta and Alpha. Closing the old")) << log.text();

    // One connection on each side, and both hold the stream Alpha opened.
    SP_TesslConnection_ a = implOf(alpha)->findActiveConnection(SP_Utf8String_(new Utf8String_("Beta")));
    SP_TesslConnection_ b = implOf(beta)->findActiveConnection(SP_Utf8String_(new Utf8String_("Alpha")));
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    SP_HalSocket_ sa;
    SP_HalSocket_ sb;
    ASSERT_TRUE(a->getSocket(sa));
    ASSERT_TRUE(b->getSocket(sb));
    EXPECT_FALSE(sa->wasAccepted());
    EXPECT_TRUE(sb->wasAccepted());
    EXPECT_EQ(1u, implOf(alpha)->getActiveConnectionCount());
    EXPECT_EQ(1u, implOf(beta)->getActiveConnectionCount());
    // No stream is left waiting to learn its peer's name.
    EXPECT_EQ(0u, implOf(alpha)->getUnresolvedConnectionCount());
    EXPECT_EQ(0u, implOf(beta)->getUnresolvedConnectionCount());

    // The kept stream works both ways.
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta", "", {{40, 3}})));
    ASSERT_TRUE(beta.sendMessage(newMessage(beta, "Alpha", "", {{40, 4}})));
    atBeta = receiveWithin(beta, 3000, {&alpha});
    atAlpha = receiveWithin(alpha, 3000, {&beta});
    ASSERT_FALSE(atBeta.isNull());
    ASSERT_FALSE(atAlpha.isNull()) << log.text();
    EXPECT_EQ(3u, subValue(atBeta, 40));
    EXPECT_EQ(4u, subValue(atAlpha, 40));
}

// Beta's new stream, once it names itself "Beta", takes the place of the old stream Alpha still
// holds. The reply therefore reaches the reopened Beta, and Alpha keeps a single connection.
TEST_F(TwoTerminals, PeerThatReopensGetsItsRepliesOnTheNewStream) {
    // Beta talks to Alpha, closes and opens again: Alpha still holds the
    // stream of Beta's first life when the new one names itself.
    ASSERT_TRUE(beta.sendMessage(newMessage(beta, "Alpha", "", {{40, 1}})));
    ASSERT_FALSE(receiveWithin(alpha, 3000, {&beta}).isNull());
    beta.close();
    ASSERT_TRUE(beta.open("Beta", dir.file("names").c_str()));
    ASSERT_TRUE(beta.sendMessage(newMessage(beta, "Alpha", "", {{40, 2}})));
    SP_HalMessage_ request = receiveWithin(alpha, 3000, {&beta});
    ASSERT_FALSE(request.isNull());
    EXPECT_EQ(2u, subValue(request, 40));
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta", "", {{40, 3}})));
    SP_HalMessage_ reply = receiveWithin(beta, 3000, {&alpha});
    ASSERT_FALSE(reply.isNull());
    EXPECT_EQ(3u, subValue(reply, 40));
    EXPECT_EQ(1u, implOf(alpha)->getActiveConnectionCount());
}

// The first send leaves Alpha with its own outgoing stream, which becomes stale when Beta reopens.
// The message sent afterwards still reaches the new Beta. When Beta closes for good, the send
// fails and no connection remains.
TEST_F(TwoTerminals, SendAfterThePeerReopenedTakesANewStream) {
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta", "", {{40, 1}})));
    ASSERT_FALSE(receiveWithin(beta, 3000, {&alpha}).isNull());
    beta.close();
    ASSERT_TRUE(beta.open("Beta", dir.file("names").c_str()));
    // Alpha has not yet seen the old stream end when it sends.
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta", "", {{40, 2}})));
    SP_HalMessage_ m = receiveWithin(beta, 3000, {&alpha});
    ASSERT_FALSE(m.isNull());
    EXPECT_EQ(2u, subValue(m, 40));
    // With nobody at the address any more the send says so.
    beta.close();
    EXPECT_FALSE(alpha.sendMessage(newMessage(alpha, "Beta", "", {{40, 3}})));
    EXPECT_EQ(0u, implOf(alpha)->getActiveConnectionCount());
}

// A plain socket connected to Beta's path counts only as unresolved until it sends a block
// carrying its name. After that, Beta is connected to "Gamma" and nothing remains unresolved.
TEST_F(TwoTerminals, AcceptedStreamCountsOnlyOnceItNamesItsPeer) {
    std::string const path = dir.file("Beta.sock");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
    // Beta has to process its poll events to accept the stream; pumpUntil drives it until the
    // count shows the accepted stream.
    EXPECT_TRUE(pumpUntil({&beta}, [&] { return implOf(beta)->getUnresolvedConnectionCount() == 1; }));
    EXPECT_FALSE(beta.isConnected("Gamma"));
    std::string const block = std::string("\x00\x01\x00\x06", 4) + std::string("Gamma\0", 6);
    ASSERT_EQ(static_cast<ssize_t>(block.size()), ::write(fd, block.data(), block.size()));
    EXPECT_TRUE(pumpUntil({&beta}, [&] { return beta.isConnected("Gamma"); }));
    EXPECT_EQ(0u, implOf(beta)->getUnresolvedConnectionCount());

    // A peer that names itself with an empty name is sent away.
    int fd2 = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(0, ::connect(fd2, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
    // The name inside this block is nothing but its terminating zero.
    std::string const empty("\x00\x01\x00\x01\x00", 5);
    ASSERT_EQ(5, ::write(fd2, empty.data(), empty.size()));
    LogCapture log("talvo_tessl");
    // A stream that names itself with an empty name is dropped with a log line, and the unresolved
    // count falls back to 0.
    EXPECT_TRUE(pumpUntil({&beta}, [&] {
        return log.anyLineWith("TesslTerminalImpl_::processPollEvents(Beta) got a null peerName for an unresolved "
                       "connection");
    }));
    EXPECT_EQ(0u, implOf(beta)->getUnresolvedConnectionCount());
    ::close(fd);
    ::close(fd2);
}

// Here Beta listens on TCP, so Alpha's stream reaches Beta from a loopback address and is accepted
// there.
TEST(TesslTerminal, StreamClaimingAKnownNameFromAnotherHostTakesNothingOver) {
    TempDir dir;
    unsigned const port = TerminalKit::freeTcpPort();
    dir.write("names", "inettcp://127.0.0.1:" + std::to_string(port) + " Beta\n" + localAddress(dir, "a") +
                           " Alpha\n");
    TesslTerminal_ alpha;
    TesslTerminal_ beta;
    ASSERT_TRUE(alpha.open("Alpha", dir.file("names").c_str()));
    ASSERT_TRUE(beta.open("Beta", dir.file("names").c_str()));
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta")));
    ASSERT_FALSE(receiveWithin(beta, 3000, {&alpha}).isNull());

    // A stream from another loopback address names itself after a component
    // Beta already knows; it is closed and Beta's connection stays.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000002);
    // Binding before connecting fixes the source address of the claiming stream to a different
    // loopback host than Alpha's.
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)));
    // Beta knows Alpha through an accepted stream: its claimant must come
    // from the same host as that stream's far end to take it over.
    SP_TesslConnection_ before = implOf(beta)->findActiveConnection(SP_Utf8String_(new Utf8String_("Alpha")));
    ASSERT_FALSE(before.isNull());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)));
    std::string const block = std::string("\x00\x01\x00\x06", 4) + std::string("Alpha\0", 6);
    ASSERT_EQ(static_cast<ssize_t>(block.size()), ::write(fd, block.data(), block.size()));
    LogCapture log("talvo_tessl");
    EXPECT_TRUE(pumpUntil({&beta}, [&] { return log.anyLineWith("claims the name Alpha from another peer"); }))
        << log.text();
    SP_TesslConnection_ after = implOf(beta)->findActiveConnection(SP_Utf8String_(new Utf8String_("Alpha")));
    // The claim is refused, and the very same connection object still answers for Alpha.
    EXPECT_EQ(before.get(), after.get());
    SP_HalSocket_ s;
    ASSERT_TRUE(after->getSocket(s));
    // The surviving stream's far end is INADDR_LOOPBACK, 0x7F000001, where Alpha connected from,
    // not the claimant's address.
    EXPECT_EQ(0x7F000001u, s->getPeerAddress().getInetAddress());
    ::close(fd);
}

// pollFd lets a caller wait on terminals and its own descriptors at once. It returns a timeout, an
// error, the number of ready caller descriptors, or message ready.
TEST_F(TwoTerminals, WaitingAndPolling) {
    // Idle: the budget runs out.
    EXPECT_EQ(TesslTerminal_::WAIT_TIMEOUT, alpha.waitForMessage(0));
    EXPECT_EQ(TesslTerminal_::WAIT_TIMEOUT, alpha.waitForMessage(20));

    // Caller descriptors: more than allowed is an error, without a poll.
    std::vector<pollfd> many(TesslTerminal_::kMaxCallerPollFds + 1, pollfd{-1, POLLIN, 0});
    {
        LogCapture log("talvo_tessl");
        EXPECT_EQ(
            TesslTerminal_::POLL_ERROR,
            TesslTerminal_::pollFd(many.data(), static_cast<unsigned>(many.size()), 0, {&alpha, &beta}));
        EXPECT_TRUE(log.oneLineWith("TesslTerminalImpl_::pollFd() pollfd count 129 > 128")) << log.text();
    }
    // The allowed number, one of them readable.
    int p[2];
    ASSERT_EQ(0, ::pipe(p));
    many.resize(TesslTerminal_::kMaxCallerPollFds);
    // Entry 100 becomes the read end of a pipe. With nothing written yet, a zero budget times out.
    many[100] = pollfd{p[0], POLLIN, 0};
    EXPECT_EQ(TesslTerminal_::POLL_TIMEOUT,
              TesslTerminal_::pollFd(many.data(), static_cast<unsigned>(many.size()), 0, {&alpha, &beta}));
    ASSERT_EQ(1, ::write(p[1], "x", 1));
    // After one byte is written, pollFd returns 1, the number of ready caller descriptors, and
    // sets POLLIN in that entry.
    EXPECT_EQ(1,
              TesslTerminal_::pollFd(many.data(), static_cast<unsigned>(many.size()), 50, {&alpha, &beta}));
    EXPECT_EQ(POLLIN, many[100].revents);
    // No terminal at all: only the caller's descriptors.
    EXPECT_EQ(1, TesslTerminal_::pollFd(&many[100], 1, 50, {}));

    // A message for a terminal: ready at once, without polling the caller's
    // descriptors, while the message waits.
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta")));
    // Waiting until Alpha's stream is up means Beta's next polls have the connection to accept and
    // the message to read.
    EXPECT_TRUE(pumpUntil({&alpha}, [&] { return implOf(alpha)->isConnected("Beta"); }));
    int result = TesslTerminal_::pollFd(nullptr, 0, 2000, {&beta});
    // One poll may only accept the stream or read the peer's name, so a second poll is allowed
    // before the message has to be ready.
    if (result != TesslTerminal_::POLL_MESSAGE_READY) {
        result = TesslTerminal_::pollFd(nullptr, 0, 2000, {&beta});
    }
    EXPECT_EQ(TesslTerminal_::POLL_MESSAGE_READY, result);
    // The message is still waiting, because pollFd does not take it. It is reported ahead of the
    // pipe, which is still readable, and waitForMessage sees it too.
    EXPECT_EQ(TesslTerminal_::POLL_MESSAGE_READY, TesslTerminal_::pollFd(&many[100], 1, 50, {&alpha, &beta}));
    EXPECT_EQ(TesslTerminal_::WAIT_MESSAGE_READY, beta.waitForMessage(10));
    ::close(p[0]);
    ::close(p[1]);
}

// fillPollFdArray refuses a count below 3 outright, and refuses a null array. Otherwise it writes
// one record per socket and sets count to the number written.
TEST_F(TwoTerminals, DescriptorArraysNeedRoom) {
    pollfd fds[3];
    unsigned int count = 2;
    LogCapture log("talvo_tessl");
    EXPECT_FALSE(alpha.fillPollFdArray(fds, count));
    EXPECT_TRUE(log.oneLineWith("TesslTerminalImpl_::fillPollFdArray() count 2 < 3 for Alpha"));
    log.clear();
    count = 3;
    EXPECT_FALSE(alpha.fillPollFdArray(nullptr, count));
    EXPECT_TRUE(log.oneLineWith("TesslTerminalImpl_::fillPollFdArray() null p_pollFdBuf for Alpha"));
    count = 3;
    EXPECT_TRUE(alpha.fillPollFdArray(fds, count));
    EXPECT_EQ(1u, count);  // the listening socket
    EXPECT_EQ(POLLIN, fds[0].events & POLLIN);

    // Four records wanted, three places.
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta")));
    // Each pass connects a raw stream to Alpha's path and runs one round of event processing so
    // Alpha accepts it. The two streams stay unresolved because they never send a name.
    for (int i = 0; i < 2; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, dir.file("Alpha.sock").c_str(), sizeof(a.sun_path) - 1);
        ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
        bool ready = false;
        implOf(alpha)->processPollEvents(ready);
    }
    EXPECT_EQ(2u, implOf(alpha)->getUnresolvedConnectionCount());
    log.clear();
    count = 3;
    EXPECT_FALSE(alpha.fillPollFdArray(fds, count));
    EXPECT_TRUE(log.oneLineWith("TesslTerminalImpl_::fillPollFdArray() count 3 is not enough for Alpha"));
}

// Swallows, refuses or passes messages, counting what it saw.
class TestFilter : public TesslFilter_ {
public:
    // PASS lets the message through, SWALLOW clears it but still reports success, and REFUSE
    // reports failure and leaves the message as it is.
    enum Mode { PASS, SWALLOW, REFUSE };
    explicit TestFilter(Mode mode) : m_mode(mode) {}
    bool process(SP_HalMessage_& sp_message) override {
        ++seen;
        if (m_mode == SWALLOW) {
            sp_message.reset();
        }
        return m_mode != REFUSE;
    }
    // Counts every call to process, whatever the mode.
    int seen = 0;

private:
    Mode m_mode;
};

// A swallowed message makes sendMessage return true, yet nothing is sent and no connection is
// opened. Setting a null filter afterwards removes it.
TEST_F(TwoTerminals, FiltersDecideWhatPasses) {
    libkarst::SmartPointer_<TestFilter> swallow(new TestFilter(TestFilter::SWALLOW));
    ASSERT_TRUE(alpha.setSendFilter(swallow));
    EXPECT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta")));
    EXPECT_EQ(1, swallow->seen);
    EXPECT_EQ(0u, implOf(alpha)->getActiveConnectionCount());
    ASSERT_TRUE(alpha.setSendFilter(SP_TesslFilter_()));

    libkarst::SmartPointer_<TestFilter> refuse(new TestFilter(TestFilter::REFUSE));
    ASSERT_TRUE(beta.setReceiveFilter(refuse));
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta")));
    SP_HalMessage_ m;
    // The refusing receive filter makes receiveMessage return false once the message has arrived,
    // so pumping stops on the first false.
    bool refused = pumpUntil({&alpha, &beta}, [&] { return !beta.receiveMessage(m); });
    EXPECT_TRUE(refused);
    EXPECT_EQ(1, refuse->seen);

    // The implementation keeps its filters over close; the facade starts a
    // new implementation on the next open.
    TesslTerminalImpl_* impl = implOf(beta);
    // Closing and reopening the implementation itself keeps its receive filter, so the next
    // message is refused again and the count reaches 2.
    impl->close();
    EXPECT_TRUE(impl->open("Beta", dir.file("names").c_str()));
    // Alpha has to see Beta's old stream end before sending; otherwise the send could go out on
    // the stale stream.
    EXPECT_TRUE(pumpUntil({&alpha}, [&] { return !alpha.isConnected("Beta"); }));
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta")));
    EXPECT_TRUE(pumpUntil({&alpha, &beta}, [&] {
        beta.receiveMessage(m);
        return refuse->seen == 2;
    }));
    // Closing and reopening through the facade starts a fresh implementation without the filter.
    // The message gets through and the count stays at 2.
    beta.close();
    ASSERT_TRUE(beta.open("Beta", dir.file("names").c_str()));
    EXPECT_TRUE(pumpUntil({&alpha}, [&] { return !alpha.isConnected("Beta"); }));
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta")));
    EXPECT_FALSE(receiveWithin(beta, 3000, {&alpha}).isNull());
    EXPECT_EQ(2, refuse->seen);
}

// Once the implementation has a message waiting, closing it discards that message. A receive
// afterwards returns true with a null message.
TEST_F(TwoTerminals, CloseDropsWaitingMessages) {
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta")));
    ASSERT_TRUE(pumpUntil({&alpha, &beta},
                          [&] { return beta.waitForMessage(0) == TesslTerminal_::WAIT_MESSAGE_READY; }));
    TesslTerminalImpl_* impl = implOf(beta);
    impl->close();
    SP_HalMessage_ m;
    EXPECT_TRUE(impl->receiveMessage(m));
    EXPECT_TRUE(m.isNull());
}

// With nothing waiting, receiveRawPayload succeeds with empty source and schema and a null
// payload.
TEST_F(TwoTerminals, RawPayloadsTravelUnchanged) {
    SP_Utf8String_ source;
    SP_Utf8String_ schema;
    SP_BasicBuffer_ payload;
    ASSERT_TRUE(beta.receiveRawPayload(source, schema, payload));
    EXPECT_EQ("", source->str());
    EXPECT_EQ("", schema->str());
    EXPECT_TRUE(payload.isNull());

    // One encoded element: tag 19 complex holding tag 40 uint 7. The
    // encoder writes the message around the payload in the caller's buffer,
    // so each send takes a buffer of its own.
    TtlvBytes::Bytes const element = TtlvBytes::element(19, 1, TtlvBytes::uintElement(40, 7));
    // The data area starts at offset 256 of a 512-byte buffer, leaving room in front for the
    // encoder to build the message around the payload.
    auto payloadBuffer = [&] {
        SP_BasicBuffer_ raw(new BasicBuffer_(512));
        raw->setDataArea(256, static_cast<unsigned>(element.size()));
        std::memcpy(raw->getData(), element.data(), element.size());
        return raw;
    };
    SP_BasicBuffer_ raw = payloadBuffer();
    ASSERT_TRUE(alpha.sendRawPayload("Beta", "raw schema", raw));
    SP_HalMessage_ m = receiveWithin(beta, 3000, {&alpha});
    ASSERT_FALSE(m.isNull());
    EXPECT_STREQ("Alpha", m->getSource());
    EXPECT_STREQ("raw schema", m->getPayloadSchema());
    EXPECT_EQ(7u, subValue(m, 40));

    // This time the receiving side takes the message raw. Source and schema come back as strings,
    // and the payload bytes equal the encoded element byte for byte.
    ASSERT_TRUE(alpha.sendRawPayload("Beta", "again", payloadBuffer()));
    ASSERT_TRUE(pumpUntil({&alpha, &beta},
                          [&] { return beta.waitForMessage(0) == TesslTerminal_::WAIT_MESSAGE_READY; }));
    ASSERT_TRUE(beta.receiveRawPayload(source, schema, payload));
    EXPECT_EQ("Alpha", source->str());
    EXPECT_EQ("again", schema->str());
    ASSERT_FALSE(payload.isNull());
    ASSERT_EQ(element.size(), payload->getDataLength());
    EXPECT_EQ(0, std::memcmp(element.data(), payload->getData(), element.size()));
}

// The golden file is found relative to this source file, so the test does not depend on the
// working directory.
std::string goldenText(char const* name) {
    return HalTest::readFile(HalTest::goldenPath(__FILE__, name));
}

// Installed as B's receive filter, the printer writes each arriving message to rx under the note
// "rx". The whole output must match the golden file.
TEST(TesslTerminal, PrinterWritesTheWorkedExample) {
    TempDir dir;
    TesslTerminal_ a;
    TesslTerminal_ b;
    ASSERT_TRUE(TerminalKit::openPair(dir, a, "A", b, "B"));
    std::ostringstream rx;
    SP_TesslFilter_ printer;
    ASSERT_TRUE(b.CreateMessagePrinter(&rx, "rx", printer));
    ASSERT_TRUE(b.setReceiveFilter(printer));

    // Source A, destination B, time-to-live 3, empty schema, element 19
    // with uint 7 under tag 40 and uint 38 under tag 42.
    ASSERT_TRUE(a.sendMessage(newMessage(a, "B", "", {{40, 7}, {42, 38}})));
    ASSERT_FALSE(receiveWithin(b, 3000, {&a}).isNull());
    EXPECT_EQ(goldenText("printer_worked_example.txt"), rx.str());
}

// A printer used as a send filter sees the message after the terminal has set its source, so the
// sender shows as Alpha.
TEST_F(TwoTerminals, PrinterShowsWhatTheTerminalSees) {
    std::ostringstream tx;
    SP_TesslFilter_ printer;
    ASSERT_TRUE(alpha.CreateMessagePrinter(&tx, nullptr, printer));
    ASSERT_TRUE(alpha.setSendFilter(printer));
    ASSERT_TRUE(alpha.sendMessage(newMessage(alpha, "Beta")));
    // Null note: three blanks in a row; the source is already filled in.
    EXPECT_EQ(0u, tx.str().find("\n<!-- Alpha   -->\n<?xml")) << tx.str();
    EXPECT_NE(std::string::npos, tx.str().find("\t<hal:Sender>Alpha</hal:Sender>\n"));
    EXPECT_NE(std::string::npos, tx.str().find("\t\t<Tag_40 Type=\"uint\">7</Tag_40>\n"));

    // A message for another component passes through undecoded.
    SP_HalMessage_ raw(new HalMessageBinary_());
    raw->setDestination("Gamma");
    raw->setSource("Alpha");
    SP_TesslElement_ e = raw->createElement(19);
    e->setSubElementValue(40, 7u);
    raw->setPayload(e);
    SP_BasicBuffer_ encoded;
    ASSERT_NE(0u, raw.dynamicCast<HalMessageBinary_>()->serialize(encoded));
    SP_HalMessage_ decoded(new HalMessageBinary_());
    ASSERT_NE(0u, decoded.dynamicCast<HalMessageBinary_>()->deserialize(encoded));
    std::ostringstream rx;
    SP_TesslFilter_ seen;
    ASSERT_TRUE(beta.CreateMessagePrinter(&rx, "rx", seen));
    ASSERT_TRUE(seen->process(decoded));
    EXPECT_NE(std::string::npos, rx.str().find("\t<hal:RawPayload>\n")) << rx.str();
    EXPECT_TRUE(decoded->getRawPayload() != nullptr);

    // Long notes are cut; a null message is refused with a line.
    std::string const longNote(9500, 'n');
    std::ostringstream out;
    SP_TesslFilter_ cut;
    ASSERT_TRUE(alpha.CreateMessagePrinter(&out, longNote.c_str(), cut));
    ASSERT_TRUE(cut->process(decoded));
    EXPECT_EQ(0u, out.str().find("\n<!-- Alpha  " + std::string(9399, 'n') + " -->\n"));
    SP_HalMessage_ none;
    LogCapture log("talvo_tessl");
    EXPECT_FALSE(cut->process(none));
    EXPECT_TRUE(log.oneLineWith("TesslPrinter_::process() null sp_message at Alpha with note nnnn"))
        << log.text();
    log.clear();
    // A null output stream is refused, and so is a printer request from an implementation that was
    // never opened, since it has no component name.
    EXPECT_FALSE(alpha.CreateMessagePrinter(nullptr, "n", cut));
    EXPECT_TRUE(log.oneLineWith("TesslTerminalImpl_::CreateMessagePrinter() null p_ostrm"));
    TesslTerminalImpl_ closed;
    log.clear();
    EXPECT_FALSE(closed.CreateMessagePrinter(&out, "n", cut));
    EXPECT_TRUE(log.oneLineWith("TesslTerminalImpl_::CreateMessagePrinter() null m_sp_componentName"));
}

}  // namespace
