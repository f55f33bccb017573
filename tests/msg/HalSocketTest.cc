/*
 * Exercises HalSocket_ over real local and loopback TCP sockets: listening, accepting, nonblocking
 * connect, sending, sized receives, and the timeouts driven by the fake time source. Each test
 * drives a socket by hand the way an event loop would: fillPollFd builds a pollfd, poll waits on
 * it, and check advances pending connects, sends and receives. Expectations rest both on return
 * values and on the exact lines captured from the talvo_tessl logger, so rewording a log message
 * breaks these tests. The simulator's raw listeners and streams act as the far end, so the bytes
 * on the wire can be read directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "../sim/RawStreamPeer.h"
#include "AddressOf.h"
#include "LogCapture.h"
#include "TestFiles.h"
#include "base/TimeSource.h"
#include "msg/HalSocket_.h"

namespace {

using libkarst::BasicBuffer_;
using libkarst::SP_BasicBuffer_;

// Builds an address of the given type that names no endpoint; a socket initialized with it stays
// unbound, ready for connect.
HalSocketAddress_ wildcardOf(HalSocketAddress_::AddressType_ type) {
    HalSocketAddress_ a;
    a.initializeAsWildcard(type);
    return a;
}

// Reads back the port the kernel picked after a bind to port 0; it reads the name as sockaddr_in,
// so it only fits IPv4 sockets.
uint16_t boundPort(HalSocket_ const& s) {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(s.getDescriptor(), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Copies the bytes into a fresh buffer whose data area starts at offset 0 and spans exactly those
// bytes; callers keep them within the capacity, which defaults to 9400.
SP_BasicBuffer_ bufferWith(std::string const& bytes, unsigned capacity = 9400) {
    SP_BasicBuffer_ b(new BasicBuffer_(capacity));
    std::memcpy(b->getStorage(), bytes.data(), bytes.size());
    b->setDataArea(0, static_cast<unsigned>(bytes.size()));
    return b;
}

// Runs check() after short polls until a receive completes or `ms` pass.
SP_BasicBuffer_ checkUntilReceived(HalSocket_& s, int ms = 2000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{};
        pollfd* next = nullptr;
        // fillPollFd can succeed without claiming the entry (next still points at p), which means
        // there is nothing to wait on; poll is then skipped and check runs at once.
        if (s.fillPollFd(false, &p, next) && next != &p) {
            poll(&p, 1, 20);
        }
        SP_BasicBuffer_ got;
        // A false check means the socket failed, for example because the peer closed, and ends the
        // wait with an empty result; a true check with a null buffer only means the receive is
        // still incomplete.
        if (!s.check(got)) {
            return SP_BasicBuffer_();
        }
        if (!got.isNull()) {
            return got;
        }
    }
    return SP_BasicBuffer_();
}

// Each test gets its own temporary directory for socket paths, so local addresses never collide
// between tests.
class HalSocketTest : public ::testing::Test {
protected:
    HalTest::TempDir dir;
};

TEST_F(HalSocketTest, LocalListenerReplacesStaleSocketFileAndRemovesItOnCleanUp) {
    std::string path = dir.file("comp.sock");
    {
        // A socket file left behind by an earlier run.
        HalSim::RawListener stale = HalSim::RawListener::local(path);
        (void)stale.fd();
        // Renaming the path away before close() and back afterwards leaves a socket node on disk
        // with no listener behind it, whatever close() does to the path; the lstat checks below
        // confirm the node is still a socket.
        std::string keep = path + ".keep";
        ASSERT_EQ(0, rename(path.c_str(), keep.c_str()));
        stale.close();
        ASSERT_EQ(0, rename(keep.c_str(), path.c_str()));
    }
    struct stat st;
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    ASSERT_TRUE(S_ISSOCK(st.st_mode));

    SP_HalSocket_ s(new HalSocket_());
    // initialize succeeds although the path is taken, so it has removed the stale socket node
    // before binding; the next test shows that it refuses to do this for a regular file.
    ASSERT_TRUE(s->initialize(addressOf("local://" + path)));
    EXPECT_EQ(HalSocket_::INITIALIZED, s->getState());
    ASSERT_TRUE(s->listen(20));
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    // The listening node is open to every user (mode bits 0777), so processes under other uids can
    // connect.
    EXPECT_EQ(0777u, st.st_mode & 0777u);

    HalSim::RawStream client = HalSim::RawStream::connectLocal(path);
    SP_HalSocket_ accepted;
    ASSERT_TRUE(s->accept(accepted));
    ASSERT_FALSE(accepted.isNull());
    EXPECT_TRUE(accepted->isConnected());
    EXPECT_TRUE(accepted->wasAccepted());
    EXPECT_EQ("local://" + path, accepted->getLocalAddress().getRealName());
    // The connecting side is unbound: its address names no endpoint.
    EXPECT_TRUE(accepted->getPeerAddress().isWildcard());
    // Seeded with an arbitrary value so the check below shows that getPeerUid wrote the connecting
    // process's uid, which is this test's own.
    uid_t uid = 12345;
    EXPECT_TRUE(accepted->getPeerUid(uid));
    EXPECT_EQ(getuid(), uid);

    // cleanUp closes the descriptor, moves the state to CLOSED and removes the socket file, which
    // lstat then fails to find.
    s->cleanUp();
    EXPECT_EQ(HalSocket_::CLOSED, s->getState());
    EXPECT_EQ(-1, s->getDescriptor());
    EXPECT_NE(0, lstat(path.c_str(), &st));
}

TEST_F(HalSocketTest, LocalListenerLeavesOtherFilesAlone) {
    dir.write("data.txt", "precious");
    HalTest::LogCapture log("talvo_tessl");
    HalSocket_ s;
    // When the path is a regular file, initialization fails and logs the refused unlink, and the
    // file and its contents stay as they were.
    EXPECT_FALSE(s.initialize(addressOf("local://" + dir.file("data.txt"))));
    EXPECT_EQ(HalSocket_::CLOSED, s.getState());
    EXPECT_EQ(-1, s.getDescriptor());
    EXPECT_TRUE(log.oneLineWith("HalSocket_::initialize() unlink(" + dir.file("data.txt"))) << log.text();
    EXPECT_EQ("precious", HalTest::readFile(dir.file("data.txt")));
}

TEST_F(HalSocketTest, StatesRefuseWhatTheyCannotDo) {
    HalTest::LogCapture log("talvo_tessl");
    HalSocket_ s;
    pollfd p{};
    pollfd* next = nullptr;
    SP_HalSocket_ none;
    SP_BasicBuffer_ got;

    // Every call on a never-initialized socket (state 0) is refused, but only five of them log:
    // accept returns true with no socket, and send answers SEND_BUSY, both quietly.
    EXPECT_FALSE(s.initialize(HalSocketAddress_()));
    EXPECT_FALSE(s.listen(20));
    EXPECT_TRUE(s.accept(none));
    EXPECT_TRUE(none.isNull());
    // On refusal fillPollFd leaves next at p, so a caller's cursor does not move past an unused
    // entry.
    EXPECT_FALSE(s.fillPollFd(false, &p, next));
    EXPECT_EQ(&p, next);
    EXPECT_FALSE(s.check(got));
    EXPECT_EQ(HalSocket_::SEND_BUSY, s.send(bufferWith("x")));
    EXPECT_FALSE(s.connect(addressOf("inettcp://127.0.0.1:9")));
    auto lines = log.lines();
    ASSERT_EQ(5u, lines.size()) << log.text();
    EXPECT_NE(std::string::npos, lines[0].find("HalSocket_::initialize() invalid address type 0"));
    EXPECT_NE(std::string::npos, lines[1].find("HalSocket_::listen() wrong state 0"));
    EXPECT_NE(std::string::npos,
              lines[2].find("HalSocket_::fillPollFd() failed because of the wrong state 0"));
    EXPECT_NE(std::string::npos, lines[3].find("HalSocket_::check() failed because of the wrong state 0"));
    EXPECT_NE(
        std::string::npos,
        lines[4].find("HalSocket_::connect(inettcp://127.0.0.1:9) failed because of the wrong state 0"));

    // An unbound socket polls for nothing and checks nothing.
    log.clear();
    // Initialized with a wildcard address, the socket neither listens nor connects: fillPollFd and
    // check succeed without doing anything, and accept hands out no socket, all without logging.
    ASSERT_TRUE(s.initialize(wildcardOf(HalSocketAddress_::LOCAL)));
    EXPECT_TRUE(s.fillPollFd(true, &p, next));
    EXPECT_EQ(&p, next);
    EXPECT_TRUE(s.check(got));
    EXPECT_TRUE(s.accept(none));
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST_F(HalSocketTest, TcpStreamCarriesBytesBothWays) {
    HalTest::LogCapture log("talvo_tessl");
    SP_HalSocket_ listener(new HalSocket_());
    // Port 0 lets the kernel choose a free port, which boundPort reads back for the client.
    ASSERT_TRUE(listener->initialize(addressOf("inettcp://127.0.0.1:0")));
    ASSERT_TRUE(listener->listen(20));
    uint16_t port = boundPort(*listener);
    pollfd p{};
    pollfd* next = nullptr;
    ASSERT_TRUE(listener->fillPollFd(false, &p, next));
    // A listener fills exactly one pollfd with this fixed mask and advances next by one entry.
    EXPECT_EQ(0x3B, p.events);
    EXPECT_EQ(&p + 1, next);

    // Nothing pending: true, nothing handed out, nothing logged.
    SP_HalSocket_ server;
    // accept with no pending client is not an error: it returns true and leaves server null.
    ASSERT_TRUE(listener->accept(server));
    EXPECT_TRUE(server.isNull());

    HalSocket_ client;
    ASSERT_TRUE(client.initialize(wildcardOf(HalSocketAddress_::INET_TCP)));
    HalSocketAddress_ peer = addressOf("inettcp://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(client.connect(peer));
    // A nonblocking connect may only start the handshake, and check completes it, so the loop
    // calls check every 5 ms for at most 200 rounds until isConnected holds.
    for (int i = 0; i < 200 && !client.isConnected(); ++i) {
        SP_BasicBuffer_ none;
        poll(nullptr, 0, 5);
        ASSERT_TRUE(client.check(none));
    }
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(listener->accept(server));
    ASSERT_FALSE(server.isNull());
    EXPECT_TRUE(server->getPeerAddress().getInetPort() != 0);
    EXPECT_EQ(port, server->getLocalAddress().getInetPort());

    // A connected socket asks for output only when there is output.
    ASSERT_TRUE(client.fillPollFd(false, &p, next));
    EXPECT_EQ(0x3B, p.events);
    ASSERT_TRUE(client.fillPollFd(true, &p, next));
    EXPECT_EQ(0x3F, p.events);

    // A short send over loopback is taken whole, so it returns SEND_DONE with nothing left
    // pending.
    EXPECT_EQ(HalSocket_::SEND_DONE, client.send(bufferWith("hello world")));
    EXPECT_FALSE(client.isSendDataPending());
    // Receive asks for exactly the bytes wanted; the rest waits its turn.
    ASSERT_TRUE(server->receive(5, SP_BasicBuffer_(new BasicBuffer_(64))));
    SP_BasicBuffer_ got = checkUntilReceived(*server);
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ("hello", std::string(reinterpret_cast<char*>(got->getData()), got->getDataLength()));
    // More than the buffer can hold: lowered to its room, with a warning.
    SP_BasicBuffer_ small(new BasicBuffer_(8));
    // In a capacity-8 buffer, a data area at offset 2 with length 0 leaves 8 - 2 = 6 bytes of
    // room, so the request for 100 is cut to 6, exactly " world".
    small->setDataArea(2, 0);
    ASSERT_TRUE(server->receive(100, small));
    got = checkUntilReceived(*server);
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(" world", std::string(reinterpret_cast<char*>(got->getData()), got->getDataLength()));
    EXPECT_TRUE(log.oneLineWith("HalSocket_::receive() requested data size 100 is greater than free space 6"))
        << log.text();

    // Connecting again to the same peer is harmless; to another it is refused.
    log.clear();
    // A second connect to the address already connected returns true and only logs; connecting to
    // a different address returns false.
    EXPECT_TRUE(client.connect(peer));
    EXPECT_FALSE(client.connect(addressOf("inettcp://127.0.0.1:1")));
    auto lines = log.lines();
    ASSERT_EQ(2u, lines.size()) << log.text();
    EXPECT_NE(std::string::npos, lines[0].find("Socket is already connected to " + peer.getRealName()));
    EXPECT_NE(std::string::npos,
              lines[1].find("failed because it's already connected to " + peer.getRealName()));
}

TEST_F(HalSocketTest, PeerCloseFailsTheNextCheck) {
    HalSim::RawListener peer = HalSim::RawListener::local(dir.file("peer.sock"));
    HalSocket_ s;
    ASSERT_TRUE(s.initialize(wildcardOf(HalSocketAddress_::LOCAL)));
    ASSERT_TRUE(s.connect(addressOf(peer.addressText())));
    ASSERT_TRUE(s.isConnected());
    HalSim::RawStream far = peer.acceptOne();
    ASSERT_TRUE(far.isOpen());
    far.close();
    // A receive is armed so that check reads the stream and sees the peer's close.
    ASSERT_TRUE(s.receive(4, SP_BasicBuffer_(new BasicBuffer_(16))));
    // The failed check closes the descriptor (-1) but leaves the state CONNECTED, so the loss
    // shows in check's result and the descriptor, not in getState.
    EXPECT_TRUE(checkUntilReceived(s).isNull());
    EXPECT_EQ(-1, s.getDescriptor());
    EXPECT_EQ(HalSocket_::CONNECTED, s.getState());
}

// A listener whose accept queue is full drops new handshakes, so a connect
// to it stays in progress for as long as the test likes.
struct StalledListener {
    // A TCP listener on a kernel-chosen port whose accept queue the fillers below occupy.
    HalSim::RawListener listener = HalSim::RawListener::tcp(0, 0);
    std::vector<int> fillers;
    StalledListener() {
        // Three nonblocking connects that are never accepted fill the queue; their connect results
        // are not awaited.
        for (int i = 0; i < 3; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(listener.port());
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            fillers.push_back(fd);
        }
        // A 50 ms pause lets those handshakes settle before a test connects.
        poll(nullptr, 0, 50);
    }
    // Closes the filler descriptors opened by the constructor.
    ~StalledListener() {
        for (int fd : fillers) {
            close(fd);
        }
    }
};

TEST_F(HalSocketTest, ConnectTimesOutOnTheTimeSource) {
    StalledListener stalled;
    // The fake clock is installed before connect, so the connect deadline is measured on it and
    // not on real time.
    Hal::Time::ScopedFakeSource clock;
    HalSocket_ s;
    ASSERT_TRUE(s.initialize(wildcardOf(HalSocketAddress_::INET_TCP)));
    HalSocketAddress_ peer = addressOf("inettcp://127.0.0.1:" + std::to_string(stalled.listener.port()));
    ASSERT_TRUE(s.connect(peer));
    ASSERT_EQ(HalSocket_::CONNECTING, s.getState());
    pollfd p{};
    pollfd* next = nullptr;
    ASSERT_TRUE(s.fillPollFd(false, &p, next));
    // While connecting, the mask differs from the one a connected socket uses; it waits for the
    // handshake to finish.
    EXPECT_EQ(0x3C, p.events);

    HalTest::LogCapture log("talvo_tessl");
    // While a connect is in progress, repeating it to the same peer returns true and another
    // address returns false; each logs once and the state stays CONNECTING.
    EXPECT_TRUE(s.connect(peer));
    EXPECT_FALSE(s.connect(addressOf("inettcp://127.0.0.1:1")));
    EXPECT_EQ(HalSocket_::CONNECTING, s.getState());
    auto lines = log.lines();
    ASSERT_EQ(2u, lines.size()) << log.text();
    EXPECT_NE(std::string::npos, lines[0].find("Socket is connecting to " + peer.getRealName()));
    EXPECT_NE(std::string::npos,
              lines[1].find("HalSocket_::connect(inettcp://127.0.0.1:1) failed because it's connecting to"));

    log.clear();
    SP_BasicBuffer_ got;
    // 5999 ms is just under the limit, so check still succeeds; one more millisecond reaches 6000
    // ms, where check fails, closes the socket and logs a 6-second timeout.
    clock.advance(std::chrono::milliseconds(5999));
    EXPECT_TRUE(s.check(got));
    EXPECT_EQ(HalSocket_::CONNECTING, s.getState());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(s.check(got));
    EXPECT_EQ(HalSocket_::CLOSED, s.getState());
    EXPECT_TRUE(log.oneLineWith("Attempt to connect to " + peer.getRealName() + " timed out after 6 seconds"))
        << log.text();
}

TEST_F(HalSocketTest, SendTimesOutOnTheTimeSourceEvenWhileProgressing) {
    HalSim::RawListener peer = HalSim::RawListener::local(dir.file("slow.sock"));
    Hal::Time::ScopedFakeSource clock;
    HalSocket_ s;
    ASSERT_TRUE(s.initialize(wildcardOf(HalSocketAddress_::LOCAL)));
    ASSERT_TRUE(s.connect(addressOf(peer.addressText())));
    HalSim::RawStream far = peer.acceptOne();
    ASSERT_TRUE(far.isOpen());

    // Fill the stream until a send is only partly taken.
    std::string chunk(9400, 'z');
    // Chunks of 9400 bytes are sent until the stream buffers take only part of one; the cap of
    // 10000 sends stops the loop if that never happens.
    int sends = 0;
    while (!s.isSendDataPending() && sends < 10000) {
        ASSERT_EQ(HalSocket_::SEND_DONE, s.send(bufferWith(chunk)));
        ++sends;
    }
    ASSERT_TRUE(s.isSendDataPending());
    // While earlier data is pending, a new send is refused with SEND_BUSY rather than queued.
    EXPECT_EQ(HalSocket_::SEND_BUSY, s.send(bufferWith("more")));
    pollfd p{};
    pollfd* next = nullptr;
    ASSERT_TRUE(s.fillPollFd(false, &p, next));
    EXPECT_EQ(0x3F, p.events);

    // The send part of check runs only with a receive armed.
    ASSERT_TRUE(s.receive(1, SP_BasicBuffer_(new BasicBuffer_(16))));
    HalTest::LogCapture log("talvo_tessl");
    SP_BasicBuffer_ got;
    // At 7 s on the fake clock the send is still within its limit. The peer then drains 4096
    // bytes, yet one more second (8 s in total) fails check: progress between checks does not
    // restart the limit, and the unsent data stays pending.
    clock.advance(std::chrono::seconds(7));
    EXPECT_TRUE(s.check(got));
    // The peer drains a little: progress does not extend the time allowed.
    EXPECT_EQ(4096u, far.readExactly(4096).size());
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(s.check(got));
    EXPECT_TRUE(s.isSendDataPending());
    auto lines = log.lines();
    ASSERT_EQ(1u, lines.size()) << log.text();
    EXPECT_NE(std::string::npos, lines[0].find("Attempt to send "));
    EXPECT_NE(std::string::npos,
              lines[0].find(" bytes to " + peer.addressText() + " timed out after 8 seconds"));
}

}  // namespace
