// -X and -N: the command texts, the datagrams the CAN daemon gets, the
// replies' checks and what reaches the registered listeners.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GoldenFile.h"
#include "KelvorKit.h"
#include "SimCanPic.h"
#include "dev/sock/MoridClientSock.h"
#include "tools/kelvor/CanCommands.h"

namespace {

// Tests the -X command and -N injection options. It covers how their texts are parsed field by
// field, with exact refusal messages, and the datagrams the simulated CAN daemon records from the
// command client socket. It also covers how broken or refused replies fail the command, and that
// injected data reaches a listener registered for its bus and port. The fixture attaches an
// echoing PIC at node 9 of bus 1 before each test and detaches it before the base teardown. kPing,
// the usage example, doubles as the ordinary good text, and most runs also check that no client
// socket file is left behind.
const char kPing[] = "1 1040 01 09 02 00 01 00 ";

// A PIC that answers every command it does not know with the command's own
// data.
class EchoingPic : public HalSim::SimCanPic {
public:
    explicit EchoingPic(uint8_t id) : SimCanPic(id) {}

protected:
    // Replies with the command's own data for any command it handles, so a ping's payload comes
    // back unchanged.
    bool handle(uint8_t, const std::vector<uint8_t>& data, std::vector<uint8_t>& reply) override {
        reply = data;
        return true;
    }
};

// The CAN flavour on slot 4, with an echoing PIC at node 9 of bus 1.
class KelvorCanCmdTest : public HalTest::KelvorTest {
protected:
    void SetUp() override {
        canBlade(4);
        // The daemon is handed the address of the member pic, so it is detached again in TearDown.
        can().attachPic(1, &pic);
    }
    void TearDown() override {
        // Detaching happens before the base teardown, while both the pic and the daemon still
        // exist.
        can().detachPic(1, pic.canId());
        KelvorTest::TearDown();
    }

    // The datagrams of one request kind, once the daemon recorded them.
    std::vector<HalSim::SimCanDatagram> got(uint8_t request) {
        // Settles first, so all datagrams of the request kind are recorded before they are
        // filtered.
        EXPECT_TRUE(can().settle());
        return can().received(request);
    }
    std::string cmdSock() { return root.file(Kelvor::kCanCmdSockPath); }
    // symlink_status does not follow links, so a socket file or a dangling link left behind still
    // counts.
    bool cmdSockLeft() { return std::filesystem::exists(std::filesystem::symlink_status(cmdSock())); }

    EchoingPic pic{9};
};

// Common tail of every hex field refusal: the accepted range is 32 bits, and data values are held
// to it too.
const char kHexRange[] = "is not a hexadecimal number from 0 to ffffffff";

// A text refused, and the line's account of why.
struct RefusedText {
    const char* text;
    // Compared whole against the text the parser writes through its optional why pointer.
    std::string why;
};

TEST(KelvorCanText, CommandTextsAreReadFieldByField) {
    struct Row {
        const char* text;
        int bus;
        int port;
        uint32_t cmd, dst, src, len;
        std::vector<uint32_t> data;
    };
    // The rows show the rules: fields split on spaces or tabs, hex may carry 0x or 0X in any case,
    // bus and port are signed decimal, a data value may exceed a byte, and a trailing space is
    // allowed. The sixth field is read but not checked here.
    const Row rows[] = {
        {"1 1040 01 09 02 00 01 00 ", 1, 1040, 1, 9, 2, 1, {0}},
        {"1 1040 1 9 2 0 0", 1, 1040, 1, 9, 2, 0, {}},
        {"2\t-1 0x7F 0XaB Cd 0 8 1 2 3 4 5 6 7 1ff",
         2,
         -1,
         0x7f,
         0xab,
         0xcd,
         8,
         {1, 2, 3, 4, 5, 6, 7, 0x1ff}},
        // Values past len are read, and not sent.
        {"1 1040 01 09 02 00 01 2a 3b", 1, 1040, 1, 9, 2, 1, {0x2a}},
        {"1 -32768 01 09 02 00 0 ", 1, -32768, 1, 9, 2, 0, {}},
        {"1 1040 ffffffff 09 02 00 0", 1, 1040, 0xffffffff, 9, 2, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Kelvor::CanCmdText c;
        ASSERT_TRUE(Kelvor::parse_can_cmd(row.text, c));
        EXPECT_EQ(row.bus, c.bus);
        EXPECT_EQ(row.port, c.port);
        EXPECT_EQ(row.cmd, c.cmd);
        EXPECT_EQ(row.dst, c.dst);
        EXPECT_EQ(row.src, c.src);
        EXPECT_EQ(row.len, c.len);
        // Only the first len values are compared; the fourth row reads 0x3b past len and drops it.
        EXPECT_EQ(row.data, std::vector<uint32_t>(c.data, c.data + c.len));
    }
    // A missing field is named before the 16-character minimum applies, so the 15-character '1
    // 1040 1 9 2 00' ends before <len> while the 13-character '1 1 1 9 2 0 0' is too short. At
    // most eight data values are read whatever len says, and len must be 0 to 8. Values past 32
    // bits, or a bus past int range, are refused by range, as 100000000 and 99999999999 show.
    const RefusedText refused[] = {
        // A missing field is named first; a text with every field of 15
        // characters or fewer is still refused, 16 (above) are enough.
        {"1 1040 1 9 2 00", "'1 1040 1 9 2 00' ends before <len>"},
        {"1 1 1 9 2 0 0", "'1 1 1 9 2 0 0' is too short: 16 characters at least"},
        // A field, or a data value within len, missing or unreadable; a
        // value past len that does not read, or a ninth.
        {"1 1040 01 09 02 00 02 00      ", "'1 1040 01 09 02 00 02 00      ' ends before <data 1>"},
        {"1 1040 zz 09 02 00 01 00", std::string("<cmd>: 'zz' ") + kHexRange},
        {"1 1040 01 09 0g 00 01 00", std::string("<src>: '0g' ") + kHexRange},
        {"1 1040 01 09 02 00 01 0x", std::string("<data 0>: '0x' ") + kHexRange},
        {"1 1040 01 09 02 00 01 2a zz qq", std::string("<data 1>: 'zz' ") + kHexRange},
        {"1 1040 01 09 02 00 00 0 0 0 0 0 0 0 0 0", "'0' after <data 7> is one field too many"},
        {"1 1040 01 09 02 00 09 00 00 00 00 00 00 00 00 00",
         "<len>: '09' is not a hexadecimal number from 0 to 8"},
        {"x 1040 01 09 02 00 01 00", "<bus>: 'x' is not a number from -2147483648 to 2147483647"},
        {"99999999999 1040 1 9 2 0 0", "<bus>: '99999999999' is not a number from -2147483648 to 2147483647"},
        {"1 32768 01 09 02 00 01 00", "<port>: '32768' is not a number from -32768 to 32767"},
        {"1 1040 100000000 09 02 00 0", std::string("<cmd>: '100000000' ") + kHexRange},
    };
    for (const RefusedText& row : refused) {
        SCOPED_TRACE(row.text);
        Kelvor::CanCmdText c;
        std::string why;
        EXPECT_FALSE(Kelvor::parse_can_cmd(row.text, c, &why));
        EXPECT_EQ(row.why, why);
    }
}

TEST(KelvorCanText, InjectionTextsReadEveryValue) {
    struct Row {
        const char* text;
        int bus;
        int port;
        std::vector<uint32_t> values;
    };
    // Injection texts take every value after bus and port, with no count field; trailing spaces
    // are ignored, and a value above a byte is still read.
    const Row rows[] = {
        {"1 1040 AA BB CC", 1, 1040, {0xaa, 0xbb, 0xcc}},
        {"1 1040 AA BB CC   ", 1, 1040, {0xaa, 0xbb, 0xcc}},
        {"1 1041 1ff 0x2", 1, 1041, {0x1ff, 2}},
        {"1 1040 a", 1, 1040, {0xa}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Kelvor::UnsDataText u;
        ASSERT_TRUE(Kelvor::parse_uns_data(row.text, u));
        EXPECT_EQ(row.bus, u.bus);
        EXPECT_EQ(row.port, u.port);
        EXPECT_EQ(row.values, u.values);
    }
    // As with -X, a missing first value is named before the 8-character minimum applies: '1 1040 '
    // has 7 characters but ends before <byte0>, while '1 1 aa' has 6 and is too short.
    const RefusedText refused[] = {
        {"1 1040 aa zz bb", std::string("<byte1>: 'zz' ") + kHexRange},
        {"1 1040 09 0q", std::string("<byte1>: '0q' ") + kHexRange},
        {"1 1040 zz", std::string("<byte0>: 'zz' ") + kHexRange},
        // No value, or 7 characters or fewer; 8 (above) are enough.
        {"1 1040 ", "'1 1040 ' ends before <byte0>"},
        {"1 1 aa", "'1 1 aa' is too short: 8 characters at least"},
        {"1 70000 aa", "<port>: '70000' is not a number from -32768 to 32767"},
        {"one 1040 aa", "<bus>: 'one' is not a number from -2147483648 to 2147483647"},
    };
    for (const RefusedText& row : refused) {
        SCOPED_TRACE(row.text);
        Kelvor::UnsDataText u;
        std::string why;
        EXPECT_FALSE(Kelvor::parse_uns_data(row.text, u, &why));
        EXPECT_EQ(row.why, why);
    }
}

// The usage example, sent by the built program to an echoing PIC.
TEST_F(KelvorCanCmdTest, PingIsSentAndItsEchoAccepted) {
    // kelvor runs the built program, and its whole transcript must match the golden file.
    HalTest::ProgramResult r = kelvor({"-X", kPing});
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "can_cmd_ping.txt"), r.transcript()));
    std::vector<HalSim::SimCanDatagram> sent = got(HalSim::SimCanDaemon::kCanCmd);
    ASSERT_EQ(1u, sent.size());
    // The ping's fields land in the datagram: port 1040 (0x410) as 0x04, 0x10 at indexes 6 and 7;
    // cmd 1, dst 9 and src 2 at indexes 9 to 11; len 1 at index 13; and the single data byte last.
    EXPECT_EQ((std::vector<uint8_t>{8, 1, 1, 0, 0, 1, 0x04, 0x10, 0, 1, 9, 2, 0, 1, 0}), sent[0].bytes);
    EXPECT_EQ(cmdSock(), sent[0].sender);
    EXPECT_FALSE(cmdSockLeft());
}

TEST_F(KelvorCanCmdTest, RemoteErrorIsShownThenFails) {
    pic.setError(1);
    HalTest::ProgramResult r = kelvor({"-X", "1 1040 01 09 02 00 01 2a"});
    EXPECT_TRUE(
        HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "can_cmd_remote_error.txt"), r.transcript()));
}

// Texts that are refused with the field named, then the usage, and send
// nothing; the command refuses them as the command line does.
TEST_F(KelvorCanCmdTest, BadTextsSendNothing) {
    struct Row {
        const char* text;
        const char* line;
    };
    // Three kinds of refusal: a field missing, len out of range, and fewer data values than len.
    const Row rows[] = {
        {"1 1040 1 9 2 00", "kelvor: -X: '1 1040 1 9 2 00' ends before <len>\n"},
        {"1 1040 01 09 02 00 09 00 00 00 00 00 00 00 00 00",
         "kelvor: -X: <len>: '09' is not a hexadecimal number from 0 to 8\n"},
        {"1 1040 01 09 02 00 03 00 00", "kelvor: -X: '1 1040 01 09 02 00 03 00 00' ends before <data 2>\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        HalTest::ProgramResult r = kelvor({"-X", row.text});
        // From the command line, a bad text exits 1 after the reason and the usage.
        EXPECT_EQ(1, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(std::string(row.line) + HalTest::kCanCmdUsage, r.err);
        // Called directly, the command prints the same lines but returns -1, which shows as 255.
        r = runFunction([&row] { return Kelvor::exec_can_cmd(row.text); });
        EXPECT_EQ(255, r.status);
        EXPECT_EQ(std::string(row.line) + HalTest::kCanCmdUsage, r.err);
    }
    // Nothing was sent for any of the texts, on the command request or otherwise.
    EXPECT_TRUE(got(HalSim::SimCanDaemon::kCanCmd).empty());
    EXPECT_TRUE(can().received().empty());
    EXPECT_FALSE(cmdSockLeft());
}

TEST_F(KelvorCanCmdTest, RepliesThatFailTheCommand) {
    struct Row {
        const char* what;
        const char* text;
        HalSim::SimCanFaults faults;
        uint8_t picError;
        const char* recv;  // the lines after "send", empty when none
        const char* err;
    };
    HalSim::SimCanFaults none;
    HalSim::SimCanFaults silent;
    silent.silentRequest.insert(HalSim::SimCanDaemon::kCanCmd);
    HalSim::SimCanFaults headerOnly;
    // cutRequest shortens the reply to the given byte count for that one request kind only.
    headerOnly.cutRequest[HalSim::SimCanDaemon::kCanCmd] = 7;
    HalSim::SimCanFaults frameCut;
    frameCut.cutRequest[HalSim::SimCanDaemon::kCanCmd] = 13;
    HalSim::SimCanFaults dataCut;
    dataCut.cutRequest[HalSim::SimCanDaemon::kCanCmd] = 14;
    HalSim::SimCanFaults otherCommand;
    otherCommand.otherCommand = true;
    // On the ping reply, 7 bytes is reported by its length, 13 as a frame error and 14 as a length
    // error. For 0x81, cmd 1 goes out and the echo comes back as cmd 1, so the mismatch is shown
    // with the echoed data byte 7. A PIC error on a reply with len 0 is reported as no data.
    const Row rows[] = {
        {"silent", kPing, silent, 0, "", "failed: CAN reply length:0"},
        {"cut in the header", kPing, headerOnly, 0, "", "failed: CAN reply length:7"},
        {"cut in the frame", kPing, frameCut, 0, "", "failed: CAN packet frame error"},
        {"cut in the data", kPing, dataCut, 0, "", "failed: CAN packet length error"},
        // Nothing at node 11: the daemon's time-out status.
        {"no node", "1 1040 01 0b 02 00 01 00", none, 0, "", "failed: CAN status:5"},
        {"other command", kPing, otherCommand, 0,
         "recv 1.1040 cmd:2 src:9 dst:2 seq:0  buf[ 0 ] (len=1)  \nOK!\n", "failed: remote CAN error: 0"},
        // Bit 7 of cmd is not sent, but the reply is held to it.
        {"cmd above 0x7f", "1 1040 81 09 02 00 01 07", none, 0,
         "recv 1.1040 cmd:1 src:9 dst:2 seq:0  buf[ 7 ] (len=1)  \nOK!\n", "failed: remote CAN error: 7"},
        {"remote error without data", "1 1040 01 09 02 00 00", none, 2,
         "recv 1.1040 cmd:1 src:9 dst:2 seq:0  buf[ ] (len=0)  \nOK!\n", "failed: remote CAN error: no data"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Faults and PIC error are set on every row, so each row replaces the previous row's
        // settings.
        can().setFaults(row.faults);
        pic.setError(row.picError);
        HalTest::ProgramResult r = entry({"-X", row.text}, true);
        EXPECT_EQ(255, r.status);
        Kelvor::CanCmdText c;
        // The text itself must parse, so each failure comes from the reply, not the text.
        ASSERT_TRUE(Kelvor::parse_can_cmd(row.text, c));
        // The output must start with the send line; only what follows it is compared.
        EXPECT_EQ(0u, r.out.find("send 1.1040 cmd:")) << r.out;
        // With no recv line, everything after the first newline is empty and must match the empty
        // row value.
        EXPECT_EQ(std::string(row.recv), r.out.substr(r.out.find('\n') + 1));
        EXPECT_EQ(row.err, r.err);
        EXPECT_FALSE(cmdSockLeft());
    }
}

// A socket file that cannot be replaced ends the command before anything
// is sent.
TEST_F(KelvorCanCmdTest, ClientSocketThatCannotBeBoundFails) {
    // A non-empty directory at the client socket path cannot be deleted, so setting up the client
    // socket fails before anything is sent.
    std::filesystem::create_directories(cmdSock() + "/busy");
    // Both options use the same command client socket, so both run into the directory.
    const std::vector<std::string> args[] = {{"-X", kPing}, {"-N", "1 1040 aa"}};
    for (const std::vector<std::string>& a : args) {
        SCOPED_TRACE(a[0]);
        HalTest::ProgramResult r = kelvor(a);
        EXPECT_EQ(255, r.status);
        // Only the start of the error is fixed, since the errno value that follows can vary.
        EXPECT_EQ(0u,
                  r.err.find("failed: unable to delete client socket [server addr:$ROOT/var/run/moridsvr] "
                             "[client addr:$ROOT/var/run/morid.spr.reset.sock] (errno:"))
            << r.err;
    }
    EXPECT_TRUE(got(HalSim::SimCanDaemon::kCanCmd).empty());
    EXPECT_TRUE(got(HalSim::SimCanDaemon::kInjectUns).empty());
}

// The example injection reaches a listener registered for its bus and port.
TEST_F(KelvorCanCmdTest, InjectedDataReachesTheListeners) {
    // The listener is registered for bus 1 and port 1040 before the injection, so the daemon has
    // somewhere to deliver it.
    MoridClientSock listener("/var/run/kelvor.test.listener");
    ASSERT_TRUE(listener.regunsdata(1, 1040));
    HalTest::ProgramResult r = kelvor({"-N", "1 1040 AA BB CC"});
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "inject_uns.txt"), r.transcript()));
    // Eight header bytes, with port 1040 as 0x04, 0x10 at indexes 6 and 7, then the three values
    // as bytes; index 2 holds 11 where a command datagram holds 1.
    const std::vector<uint8_t> datagram = {8, 1, 11, 0, 0, 1, 0x04, 0x10, 0xaa, 0xbb, 0xcc};
    std::vector<HalSim::SimCanDatagram> sent = got(HalSim::SimCanDaemon::kInjectUns);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(datagram, sent[0].bytes);
    EXPECT_EQ(cmdSock(), sent[0].sender);
    std::vector<unsigned char> delivered;
    listener.sockrecv(delivered, 5, 0);
    // The listener receives exactly the datagram the daemon was sent.
    EXPECT_EQ(datagram, delivered);
    EXPECT_FALSE(cmdSockLeft());
}

TEST_F(KelvorCanCmdTest, InjectionCases) {
    struct Row {
        const char* what;
        const char* text;
        HalSim::SimCanFaults faults;
        int status;
        const char* out;
        std::string err;
        std::vector<uint8_t> sent;  // the payload, empty when nothing is sent
    };
    HalSim::SimCanFaults none;
    HalSim::SimCanFaults refused;
    refused.requestStatus[HalSim::SimCanDaemon::kInjectUns] = 3;
    HalSim::SimCanFaults silent;
    silent.silentRequest.insert(HalSim::SimCanDaemon::kInjectUns);
    // A value above a byte is sent as its low byte (0x1ff as 0xff) but echoed as typed. A refused
    // text exits 1 with the usage and sends nothing. A daemon status or silence after sending
    // gives -1, with the send line already printed.
    const Row rows[] = {
        {"value above a byte",
         "1 1041 1ff 2",
         none,
         0,
         "send 1.1041 1ff 2 \nrecv 1.1041 \nOK!\n",
         "",
         {0xff, 2}},
        {"no value",
         "1 1040 zz",
         none,
         1,
         "",
         std::string("kelvor: -N: <byte0>: 'zz' is not a hexadecimal number from 0 to ffffffff\n") +
             HalTest::kCanCmdUsage,
         {}},
        {"nothing after the port",
         "1 1040 ",
         none,
         1,
         "",
         std::string("kelvor: -N: '1 1040 ' ends before <byte0>\n") + HalTest::kCanCmdUsage,
         {}},
        {"refused", "1 1040 aa", refused, 255, "send 1.1040 aa \n", "failed: CAN status:3", {0xaa}},
        {"silent", "1 1040 aa", silent, 255, "send 1.1040 aa \n", "failed: CAN reply length:0", {0xaa}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        can().setFaults(row.faults);
        // Cleared for each row, so the sent list holds only this row's injection.
        can().clearReceived();
        HalTest::ProgramResult r = entry({"-N", row.text}, true);
        EXPECT_EQ(row.status, r.status);
        EXPECT_EQ(row.out, r.out);
        EXPECT_EQ(row.err, r.err);
        std::vector<HalSim::SimCanDatagram> sent = got(HalSim::SimCanDaemon::kInjectUns);
        if (row.sent.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(1u, sent.size());
            // The payload starts after the eight header bytes.
            EXPECT_EQ(row.sent, std::vector<uint8_t>(sent[0].bytes.begin() + 8, sent[0].bytes.end()));
        }
    }
}

}  // namespace
