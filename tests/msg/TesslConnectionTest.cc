/*
 * Checks TesslConnection_, which frames a byte stream into blocks made of a 4-byte header (type,
 * then length) and a payload. An opened stream sends its own component name as its first block,
 * and an accepted stream learns the peer's name from the first block it receives. Tests pair a
 * connection with a raw peer from the simulator and drive it as the event loop would (fillPollFd,
 * poll, processPollEvents) until a condition holds. They cover block limits, skipped and empty
 * blocks, streams cut at every point, the naming timeout on the fake clock, reconnects after
 * failures, ordering by peer name, socket swaps and queue merges, and peer identity, and they
 * check the talvo_tessl log lines as well.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../sim/RawStreamPeer.h"
#include "AddressOf.h"
#include "LogCapture.h"
#include "TestFiles.h"
#include "base/TimeSource.h"
#include "logging/norvlog.h"
#include "msg/TesslConnection_.h"

namespace {

using HalSim::RawListener;
using HalSim::RawStream;
using HalSim::streamBlock;
using libkarst::BasicBuffer_;
using libkarst::SP_BasicBuffer_;
using libkarst::SP_Utf8String_;
using libkarst::Utf8String_;
typedef TesslConnection_ C;

// Wraps a C string in a new shared Utf8String_ for the name setters.
SP_Utf8String_ name(char const* s) {
    return SP_Utf8String_(new Utf8String_(s));
}

// A message block as the terminal queues it: header and payload in one area.
SP_BasicBuffer_ messageBlock(std::string const& payload) {
    // The buffer has the connection's block buffer size; the header goes at offset 0, the payload
    // follows its 4 bytes, and the data area covers both, so the block leaves as one
    // header-plus-payload run.
    SP_BasicBuffer_ b(new BasicBuffer_(C::kBlockBufferSize));
    C::writeEncodingBlockHeader(b->getStorage(), C::BINARY_ENCODED_MESSAGE,
                                static_cast<unsigned>(payload.size()));
    std::memcpy(b->getStorage() + 4, payload.data(), payload.size());
    b->setDataArea(0, 4 + static_cast<unsigned>(payload.size()));
    return b;
}

// Drops the 4-byte header from a received block, which must hold at least that many bytes.
std::string payloadOf(SP_BasicBuffer_ const& b) {
    return std::string(reinterpret_cast<char const*>(b->getData()) + 4, b->getDataLength() - 4);
}

// Polls the connection's descriptor briefly and processes its events until
// `done` holds or `ms` pass. The result of the last processPollEvents call.
bool pump(C& c, std::function<bool()> const& done, int ms = 2000) {
    // When the connection has no descriptor to watch, fillPollFd adds no entry and the loop just
    // sleeps 5 ms so time still passes. Since the result is that of the last processPollEvents, a
    // test waiting for FAILED expects false, and true comes back if done held before any call.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool ok = true;
    bool ready = false;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{};
        pollfd* next = nullptr;
        c.fillPollFd(&p, next);
        if (next != &p) {
            poll(&p, 1, 10);
        } else {
            poll(nullptr, 0, 5);
        }
        ok = c.processPollEvents(ready);
    }
    return ok;
}


// Connection "Alpha" opened towards "Beta" at `address`.
SP_TesslConnection_ openTo(std::string const& address) {
    // The socket is bound to a wildcard of the peer's address type, so a TCP peer gets a TCP
    // socket and a local peer a local one; the retry limit is also set from that type, which the
    // reconnect tests rely on.
    HalSocketAddress_ peer = addressOf(address);
    HalSocketAddress_ wildcard;
    wildcard.initializeAsWildcard(peer.getType());
    SP_HalSocket_ s(new HalSocket_());
    EXPECT_TRUE(s->initialize(wildcard));
    EXPECT_TRUE(s->connect(peer));
    SP_TesslConnection_ c(new C());
    EXPECT_TRUE(c->setMyName(name("Alpha")));
    EXPECT_TRUE(c->setPeerName(name("Beta")));
    EXPECT_TRUE(c->setSocket(s));
    EXPECT_TRUE(c->setMaxFailureRetryCount(peer.getType()));
    EXPECT_TRUE(c->start());
    return c;
}

// A library listener and the connection that accepts one raw client.
struct AcceptedSide {
    SP_HalSocket_ listener{new HalSocket_()};
    SP_TesslConnection_ conn{new C()};

    explicit AcceptedSide(std::string const& address) {
        EXPECT_TRUE(listener->initialize(addressOf(address)));
        EXPECT_TRUE(listener->listen(20));
    }
    // Port of a listener bound to port 0, read as an IPv4 name.
    uint16_t port() const {
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        getsockname(listener->getDescriptor(), reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    // Waits up to 200 polls of 10 ms for the client, then sets the connection up as the accepting
    // side: named Omega, with a null peer name that the stream's first block will fill in.
    bool acceptOne() {
        SP_HalSocket_ s;
        for (int i = 0; i < 200 && s.isNull(); ++i) {
            pollfd p{listener->getDescriptor(), POLLIN, 0};
            poll(&p, 1, 10);
            if (!listener->accept(s)) {
                return false;
            }
        }
        return !s.isNull() && conn->setSocket(s) && conn->setMyName(name("Omega")) &&
               conn->setPeerName(SP_Utf8String_()) &&
               conn->setMaxFailureRetryCount(listener->getLocalAddress().getType()) && conn->start();
    }
};

class TesslConnectionTest : public ::testing::Test {
protected:
    HalTest::TempDir dir;
};

TEST(TesslConnectionBlocks, HeaderIsBigEndianTypeThenLength) {
    unsigned char bytes[4];
    // Type 2 with length 0x12345 gives the bytes 00 02 23 45: the length is cut to its low 16
    // bits, 0x2345.
    C::writeEncodingBlockHeader(bytes, C::BINARY_ENCODED_MESSAGE, 0x12345);
    EXPECT_EQ(0x00, bytes[0]);
    EXPECT_EQ(0x02, bytes[1]);
    EXPECT_EQ(0x23, bytes[2]);  // only the low 16 bits travel
    EXPECT_EQ(0x45, bytes[3]);
    C::EncodingBlockType_ type;
    unsigned int length = 0;
    // Reading 01 03 24 B4 gives type 0x0103 and length 0x24B4 = 9396; the return value is the 4
    // header bytes consumed.
    unsigned char const in[4] = {0x01, 0x03, 0x24, 0xB4};
    EXPECT_EQ(4u, C::readEncodingBlockHeader(in, type, length));
    EXPECT_EQ(0x0103, static_cast<int>(type));
    EXPECT_EQ(9396u, length);
    EXPECT_EQ(4u, C::getEncodingBlockHeaderSize());
}

TEST_F(TesslConnectionTest, OpenedStreamNamesItselfFirstAndTakesBlocksUpToTheLimit) {
    RawListener peer = RawListener::tcp();
    HalTest::LogCapture log("talvo_tessl");
    SP_TesslConnection_ c = openTo(peer.addressText());
    // Queued before the stream is up: it must follow the name block.
    ASSERT_TRUE(c->sendEncodedMessage(messageBlock("first message")));
    RawStream far = peer.acceptOne();
    ASSERT_TRUE(far.isOpen());
    ASSERT_TRUE(pump(*c, [&] { return c->getSendQueueLength() == 0; }));
    EXPECT_TRUE(c->isConnected());
    EXPECT_EQ(std::string("\x00\x01\x00\x06"
                          "Alpha\x00",
                          10),
              far.readExactly(10));
    RawStream::Block b = far.readBlock();
    EXPECT_EQ(2, b.type);
    EXPECT_EQ("first message", b.payload);

    // The largest block the receive buffer holds, then two message blocks
    // around a block of a type the library does not know.
    std::string largest(9396, 'L');
    largest[0] = 'S';
    largest[9395] = 'E';
    far.sendAll(streamBlock(2, largest));
    // The type 3 block between the two messages is skipped with two log lines, which leaves three
    // received blocks.
    far.sendAll(streamBlock(2, "one") + streamBlock(3, "0123456789") + streamBlock(2, "two"));
    ASSERT_TRUE(pump(*c, [&] { return c->getReceivedBlockCount() == 3; }));
    SP_BasicBuffer_ got;
    ASSERT_TRUE(c->receiveEncodedMessage(got));
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(9400u, got->getDataLength());
    EXPECT_EQ(largest, payloadOf(got));
    ASSERT_TRUE(c->receiveEncodedMessage(got));
    EXPECT_EQ("one", payloadOf(got));
    ASSERT_TRUE(c->receiveEncodedMessage(got));
    EXPECT_EQ("two", payloadOf(got));
    auto lines = log.lines();
    ASSERT_EQ(2u, lines.size()) << log.text();
    EXPECT_NE(std::string::npos,
              lines[0].find("Connection Alpha to Beta expecting BINARY_ENCODED_MESSAGE but got 3, length 10. "
                            "Skipping the block"));
    EXPECT_NE(std::string::npos, lines[1].find("Connection Alpha to Beta dropped encoding block type 3"));

    // One byte more is refused and fails the stream.
    log.clear();
    // 9397 bytes is one more than the buffer holds, so the connection fails instead of skipping
    // the block.
    far.sendAll(streamBlock(2, largest + "x"));
    bool ok = pump(*c, [&] { return c->getState() == C::FAILED; });
    EXPECT_FALSE(ok);
    EXPECT_EQ(C::FAILED, c->getState());
    EXPECT_FALSE(c->isFunctional());
    EXPECT_TRUE(
        log.oneLineWith("connection Alpha to Beta received BINARY_ENCODED_MESSAGE of 9397 (too long)"))
        << log.text();
}

TEST_F(TesslConnectionTest, AcceptedStreamLearnsThePeerNameFromTheFirstBlock) {
    // The first block's payload is read as a NUL-terminated name: without a NUL the last byte is
    // lost ("Gamma" gives "Gamm"), an early NUL cuts the name short, and an empty payload gives an
    // empty name. A message block first, or a name longer than the 9396-byte room, fails the
    // connection.
    struct Case {
        char const* what;
        std::string bytes;
        bool named;
        char const* peerName;
        char const* logPart;
    } const cases[] = {
        {"name block", streamBlock(1, std::string("Gamma\0", 6)), true, "Gamma", nullptr},
        {"name without NUL", streamBlock(1, "Gamma"), true, "Gamm", nullptr},
        {"name with early NUL", streamBlock(1, std::string("Ga\0mma\0", 7)), true, "Ga", nullptr},
        {"empty name", streamBlock(1, ""), true, "", nullptr},
        {"just the NUL", streamBlock(1, std::string("\0", 1)), true, "", nullptr},
        {"message first", streamBlock(2, "abc"), false, nullptr,
         "Omega is expecting HAL_COMPONENT_NAME. Got 2, length 3"},
        {"name too long for the buffer", streamBlock(1, std::string(9397, 'n')), false, nullptr,
         "extractEncodingPayload() data length 9396 is shorter than the expected payload 9397"},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.what);
        AcceptedSide side("local://" + dir.file("omega.sock"));
        RawStream client = RawStream::connectLocal(dir.file("omega.sock"));
        ASSERT_TRUE(side.acceptOne());
        C& c = *side.conn;
        // Before any bytes arrive, an accepted connection waits for the name header and has no
        // peer name.
        EXPECT_EQ(C::EXPECTING_NAME_HEADER, c.getState());
        EXPECT_TRUE(c.getPeerName().isNull());
        HalTest::LogCapture log("talvo_tessl");
        client.sendAll(k.bytes);
        if (k.named) {
            EXPECT_TRUE(pump(c, [&] { return !c.getPeerName().isNull(); }));
            ASSERT_FALSE(c.getPeerName().isNull());
            EXPECT_EQ(k.peerName, c.getPeerName()->str());
            EXPECT_EQ(C::EXPECTING_BLOCK_HEADER, c.getState());
            EXPECT_TRUE(log.lines().empty()) << log.text();
            // The stream works on: a message comes through.
            client.sendAll(streamBlock(2, "hi"));
            EXPECT_TRUE(pump(c, [&] { return c.getReceivedBlockCount() == 1; }));
        } else {
            EXPECT_FALSE(pump(c, [&] { return c.getState() == C::FAILED; }));
            EXPECT_EQ(C::FAILED, c.getState());
            EXPECT_TRUE(log.anyLineWith(k.logPart)) << log.text();
        }
    }
}

TEST_F(TesslConnectionTest, BlocksArrivingTogetherAreQueuedByOneCall) {
    AcceptedSide side("local://" + dir.file("omega.sock"));
    RawStream client = RawStream::connectLocal(dir.file("omega.sock"));
    ASSERT_TRUE(side.acceptOne());
    C& c = *side.conn;
    client.sendAll(streamBlock(1, std::string("Gamma\0", 6)) + streamBlock(2, "a") + streamBlock(2, "bb"));
    pollfd p{};
    pollfd* next = nullptr;
    // One poll and one processPollEvents call take in the name and both messages and set ready, so
    // a single wake-up drains every complete block already buffered.
    ASSERT_TRUE(c.fillPollFd(&p, next));
    ASSERT_EQ(1, poll(&p, 1, 2000));
    bool ready = false;
    EXPECT_TRUE(c.processPollEvents(ready));
    EXPECT_TRUE(ready);
    EXPECT_EQ(2u, c.getReceivedBlockCount());
    EXPECT_EQ("Gamma", c.getPeerName()->str());
}

TEST_F(TesslConnectionTest, StreamCutAnywhereGivesTheSameBlocks) {
    // Reads take whatever has come in, so a read can end anywhere in a block
    // and the next block's bytes can come with this one's.
    std::string const name = streamBlock(1, std::string("Gamma\0", 6));
    std::string const stream = name + streamBlock(2, "first") + streamBlock(7, "skipped") +
                               streamBlock(2, std::string(300, 'm')) + streamBlock(2, "x");
    // Every cut from 1 to 39 is tried, which covers each split inside the name block and the first
    // messages; after that, every 37th position.
    for (size_t cut = 1; cut < stream.size(); cut += (cut < 40 ? 1 : 37)) {
        SCOPED_TRACE(cut);
        AcceptedSide side("local://" + dir.file("omega.sock"));
        RawStream client = RawStream::connectLocal(dir.file("omega.sock"));
        ASSERT_TRUE(side.acceptOne());
        C& c = *side.conn;
        client.sendAll(stream.substr(0, cut));
        // The first part is processed alone for 20 ms before the rest is sent, so blocks are split
        // across reads.
        pump(c, [&] { return false; }, 20);
        client.sendAll(stream.substr(cut));
        // Three messages come through and the type 7 block is skipped, wherever the cut fell.
        EXPECT_TRUE(pump(c, [&] { return c.getReceivedBlockCount() == 3; }));
        ASSERT_FALSE(c.getPeerName().isNull());
        EXPECT_EQ("Gamma", c.getPeerName()->str());
        std::vector<std::string> got;
        SP_BasicBuffer_ b;
        while (c.receiveEncodedMessage(b) && !b.isNull()) {
            got.push_back(payloadOf(b));
        }
        EXPECT_EQ((std::vector<std::string>{"first", std::string(300, 'm'), "x"}), got);
        EXPECT_EQ(C::EXPECTING_BLOCK_HEADER, c.getState());
    }
}

TEST_F(TesslConnectionTest, EmptyBlocksDoNotStallTheStream) {
    AcceptedSide side("local://" + dir.file("omega.sock"));
    RawStream client = RawStream::connectLocal(dir.file("omega.sock"));
    ASSERT_TRUE(side.acceptOne());
    C& c = *side.conn;
    HalTest::LogCapture log("talvo_tessl");
    // An empty message is dropped with one log line and an empty unknown block with two; the
    // stream then still delivers "after", so a zero length never leaves the reader waiting for
    // payload.
    client.sendAll(streamBlock(1, std::string("Gamma\0", 6)) + streamBlock(2, "") + streamBlock(7, "") +
                   streamBlock(2, "after"));
    ASSERT_TRUE(pump(c, [&] { return c.getReceivedBlockCount() == 1; }));
    SP_BasicBuffer_ got;
    ASSERT_TRUE(c.receiveEncodedMessage(got));
    EXPECT_EQ("after", payloadOf(got));
    auto lines = log.lines();
    ASSERT_EQ(3u, lines.size()) << log.text();
    EXPECT_NE(std::string::npos,
              lines[0].find("Connection Omega to Gamma dropped an empty BINARY_ENCODED_MESSAGE"));
    EXPECT_NE(std::string::npos, lines[1].find("but got 7, length 0. Skipping the block"));
    EXPECT_NE(std::string::npos, lines[2].find("dropped encoding block type 7"));
}

TEST_F(TesslConnectionTest, PeerThatNeverNamesItselfIsDropped) {
    Hal::Time::ScopedFakeSource clock;
    AcceptedSide side("local://" + dir.file("omega.sock"));
    RawStream client = RawStream::connectLocal(dir.file("omega.sock"));
    ASSERT_TRUE(side.acceptOne());
    C& c = *side.conn;
    HalTest::LogCapture log("talvo_tessl");
    bool ready = false;
    // At exactly 10 seconds on the fake clock the connection still stands; the limit is passed
    // only after more time.
    clock.advance(std::chrono::seconds(10));
    EXPECT_TRUE(c.processPollEvents(ready));
    // Half a name header does not buy more time.
    client.sendAll(std::string("\x00\x01", 2));
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(pump(c, [&] { return c.getState() == C::FAILED; }));
    EXPECT_TRUE(
        log.oneLineWith("Connection Omega from local:// sent no HAL_COMPONENT_NAME within 10 seconds"))
        << log.text();
}

TEST_F(TesslConnectionTest, TcpPeerThatComesBackIsReconnectedAtMostFourTimes) {
    auto peerHolder = std::make_unique<RawListener>(RawListener::tcp());
    RawListener* listener = peerHolder.get();
    uint16_t port = listener->port();
    // Debug level 7 lets the capture see the reconnect messages.
    HalTest::ScopedLogLevel debug("talvo_tessl", 7);
    SP_TesslConnection_ c = openTo(listener->addressText());
    RawStream far = listener->acceptOne();
    ASSERT_TRUE(pump(*c, [&] { return c->isConnected(); }));
    ASSERT_EQ(std::string("\x00\x01\x00\x06"
                          "Alpha\x00",
                          10),
              far.readExactly(10));

    // Each round closes the stream, waits for the connection to fail, and lets a send trigger the
    // reconnect. Right after the failure the count still reads attempt - 1, while the reconnect
    // log reports attempt failures.
    for (unsigned attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE(attempt);
        far.close();
        // In round 2 the listener itself is replaced on the same port, so the reconnect only needs
        // some peer listening at the address.
        if (attempt == 2) {
            // The whole peer goes away and comes back on the same port.
            peerHolder.reset();
            peerHolder = std::make_unique<RawListener>(RawListener::tcp(port));
            listener = peerHolder.get();
        }
        // Gone, with nothing to send: failed and not re-established.
        EXPECT_FALSE(pump(*c, [&] { return c->getState() == C::FAILED; }));
        EXPECT_EQ(attempt - 1, c->getFailureCount());
        HalTest::LogCapture log("talvo_tessl");
        std::string text = "message " + std::to_string(attempt);
        // Failure alone does not reconnect, but queuing a message does; the new stream again
        // starts with the name block, before the queued message.
        EXPECT_TRUE(c->sendEncodedMessage(messageBlock(text)));
        EXPECT_TRUE(log.anyLineWith("Reconnecting socket between Alpha and Beta after " + std::to_string(attempt) + " failures"))
            << log.text();
        far = listener->acceptOne();
        ASSERT_TRUE(far.isOpen());
        ASSERT_TRUE(pump(*c, [&] { return c->getSendQueueLength() == 0 && c->isConnected(); }));
        EXPECT_EQ(std::string("\x00\x01\x00\x06"
                              "Alpha\x00",
                              10),
                  far.readExactly(10));
        RawStream::Block b = far.readBlock();
        EXPECT_EQ(2, b.type);
        EXPECT_EQ(text, b.payload);
    }

    far.close();
    EXPECT_FALSE(pump(*c, [&] { return c->getState() == C::FAILED; }));
    HalTest::LogCapture log("talvo_tessl");
    // After four reconnects the next failure is final: the send fails, nothing connects to the
    // listener, and the connection stays non-functional.
    EXPECT_FALSE(c->sendEncodedMessage(messageBlock("one too many")));
    EXPECT_TRUE(log.oneLineWith("Unable to reconnect failed socket between Alpha and Beta after 4 attempts"))
        << log.text();
    EXPECT_FALSE(c->isFunctional());
    EXPECT_FALSE(listener->acceptOne(100).isOpen());
    // Later attempts say nothing more.
    log.clear();
    // Further reconnect calls fail without logging again.
    EXPECT_FALSE(c->reconnectFailedSocket());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TesslConnectionTest, LocalPeerIsNotReconnected) {
    RawListener peer = RawListener::local(dir.file("beta.sock"));
    HalTest::ScopedLogLevel debug("talvo_tessl", 7);
    SP_TesslConnection_ c = openTo(peer.addressText());
    RawStream far = peer.acceptOne();
    ASSERT_TRUE(pump(*c, [&] { return c->isConnected(); }));
    far.close();
    EXPECT_FALSE(pump(*c, [&] { return c->getState() == C::FAILED; }));
    HalTest::LogCapture log("talvo_tessl");
    // A local peer allows no reconnect attempt at all ("after 0 attempts"), and the message stays
    // queued.
    EXPECT_FALSE(c->sendEncodedMessage(messageBlock("lost")));
    EXPECT_TRUE(log.oneLineWith("Unable to reconnect failed socket between Alpha and Beta after 0 attempts"))
        << log.text();
    EXPECT_FALSE(c->isFunctional());
    EXPECT_EQ(1u, c->getSendQueueLength());
    EXPECT_FALSE(peer.acceptOne(100).isOpen());
}

TEST_F(TesslConnectionTest, AcceptedTcpStreamIsNotReopenedTowardsThePeersOutgoingPort) {
    AcceptedSide side("inettcp://127.0.0.1:0");
    RawStream client = RawStream::connectTcp(side.port());
    ASSERT_TRUE(side.acceptOne());
    C& c = *side.conn;
    client.sendAll(streamBlock(1, std::string("Gamma\0", 6)));
    ASSERT_TRUE(pump(c, [&] { return c.isFunctional(); }));
    // The TCP retry limit is four, yet an accepted stream is not reopened, because the peer
    // connected from its own outgoing port; the refusal after one failure says so.
    EXPECT_EQ(4u, c.getMaxFailureRetryCount());
    client.close();
    EXPECT_FALSE(pump(c, [&] { return c.getState() == C::FAILED; }));
    HalTest::LogCapture log("talvo_tessl");
    EXPECT_FALSE(c.sendEncodedMessage(messageBlock("reply")));
    EXPECT_TRUE(log.oneLineWith(
        "Unable to reconnect socket between Omega and Gamma after 1 attempts: the peer opened it"))
        << log.text();
}

TEST_F(TesslConnectionTest, ConnectionsOrderByPeerName) {
    auto withPeer = [](char const* peerName) {
        SP_TesslConnection_ c(new C());
        if (peerName != nullptr) {
            c->setPeerName(name(peerName));
        }
        return c;
    };
    SP_TesslConnection_ none = withPeer(nullptr), b = withPeer("ServerB"), bb = withPeer("ServerBB"),
                        high = withPeer("Server\xC3"), b2 = withPeer("ServerB");
    // A missing peer name sorts before any name, two missing names are equal, and isLess(nullptr)
    // is false.
    EXPECT_TRUE(none->isLess(b.get()));
    EXPECT_FALSE(b->isLess(none.get()));
    EXPECT_FALSE(none->isLess(withPeer(nullptr).get()));
    EXPECT_FALSE(b->isLess(nullptr));
    EXPECT_TRUE(b->isLess(bb.get()));
    EXPECT_FALSE(bb->isLess(b.get()));
    // "Server\xC3" sorts after "ServerBB" because bytes compare unsigned, and "ServerB" sorts
    // before "ServerBB" because a prefix comes first.
    EXPECT_TRUE(bb->isLess(high.get()));  // bytes compare unsigned
    EXPECT_FALSE(b->isLess(b2.get()));
    EXPECT_FALSE(b2->isLess(b.get()));

    // With TesslConnectionLess_ the set keys on the peer name alone, so a second connection to
    // ServerB is refused and a new object with that name finds the first.
    std::set<SP_TesslConnection_, TesslConnectionLess_> set;
    EXPECT_TRUE(set.insert(b).second);
    EXPECT_FALSE(set.insert(b2).second);
    EXPECT_NE(set.end(), set.find(withPeer("ServerB")));
}

TEST_F(TesslConnectionTest, SwapSocketsThenMergeQueuesLeavesOneWorkingConnection) {
    RawListener peer = RawListener::local(dir.file("beta.sock"));
    SP_TesslConnection_ working = openTo(peer.addressText());
    RawStream far = peer.acceptOne();
    ASSERT_TRUE(pump(*working, [&] { return working->isConnected(); }));
    ASSERT_EQ(10u, far.readExactly(10).size());
    far.sendAll(streamBlock(2, "from the working stream"));
    ASSERT_TRUE(pump(*working, [&] { return working->getReceivedBlockCount() == 1; }));

    // The stale connection has names and a queued message but no socket, so it is not functional.
    SP_TesslConnection_ stale(new C());
    stale->setMyName(name("Alpha"));
    stale->setPeerName(name("Beta"));
    stale->sendEncodedMessage(messageBlock("waiting"));
    EXPECT_FALSE(stale->isFunctional());

    HalTest::LogCapture log("talvo_tessl");
    // Null partners are refused, each with one log line.
    EXPECT_FALSE(stale->swapSockets(nullptr));
    EXPECT_FALSE(stale->mergeQueues(nullptr));
    EXPECT_EQ(2u, log.lines().size());

    // Swapping gives stale the working socket, and merging moves the received block across.
    // Afterwards stale is connected with one received block, working has neither a functional
    // socket nor blocks, and stale's queued message goes out on the far stream.
    ASSERT_TRUE(stale->swapSockets(working.get()));
    ASSERT_TRUE(stale->mergeQueues(working.get()));
    EXPECT_TRUE(stale->isConnected());
    EXPECT_FALSE(working->isFunctional());
    EXPECT_EQ(0u, working->getReceivedBlockCount());
    EXPECT_EQ(1u, stale->getReceivedBlockCount());
    ASSERT_TRUE(pump(*stale, [&] { return stale->getSendQueueLength() == 0; }));
    RawStream::Block b = far.readBlock();
    EXPECT_EQ("waiting", b.payload);
}

TEST_F(TesslConnectionTest, SamePeerNeedsTheSameHostOrUser) {
    AcceptedSide tcpSide("inettcp://127.0.0.1:0");
    RawStream tcpClient = RawStream::connectTcp(tcpSide.port());
    ASSERT_TRUE(tcpSide.acceptOne());
    RawListener tcpPeer = RawListener::tcp();
    SP_TesslConnection_ tcpOpened = openTo(tcpPeer.addressText());
    // An accepted TCP stream and one opened towards the same loopback host count as the same peer
    // even though their ports differ; two local streams also count as the same peer.
    EXPECT_TRUE(tcpSide.conn->isSamePeer(tcpOpened.get()));

    AcceptedSide localSide("local://" + dir.file("omega.sock"));
    RawStream localClient = RawStream::connectLocal(dir.file("omega.sock"));
    ASSERT_TRUE(localSide.acceptOne());
    RawListener localPeer = RawListener::local(dir.file("beta.sock"));
    SP_TesslConnection_ localOpened = openTo(localPeer.addressText());
    EXPECT_TRUE(localSide.conn->isSamePeer(localOpened.get()));

    EXPECT_FALSE(localSide.conn->isSamePeer(tcpOpened.get()));
    EXPECT_FALSE(tcpSide.conn->isSamePeer(nullptr));
    SP_TesslConnection_ bare(new C());
    EXPECT_FALSE(tcpSide.conn->isSamePeer(bare.get()));

    SP_TesslConnection_ elsewhere = openTo("inettcp://127.0.0.2:" + std::to_string(tcpPeer.port()));
    EXPECT_FALSE(tcpSide.conn->isSamePeer(elsewhere.get()));
}

TEST_F(TesslConnectionTest, MisuseIsReportedNotFollowed) {
    HalTest::LogCapture log("talvo_tessl");
    HalTest::ScopedLogLevel debug("talvo_tessl", 7);
    C c;
    // ready starts true so the test can see processPollEvents reset it on failure.
    bool ready = true;
    SP_HalSocket_ none;
    EXPECT_FALSE(c.setMyName(SP_Utf8String_()));
    EXPECT_FALSE(c.start());
    EXPECT_FALSE(c.processPollEvents(ready));
    EXPECT_FALSE(ready);
    // getSocket fails without logging: exactly four lines are expected, from setMyName,
    // processPollEvents and the two start calls.
    EXPECT_FALSE(c.getSocket(none));
    // With a socket set, start now fails on the missing name instead, since the rejected null name
    // left none.
    c.setSocket(SP_HalSocket_(new HalSocket_()));
    EXPECT_FALSE(c.start());
    auto lines = log.lines();
    ASSERT_EQ(4u, lines.size()) << log.text();
    EXPECT_NE(std::string::npos, lines[0].find("TesslConnection_::setMyName() null sp_myName"));
    EXPECT_NE(std::string::npos, lines[1].find("TesslConnection_::start() Can't start without a socket"));
    EXPECT_NE(std::string::npos, lines[2].find("processPollEvents() Can't process without a socket"));
    EXPECT_NE(std::string::npos, lines[3].find("TesslConnection_::start() Can't start without myName"));
}

}  // namespace
