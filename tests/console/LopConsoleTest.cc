/*
 * Tests the two consoles whose rate the LOP keeps, against LopTest::Fixture's simulated daemon and
 * the pty console. Each case table runs once per entry of kLopConsoles. setBaud sends a rate
 * packet, and getBaud decodes a four-byte answer to command kRate. LopConSvc::logBuffer pulls the
 * LOP's capture of the host console in chunks of command kCapture and logs it line by line at
 * notice level.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ConsoleFixture.h"
#include "LopFixture.h"
#include "core/SvcErr.h"
#include "dev/lop/MkLopCmdDev.h"
#include "svc/con/LopConSvc.h"
#include "svc/con/UlvarethConSvc.h"

namespace {

using ConTest::kGetty;
using ConTest::kHangUp;
using ConTest::thrownText;
using HalSim::SimLopAnswer;
using LopTest::Bytes;
typedef std::vector<std::string> Lines;

// Command numbers the daemon answers: kRate (0xA4) carries the rate both ways, and kCapture
// carries the console capture.
uint16_t const kRate = 164;
uint16_t const kCapture = 376;

// Four bytes, lowest first, as the LOP carries a rate: le32(57600) is {0x00, 0xE1, 0x00, 0x00}.
Bytes le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes bytesOf(std::string const& s) {
    return Bytes(s.begin(), s.end());
}

// The two consoles whose rate the LOP keeps, and the texts of their packet
// errors.
struct LopConsoleKind {
    char const* name;
    std::function<Hal::LopBaudConSvc*(Hal::LopCmdDev&)> make;
    // The exact what() text expected when a rate answer has the wrong size.
    char const* badPacket;
};

LopConsoleKind const kLopConsoles[] = {
    {"LopConSvc", [](Hal::LopCmdDev& dev) { return new Hal::LopConSvc(dev); },
     "LopConsole Service: LopConSvc Pkt Error:  bad packet size."},
    {"UlvarethConSvc", [](Hal::LopCmdDev& dev) { return new Hal::UlvarethConSvc(dev); },
     "UlvarethConsole Service: UlvarethConSvc Pkt Error:  bad packet size."},
};

class LopConsole : public LopTest::Fixture {
protected:
    void SetUp() override {
        LopTest::Fixture::SetUp();
        ASSERT_TRUE(w.link(root)) << "no pty";
        w.setSpeed(B9600);
    }

    ConTest::ConsoleWorld w;
};

TEST_F(LopConsole, ConstructionSetsTheHostLineAndRatesIncludeThe38400) {
    Hal::MkLopCmdDev<1040> dev;
    for (LopConsoleKind const& k : kLopConsoles) {
        SCOPED_TRACE(k.name);
        w.setSpeed(B9600);
        w.cmds.rec().clear();
        // Building the console alone sets the host line to 115200 and runs the getty and hang-up
        // commands.
        std::unique_ptr<Hal::LopBaudConSvc> con(k.make(dev));
        EXPECT_EQ(B115200, w.speed());
        EXPECT_EQ((Lines{kGetty, kHangUp}), w.commands());
        // Seeded with junk to show that getValidBaudRate replaces the vector's contents rather
        // than appending.
        std::vector<uint32_t> rates = {1, 2};
        con->getValidBaudRate(rates);
        EXPECT_EQ((std::vector<uint32_t>{9600, 19200, 38400, 57600, 115200}), rates);
    }
}

TEST_F(LopConsole, SetSendsTheRateAndPassesFailuresOn) {
    Hal::MkLopCmdDev<1040> dev;
    for (LopConsoleKind const& k : kLopConsoles) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Hal::LopBaudConSvc> con(k.make(dev));
        struct {
            Hal::BAUD baud;
            Bytes rate;
        } const sets[] = {{Hal::BAUD_38400, {0x00, 0x96, 0x00, 0x00}},
                          {Hal::BAUD_19200, {0x00, 0x4B, 0x00, 0x00}},
                          {Hal::BAUD_NONE, {0x00, 0x00, 0x00, 0x00}}};
        for (auto const& c : sets) {
            daemon.clearReceived();
            con->setBaud(c.baud);
            ASSERT_TRUE(daemonGot(1));
            Bytes sent = daemon.received().back().bytes;
            // Past the first eight bytes, each packet is a fixed header holding 0xA4 (kRate) and
            // 0xFF, then the rate in four bytes, lowest first. For example, 38400 = 0x9600 gives
            // {0x00, 0x96, 0x00, 0x00}, and BAUD_NONE sends zero.
            Bytes want = {2, 0xA4, 0, 0, 0xFF, 0, 4, 0, 0, 0};
            want.insert(want.end(), c.rate.begin(), c.rate.end());
            EXPECT_EQ(want, Bytes(sent.begin() + 8, sent.end()));
        }
        EXPECT_EQ(B115200, w.speed());  // the host line is not the LOP's

        daemon.clearReceived();
        // BAUD value 6 fails conversion in ConSvc::uncnvrtBaud, before any packet reaches the
        // daemon.
        EXPECT_EQ("int Hal::ConSvc::uncnvrtBaud(Hal::BAUD)",
                  thrownText<Hal::BadParmSvcErr>([&] { con->setBaud(static_cast<Hal::BAUD>(6)); }));
        EXPECT_TRUE(daemon.received().empty());

        w.log.clear();
        // A daemon failure reaches the caller as LopDevErr and leaves a warning with the daemon's
        // status text.
        daemon.failNext(1);
        EXPECT_THROW(con->setBaud(Hal::BAUD_9600), Hal::LopDevErr);
        EXPECT_TRUE(
            w.log.has(Hal::LOG_LVL_WARNING, "setLopBaud Dev error: LopDev: sendLopCmd: Trelld status: "));

        HalSim::SimLopFaults silent;
        silent.silent = true;
        daemon.setFaults(silent);
        // A silent daemon makes the call block, so it runs in its own thread while simulated time
        // advances until it returns. Faults are reset so the next kind starts with an answering
        // daemon.
        auto call = inThread([&] { con->setBaud(Hal::BAUD_9600); });
        advanceUntil([&] { return ready(call); });
        EXPECT_THROW(call.get(), std::exception);
        EXPECT_TRUE(w.log.has(Hal::LOG_LVL_WARNING, "setLopBaud exception: "));
        daemon.setFaults(HalSim::SimLopFaults());
    }
}

TEST_F(LopConsole, GetDecodesTheRate) {
    Hal::MkLopCmdDev<1040> dev;
    for (LopConsoleKind const& k : kLopConsoles) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Hal::LopBaudConSvc> con(k.make(dev));
        struct Case {
            Bytes payload;
            Hal::BAUD want;
        } const cases[] = {
            {le32(57600), Hal::BAUD_57600},
            {le32(115200), Hal::BAUD_115200},
            {le32(38400), Hal::BAUD_38400},
            {le32(0), Hal::BAUD_NONE},
        };
        for (Case const& c : cases) {
            // Each case replaces the answer to kRate, so getBaud decodes that payload. Zero
            // decodes to BAUD_NONE.
            daemon.setAnswer(kRate, 0xFF, 0, SimLopAnswer{0, 0, c.payload});
            EXPECT_EQ(c.want, con->getBaud());
        }

        // 4800 arrives well-formed but has no BAUD, so ConSvc::cnvrtBaud rejects it.
        daemon.setAnswer(kRate, 0xFF, 0, SimLopAnswer{0, 0, le32(4800)});
        EXPECT_EQ("Hal::BAUD Hal::ConSvc::cnvrtBaud(int)",
                  thrownText<Hal::BadParmSvcErr>([&] { con->getBaud(); }));

        // Two bytes and eight bytes both fail, since only a four-byte payload is accepted, and the
        // text is the kind's own.
        for (Bytes const& wrong : {Bytes{0x00, 0xE1}, Bytes{0x00, 0x96, 0, 0, 0x00, 0x96, 0, 0}}) {
            w.log.clear();
            daemon.setAnswer(kRate, 0xFF, 0, SimLopAnswer{0, 0, wrong});
            EXPECT_EQ(k.badPacket, thrownText<Hal::SvcErr>([&] { con->getBaud(); }));
            EXPECT_TRUE(w.log.has(Hal::LOG_LVL_WARNING, "getLopBaud: lop data size does not match "));
        }

        // A failed request is not thrown: getBaud answers BAUD_NONE and logs a warning.
        daemon.failNext(1);
        EXPECT_EQ(Hal::BAUD_NONE, con->getBaud());
        EXPECT_TRUE(w.log.has(Hal::LOG_LVL_WARNING, "getLopBaud error: LopDev: sendLopCmd: Trelld status: "));
    }
    // Each class throws its own kind.
    Hal::UlvarethConSvc ulvareth(dev);
    // A one-byte answer checks the exception's type for UlvarethConSvc, where the loop matched
    // only its text.
    daemon.setAnswer(kRate, 0xFF, 0, SimLopAnswer{0, 0, {1}});
    EXPECT_THROW(ulvareth.getBaud(), Hal::UlvarethConSvcPktErr);
}

TEST_F(LopConsole, UlvarethKeepsNoCapture) {
    Hal::MkLopCmdDev<1040> dev;
    Hal::UlvarethConSvc con(dev);
    daemon.clearReceived();
    con.logBuffer();
    EXPECT_TRUE(daemon.received().empty());
    EXPECT_TRUE(w.log.all().empty());
}

TEST_F(LopConsole, CaptureIsLoggedLineByLine) {
    Hal::MkLopCmdDev<1040> dev;
    Hal::LopConSvc con(dev);
    std::string const tag = "LUMO CONSOLE ";
    std::string const rule = tag + "+-----------------------------------------------------";
    // Bytes outside text are dropped; the chunk ends where the LOP's does.
    daemon.queueAnswer(kCapture, 0xFF, 0, SimLopAnswer{0, 0, bytesOf(std::string("a\0b\x07\xff\r\n", 7))});
    daemon.queueAnswer(kCapture, 0xFF, 0, SimLopAnswer{0, 0, bytesOf("cdef\r\n")});
    con.logBuffer();
    // The NUL, 0x07 and 0xFF of the first chunk appear in no line. The capture is framed by two
    // status lines and a rule before, and a rule after.
    EXPECT_EQ((Lines{tag + "- host is UP", tag + "- logging capture from host DOWN event", rule,
                     tag + "| ab\r", tag + "| \ncdef", rule}),
              w.log.with(Hal::LOG_LVL_NOTICE));
    EXPECT_TRUE(w.log.with(Hal::LOG_LVL_WARNING).empty());
    // The daemon records a request once it has answered it.
    EXPECT_TRUE(HalTest::eventually([&] { return daemon.requests(kCapture, 0xFF) == 3; }));

    // Nothing captured since.
    w.log.clear();
    con.logBuffer();
    EXPECT_TRUE(w.log.with(Hal::LOG_LVL_NOTICE).empty());
    // An empty capture logs no notice lines, only this one debug line.
    EXPECT_EQ((Lines{"===No serial console log==="}), w.log.with(Hal::LOG_LVL_DEBUG, "===No"));
}

TEST_F(LopConsole, CaptureCutShortKeepsWhatCame) {
    Hal::MkLopCmdDev<1040> dev;
    Hal::LopConSvc con(dev);
    // A failed daemon status after a piece: the piece is still logged.
    daemon.queueAnswer(kCapture, 0xFF, 0, SimLopAnswer{0, 0, bytesOf("boot ok\r\n")});
    // The answer's first field is the daemon status and its second the LOP's result, as the two
    // warnings in this test show.
    daemon.queueAnswer(kCapture, 0xFF, 0, SimLopAnswer{1, 0, {}});
    con.logBuffer();
    EXPECT_TRUE(w.log.has(Hal::LOG_LVL_WARNING, "logBuffer: LopDev: sendLopCmd: Trelld status: "));
    EXPECT_TRUE(w.log.has(Hal::LOG_LVL_NOTICE, "LUMO CONSOLE | boot ok"));

    // A LOP result other than 0 stops the reading.
    w.log.clear();
    daemon.queueAnswer(kCapture, 0xFF, 0, SimLopAnswer{0, 0x23, bytesOf("zzzz\r\n")});
    con.logBuffer();
    // The 0x23 result is reported in hex, and the payload that came with it is not logged.
    EXPECT_EQ((Lines{"logBuffer: lop command failed (0x23)"}), w.log.with(Hal::LOG_LVL_WARNING));
    EXPECT_TRUE(w.log.with(Hal::LOG_LVL_NOTICE).empty());
}

}  // namespace
