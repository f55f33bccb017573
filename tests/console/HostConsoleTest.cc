/*
 * Tests host consoles whose rate lives on the serial line alone, in a CMOS byte, or behind the
 * BIOS's SMI handler, each run against a pty linked as /dev/ttyS0 and simulated ports. Each test
 * checks what setBaud changes (pty speed, port writes, recorded getty and shell commands) and what
 * getBaud reads back. A refused rate or stored value throws BadParmSvcErr naming the method,
 * before anything moves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ConsoleFixture.h"
#include "core/SvcErr.h"
#include "svc/con/HostConSvc.h"
#include "svc/con/Jx1424ConSvc.h"
#include "svc/con/K88ConSvc.h"
#include "svc/con/MibrelConSvc.h"

namespace {

using ConTest::kGetty;
using ConTest::kHangUp;
using ConTest::thrownText;
using Hal::BadParmSvcErr;
typedef std::vector<unsigned int> PortWrites;

class HostConsole : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(w.link(root)) << "no pty";
        // HostConSvc reads its rate from this pty speed, hence the BAUD_9600 expected first.
        w.setSpeed(B9600);
    }

    HalTest::FixtureRoot root;
    ConTest::ConsoleWorld w;
};

TEST_F(HostConsole, ChangeMovesTheLineThenRestartsGettyAndShellsOnlyWhenItDiffers) {
    Hal::HostConSvc con;
    EXPECT_EQ(Hal::BAUD_9600, con.getBaud());
    con.setBaud(Hal::BAUD_57600);
    EXPECT_EQ(B57600, w.speed());
    EXPECT_EQ(Hal::BAUD_57600, con.getBaud());
    // A change sets the pty speed, then kills agetty and hangs up the shell on ttyS0, in that
    // order.
    EXPECT_EQ((std::vector<std::string>{kGetty, kHangUp}), w.commands());

    // Failing commands change nothing; the same speed again runs none.
    w.cmds.rec().setResult(1);
    // With every command now returning 1, the same rate again runs nothing and the count stays at
    // 2. A new rate still moves the line and runs both commands, giving 4.
    con.setBaud(Hal::BAUD_57600);
    EXPECT_EQ(2u, w.commands().size());
    con.setBaud(Hal::BAUD_115200);
    EXPECT_EQ(B115200, w.speed());
    EXPECT_EQ(4u, w.commands().size());
}

TEST_F(HostConsole, MibrelStoresTheRateInCmosAndRefusesBeforeTouchingTheLine) {
    Hal::MibrelConSvc con;
    w.hw.ports().clearTrace();
    con.setBaud(Hal::BAUD_115200);
    // Index 0xD0 to port 0x70, then 7 to port 0x71, is the whole exchange, and it leaves bank 0's
    // register 0x50 at 7.
    EXPECT_EQ((PortWrites{0xD0}), w.outs(0x70));
    EXPECT_EQ((PortWrites{7}), w.outs(0x71));
    EXPECT_EQ(7, w.bank(0).reg(0x50));
    EXPECT_EQ(Hal::BAUD_115200, con.getBaud());

    w.cmds.rec().clear();
    w.hw.ports().clearTrace();
    // 38400 has no code, so the pty, the register, the ports and the commands all stay as they
    // were.
    EXPECT_EQ("virtual void Hal::MibrelConSvc::setBaud(Hal::BAUD)",
              thrownText<BadParmSvcErr>([&] { con.setBaud(Hal::BAUD_38400); }));
    EXPECT_EQ(B115200, w.speed());
    EXPECT_EQ(7, w.bank(0).reg(0x50));
    EXPECT_TRUE(w.outs(0x70).empty());
    EXPECT_TRUE(w.commands().empty());

    // The line is not consulted when reading back.
    w.bank(0).setReg(0x50, 4);
    // Register 0x50 alone decides the answer: 4 reads as 19200 while the pty stays at 115200, and
    // 5 stands for no rate.
    EXPECT_EQ(Hal::BAUD_19200, con.getBaud());
    w.bank(0).setReg(0x50, 5);
    EXPECT_EQ("virtual Hal::BAUD Hal::MibrelConSvc::getBaud()",
              thrownText<BadParmSvcErr>([&] { con.getBaud(); }));
}

// Both consoles keep the rate behind the BIOS's SMI handler.
TEST_F(HostConsole, SmiConsolesStoreOnlyAChangedRate) {
    struct Kind {
        char const* name;
        std::function<std::unique_ptr<Hal::ConSvc>()> make;
    } const kinds[] = {
        {"K88", [] { return std::unique_ptr<Hal::ConSvc>(new Hal::K88ConSvc); }},
        {"Jx1424", [] { return std::unique_ptr<Hal::ConSvc>(new Hal::Jx1424ConSvc); }},
    };
    for (Kind const& k : kinds) {
        SCOPED_TRACE(k.name);
        std::string const cls = std::string("Hal::") + k.name + "ConSvc::";
        std::unique_ptr<Hal::ConSvc> con = k.make();
        w.setSpeed(B9600);
        // The first set finds 0x77 already in register 0x60. It writes only the fetch 0x7A to port
        // 0xB2 and index 0x60 to port 0x72, yet still moves the line.
        w.bank(1).setReg(0x60, 0x77);
        w.hw.ports().clearTrace();

        con->setBaud(Hal::BAUD_57600);  // already stored
        EXPECT_EQ((PortWrites{0x7A}), w.outs(0xB2));
        EXPECT_EQ((PortWrites{0x60}), w.outs(0x72));
        EXPECT_EQ(B57600, w.speed());

        w.hw.ports().clearTrace();
        con->setBaud(Hal::BAUD_115200);
        // 115200 differs from what is stored, so 0x78 follows the fetch.
        EXPECT_EQ((PortWrites{0x7A, 0x78}), w.outs(0xB2));

        w.hw.ports().clearTrace();
        w.cmds.rec().clear();
        EXPECT_EQ("virtual void " + cls + "setBaud(Hal::BAUD)",
                  thrownText<BadParmSvcErr>([&] { con->setBaud(Hal::BAUD_38400); }));
        // A refused rate makes no port access at all, not even the fetch.
        EXPECT_TRUE(w.hw.ports().trace().empty());
        EXPECT_TRUE(w.commands().empty());
        EXPECT_EQ(B115200, w.speed());

        w.bank(1).setReg(0x60, 0x76);
        EXPECT_EQ(Hal::BAUD_19200, con->getBaud());
        w.bank(1).setReg(0x60, 0x74);
        EXPECT_EQ("virtual Hal::BAUD " + cls + "getBaud()",
                  thrownText<BadParmSvcErr>([&] { con->getBaud(); }));
    }
}

TEST_F(HostConsole, RefusedPortAccessFailsConstruction) {
    w.hw.ports().refuseIoperm(EPERM);
    EXPECT_THROW(Hal::MibrelConSvc(), Hal::DevIOErr);
}

}  // namespace
