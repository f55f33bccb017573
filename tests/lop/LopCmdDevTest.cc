/*
 * Tests of the LOP command device against the simulated daemon from LopTest::Fixture. Each test
 * sets the daemon's answer or faults, then drives an MkLopCmdDev<1040>. It then checks the
 * datagrams the daemon recorded, the value returned and the text of thrown errors or log lines.
 * The LopCmd fixture installs Recorder as the log callback for each test and removes it at
 * teardown, so slot-id failures can be checked by level and text. The last test feeds raw LOP
 * images through the dump operator and compares the printed fields.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "LopFixture.h"
#include "base/HalRoot.h"
#include "core/LogSvc.h"
#include "dev/lop/LopUdpDump.h"
#include "dev/lop/MkLopCmdDev.h"

namespace {

using LopTest::Bytes;
using LopTest::thrownText;

// One captured log call, keeping only the level and the text.
struct Line {
    Hal::LogLevel level;
    std::string text;
};

// Ignores file, line and the trailing flag. The lines vector grows until a test clears it.
class Recorder : public Hal::LogCallback {
public:
    void log(Hal::LogLevel level, std::string const& text, char const*, unsigned int, bool) override {
        lines.push_back({level, text});
    }
    std::vector<Line> lines;
};

class LopCmd : public LopTest::Fixture {
protected:
    void SetUp() override {
        LopTest::Fixture::SetUp();
        Hal::LogSvc::setCallback(&log);
    }
    // Unsets the callback before the fixture and its recorder go away, so the log service is not
    // left pointing at a destroyed member.
    void TearDown() override { Hal::LogSvc::setCallback(nullptr); }

    Recorder log;
};

// The whole datagram the device must send for its slot query, header included. It is compared byte
// for byte with the first datagram the daemon recorded.
const Bytes kSlotGet = {8, 1, 1, 0, 0, 0, 0x04, 0x10, 1, 0x66, 0, 0, 0xff, 0, 0, 0, 0, 0};

// Traced through the cases: payload 0x07 gives slot 8 and 0x00 gives slot 1, so the slot is the
// byte plus one. A two-byte payload, a bad result or no data gives 0 with a log line. A learnt
// slot is cached, so only the 0 cases ask the daemon twice.
TEST_F(LopCmd, SlotIsAskedOnceWithTheExactGetAndCountedFromOne) {
    struct Case {
        uint8_t result;
        Bytes payload;
        unsigned char slot;
        int logLevel;  // -1: none
        const char* logText;
    } cases[] = {
        {0, {0x07}, 8, -1, ""},
        {0, {0x00}, 1, -1, ""},
        {0, {0x07, 0x01}, 0, 4, "getSlotId: lop data size does not match \n"},
        {0x13, {0x07}, 0, 4, ": bad result code=0x13\n"},
        {0, {}, 0, 3, "getSlotId: exception LopDev: sendLopSimpleGetCmd: no data in the lop reply \n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.slot));
        // Counts and log lines start from zero in each case, so the size checks below see only
        // this case's traffic.
        daemon.clearReceived();
        log.lines.clear();
        daemon.setAnswer(102, 0xff, 0, {0, c.result, c.payload});
        // A fresh device per case, so a slot learnt by an earlier case is not reused.
        Hal::MkLopCmdDev<1040> dev;
        EXPECT_EQ(c.slot, dev.getSlotId());
        EXPECT_EQ(c.slot, dev.getSlotId());
        ASSERT_TRUE(daemonGot(c.slot != 0 ? 1 : 2));
        std::vector<HalSim::SimLopDatagram> got = daemon.received();
        // Learnt once and never asked again; not learnt, asked at every call.
        EXPECT_EQ(c.slot != 0 ? 1u : 2u, got.size());
        EXPECT_EQ(kSlotGet, got[0].bytes);
        // The sender is the device's own socket path under the fixture's root.
        EXPECT_EQ(Hal::rootedPath("/var/run/quendry.hal.sock"), got[0].sender);
        if (c.logLevel < 0) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            // Two lines, because each of the two failing getSlotId calls logs once; only the first
            // is compared.
            ASSERT_EQ(2u, log.lines.size());
            EXPECT_EQ(c.logLevel, log.lines[0].level);
            EXPECT_EQ(c.logText, log.lines[0].text);
        }
    }
}

TEST_F(LopCmd, ReplyChecksAfterTheSocket) {
    Hal::MkLopCmdDev<1040> dev;
    Bytes data;

    // Daemon status 3 together with LOP result 0x25: the error text starts with the sendLopCmd
    // prefix, and getCode returns the LOP result, not the daemon status.
    daemon.setAnswer(0x30, 0xff, 1, {3, 0x25, {}});
    // Starts with empty text so the catch below can assign the thrown error to it.
    Hal::LopDevErr err("", 0);
    try {
        dev.sendLopSimpleGetCmd(0x30, data, 0xff, 1);
        ADD_FAILURE() << "no error";
    } catch (const Hal::LopDevErr& e) {
        err = e;
    }
    std::string text = err.what();
    EXPECT_EQ(0x25, err.getCode());
    EXPECT_EQ(0u, text.find("LopDev: sendLopCmd: Trelld status: 3 packet: action=1\n obj_id=30\n"));
    // 19 is the length of the expected suffix: newline, space and the 17 characters of "(error
    // code:0x25)".
    EXPECT_EQ("\n (error code:0x25)", text.substr(text.size() - 19));

    // A daemon failure without a LOP result still carries code 0.
    daemon.setAnswer(0x30, 0xff, 1, {4, 0, {}});
    try {
        dev.sendLopSimpleGetCmd(0x30, data, 0xff, 1);
        ADD_FAILURE() << "no error";
    } catch (const Hal::LopDevErr& e) {
        EXPECT_EQ(0, e.getCode());
    }

    // 18 bytes, len 0: the command passes, the simple get finds no data.
    daemon.setAnswer(0x31, 0xff, 0, {0, 0, {}});
    // The reply carries the same action, object and slot as the request and no payload, so the
    // 10-byte reply equals the request.
    Bytes request = {1, 0x31, 0, 0, 0xff, 0, 0, 0, 0, 0}, reply;
    dev.sendLopCmd(request, reply);
    EXPECT_EQ((Bytes{1, 0x31, 0, 0, 0xff, 0, 0, 0, 0, 0}), reply);
    EXPECT_EQ("LopDev: sendLopSimpleGetCmd: no data in the lop reply \n",
              thrownText<Hal::LopDevErr>([&] { dev.sendLopSimpleGetCmd(0x31, data, 0xff, 0); }));

    // A LOP failure the daemon passed is the caller's to judge.
    daemon.setAnswer(0x32, 0xff, 0, {0, 0x23, {5, 6}});
    // A nonzero LOP result with a good daemon status is returned rather than thrown, and the
    // payload is still copied into data.
    EXPECT_EQ(0x23, dev.sendLopSimpleGetCmd(0x32, data, 0xff, 0));
    EXPECT_EQ((Bytes{5, 6}), data);

    // More bytes than `len` claims.
    HalSim::SimLopFaults f;
    // The answer for 0x32 still has the two bytes 5 and 6, but the header claims 1. The dump in
    // the message lists only the one claimed payload byte.
    f.len = 1;
    daemon.setFaults(f);
    text = thrownText<Hal::LopDevErr>([&] { dev.sendLopSimpleGetCmd(0x32, data, 0xff, 0); });
    EXPECT_EQ(0u, text.find("LopDev: sendLopCmd: reply pkt payload size wrong action=1\n"));
    EXPECT_NE(std::string::npos, text.find(" len=1\n crc=0\n payload=5 \n"));

    // A request too short for its own head is refused before it is sent.
    Bytes shortRequest(9, 0);
    // Nine bytes are one short of the 10-byte LOP head used by every request here.
    EXPECT_THROW(dev.sendLopCmd(shortRequest, reply), Hal::LopDevErr);
}

TEST_F(LopCmd, NoMatchWithinElevenDatagramsOrThreeSeconds) {
    Hal::MkLopCmdDev<1040> dev;
    daemon.setAnswer(102, 0xff, 0, {0, 0, {3}});
    const std::string noMatch = "No LopCmd reply match found for action=0x1 obj_id=0x66 subobj=0x0 slot=0xff";
    Bytes data;

    // Silent first, on a fresh socket: after the eleven-datagram case the
    // answer behind them would still be queued and match.
    HalSim::SimLopFaults silent;
    silent.silent = true;
    daemon.setFaults(silent);
    // inThread runs the blocking call. advanceUntil moves the fake clock until it finishes and
    // returns the time advanced, which must reach the 3-second limit.
    auto call = inThread([&] { dev.sendLopSimpleGetCmd(102, data, 0xff, 0); });
    ASSERT_TRUE(daemonGot(1));
    EXPECT_GE(advanceUntil([&] { return ready(call); }), std::chrono::seconds(3));
    EXPECT_EQ(noMatch, thrownText<TrelldClientSockErr>([&] { call.get(); }));

    HalSim::SimLopFaults ten;
    // Ten foreign datagrams, then the real answer as the eleventh, which still matches.
    ten.foreignFirst = 10;
    daemon.setFaults(ten);
    EXPECT_EQ(0, dev.sendLopSimpleGetCmd(102, data, 0xff, 0));
    EXPECT_EQ(Bytes{3}, data);

    HalSim::SimLopFaults eleven;
    // Eleven foreign datagrams use up the look before the answer, so no match is found.
    eleven.foreignFirst = 11;
    daemon.setFaults(eleven);
    EXPECT_EQ(noMatch, thrownText<TrelldClientSockErr>([&] { dev.sendLopSimpleGetCmd(102, data, 0xff, 0); }));
}

// With zrqPresent at 0, nodes 16 to 19 are refused without sending, while 15 and 20 are still sent
// and answered by the default answer.
TEST_F(LopCmd, RequestsToAbsentChassisControllersAreRefusedUnsent) {
    Hal::MkLopCmdDev<1040> dev;
    dev.zrqPresent = 0;
    daemon.setDefaultAnswer({0, 0, {1}});
    Bytes data;
    for (unsigned char node : {15, 16, 17, 18, 19, 20}) {
        SCOPED_TRACE(static_cast<int>(node));
        if (node >= 16 && node <= 19) {
            EXPECT_EQ("LopDev: ZrQ removed - discarding obj=0x66 request\n",
                      thrownText<Hal::LopDevErr>([&] { dev.sendLopSimpleGetCmd(102, data, node, 0); }));
        } else {
            EXPECT_EQ(0, dev.sendLopSimpleGetCmd(102, data, node, 0));
        }
    }
    // Back again, the controllers are asked.
    dev.zrqPresent = 1;
    dev.sendLopSimpleGetCmd(102, data, 17, 0);
    ASSERT_TRUE(daemonGot(3));
    std::vector<int> nodes;
    for (const HalSim::SimLopDatagram& d : daemon.received()) {
        // Byte 12 is where kSlotGet carries 0xff for the slot query, so it holds the node each
        // request was sent to.
        nodes.push_back(d.bytes.at(12));
    }
    // Only three datagrams arrived: 15, 20, then 17 once the controllers were back. The refused
    // requests never reached the daemon.
    EXPECT_EQ((std::vector<int>{15, 20, 17}), nodes);
}

// The constructor replaces a stale regular file at the path with a socket of mode 0700, and the
// destructor removes it. lopCmdDevInstance hands back the same object on each call.
TEST_F(LopCmd, SocketFileLivesWithTheDevice) {
    std::string path = Hal::rootedPath("/var/run/quendry.hal.sock");
    root.write("/var/run/quendry.hal.sock", "stale");
    {
        Hal::MkLopCmdDev<1040> dev;
        struct stat st;
        ASSERT_EQ(0, ::lstat(path.c_str(), &st));
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(0700u, st.st_mode & 0777);
    }
    EXPECT_NE(0, ::access(path.c_str(), F_OK));

    Hal::MkLopCmdDev<1040>& one = Hal::lopCmdDevInstance();
    EXPECT_EQ(&one, &Hal::lopCmdDevInstance());
}

// In the expected text, obj_id 1234 and crc abcd come from bytes taken low byte first, and fields
// print in hex without prefix or padding. len says 5, yet only the two payload bytes present are
// listed.
TEST(LopUdpDump, ListsFieldsInHexAndOnlyThePayloadPresent) {
    Bytes image = {2, 0x34, 0x12, 7, 0x10, 0x2e, 5, 0, 0xcd, 0xab, 0x01, 0xff};
    std::ostringstream os;
    // The 42 on each side checks that the operator writes only its own fields and ends with the
    // payload's trailing newline.
    os << 42 << ' ';
    Hal::operator<<(os, morid::LopUdp::decode(image));
    os << 42;
    EXPECT_EQ(
        "42 action=2\n obj_id=1234\n sub_obj=7\n slot_id=10\n result=2e\n len=5\n crc=abcd\n payload=1 ff "
        "\n42",
        os.str());

    std::ostringstream cut;
    // Decoding just 3 bytes fills action and obj_id; every later field stays 0 and the payload is
    // empty.
    Hal::operator<<(cut, morid::LopUdp::decode(image.data(), 3));
    EXPECT_EQ("action=2\n obj_id=1234\n sub_obj=0\n slot_id=0\n result=0\n len=0\n crc=0\n payload=\n",
              cut.str());
}

}  // namespace
