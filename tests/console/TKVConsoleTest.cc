/*
 * Drives the TKV-family console services against a simulated CMOS bank, a pseudo-terminal line and
 * a command recorder, all held by ConsoleWorld. Reading the baud rate decodes a CMOS field and
 * moves the line. Setting it writes the field and moves the line first. A task then runs remote
 * steps over ssh, logs its outcome and puts the host side back when a step fails. Tests check CMOS
 * registers, port traces, recorded commands and the log to see how far each change went, and use
 * awaitTask before checking task results.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ConsoleFixture.h"
#include "Eventually.h"
#include "core/SvcErr.h"
#include "svc/con/TKVConSvc.h"

namespace {

using ConTest::kGetty;
using ConTest::kHangUp;
using ConTest::thrownText;
using Hal::BadParmSvcErr;
typedef std::vector<std::string> Lines;

// Builds the exact ssh command line that the task is expected to record for one remote step: batch
// mode, a three-second connect timeout and all output discarded, so rows can compare plain
// strings.
std::string remote(std::string const& cmd) {
    return "/usr/bin/ssh -o BatchMode=yes -o ConnectTimeout=3 root@127.2.0.1 " + cmd + " > /dev/null 2>&1";
}

std::string const kOk = "LUMO baud rate setting succeed.";
std::string const kRestore = "LUMO baud rate setting from host failed. Restore to original baud rate.";

class TKVConsole : public ::testing::Test {
protected:
    // Every test starts with the pty linked and the line at 9600, which is the rate the restore
    // cases expect to come back to.
    void SetUp() override {
        ASSERT_TRUE(w.link(root)) << "no pty";
        w.setSpeed(B9600);
    }

    // Waits for the task's last log line, then for its lock: the task is done
    // with the service once getBaud gets through.
    void awaitTask(Hal::TKVConSvc& con, std::string const& last) {
        // An ASSERT here only returns from this helper, so a timeout still lets the calling test
        // run its remaining checks.
        ASSERT_TRUE(HalTest::eventually([&] { return w.log.has(last); }, std::chrono::seconds(10)));
        con.getBaud();
    }

    HalTest::FixtureRoot root;
    ConTest::ConsoleWorld w;
};

TEST_F(TKVConsole, ReadingFollowsTheCmosFieldAndMovesTheLine) {
    Hal::M637ConSvc con;
    // Register 0x8C of bank 2 holds the field. 0x5B decodes to 57600, and the read also moves the
    // line, which records the getty and hang-up commands.
    w.bank(2).setReg(0x8C, 0x5B);
    EXPECT_EQ(Hal::BAUD_57600, con.getBaud());
    EXPECT_EQ(B57600, w.speed());
    EXPECT_EQ((Lines{kGetty, kHangUp}), w.commands());

    // 0x55 is refused by the decoder: it throws with the signature of TKVConSvc::baudVal, and the
    // line stays at 57600.
    w.bank(2).setReg(0x8C, 0x55);
    EXPECT_EQ("Hal::BAUD Hal::TKVConSvc::baudVal(uint8_t)",
              thrownText<BadParmSvcErr>([&] { con.getBaud(); }));
    EXPECT_EQ(B57600, w.speed());
}

TEST_F(TKVConsole, RateWithoutFieldIsRefusedBeforeAnythingMoves) {
    Hal::M637ConSvc con;
    w.bank(2).setReg(0x8C, 0x57);
    // Clearing the trace first lets the check below prove that the refused call touched no port.
    w.hw.ports().clearTrace();
    EXPECT_EQ("uint8_t Hal::TKVConSvc::cmosVal(Hal::BAUD)",
              thrownText<BadParmSvcErr>([&] { con.setBaud(Hal::BAUD_38400); }));
    EXPECT_EQ(B9600, w.speed());
    EXPECT_EQ(0x57, w.bank(2).reg(0x8C));
    EXPECT_TRUE(w.hw.ports().trace().empty());
    EXPECT_TRUE(w.commands().empty());  // no task either
}

TEST_F(TKVConsole, PendraxChangeKeepsTheOtherBitsOfTheByte) {
    Hal::PendraxConSvc con;
    // 0xA8 are the neighbouring bits. Expecting 0xA8 afterwards shows that the 115200 field value
    // is zero in this layout and that no other bit changed.
    w.bank(1).setReg(0x37, 0xA8 | 4);  // 9600
    con.setBaud(Hal::BAUD_115200);
    EXPECT_EQ(0xA8, w.bank(1).reg(0x37));
    EXPECT_EQ(B115200, w.speed());
    awaitTask(con, kOk);
    EXPECT_TRUE(w.log.has(Hal::LOG_LVL_INFO, "Host baud rate setting succeeded!"));
}

// Each step of the remote sequence failing in turn: the host side (line and
// field) ends at the new rate only when every step passed.
TEST_F(TKVConsole, RemoteStepsAndTheirUndo) {
    // Commands of the remote sequence: the 57600 steps the task runs, and the 9600 ones it uses to
    // undo them.
    std::string const boot57 = remote("bootenv baudrate=57600");
    std::string const boot96 = remote("bootenv baudrate=9600");
    std::string const restart = remote("/usr/bin/killall lumoconsh");
    std::string const tty0_57 = remote("stty -F /dev/ttyS0 speed 57600");
    std::string const tty0_96 = remote("stty -F /dev/ttyS0 speed 9600");
    std::string const tty1_57 = remote("stty -F /dev/ttyS1 speed 57600");
    struct Case {
        std::string failing;
        Lines remoteRun;
        bool restored;
        std::string warning;
    } const cases[] = {
        {"", {boot57, restart, tty0_57, tty1_57}, false, ""},
        {boot57, {boot57, restart}, true, "Setting LUMO " + boot57 + " failed "},
        {restart, {boot57, restart, tty0_57, tty1_57}, false, "Restart lumoconsh failed"},
        {tty0_57, {boot57, restart, tty0_57, boot96}, true, "Setting LUMO " + tty0_57 + " failed"},
        {tty1_57,
         {boot57, restart, tty0_57, tty1_57, boot96, tty0_96},
         true,
         "Setting LUMO " + tty1_57 + " failed"},
    };
    // Each row names the one command made to return 1, the commands expected to run, whether the
    // host side is put back, and the warning to look for. A failing bootenv still runs the restart
    // but records no undo command. A failing restart is only warned about and the new rate stays.
    // A failing tty step undoes bootenv and any tty already moved.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.failing);
        Hal::CaldrixConSvc con;
        // The recorder is reached through the world and outlives each row, so it and the log are
        // cleared per row.
        Hal::Cmd::RecordingRunner& rec = w.cmds.rec();
        rec.clear();
        w.log.clear();
        rec.setResultFor(c.failing, 1);
        w.setSpeed(B9600);
        // Field value 7 with 0x30 above it; the write must change only the field.
        w.bank(2).setReg(0x8C, 0x30 | 7);

        con.setBaud(Hal::BAUD_57600);
        // Checked before awaiting, because the CMOS write happens in setBaud itself, ahead of the
        // task.
        EXPECT_EQ(0x30 | 11, w.bank(2).reg(0x8C));
        awaitTask(con, c.restored ? kRestore : kOk);

        // Moving the line records getty and hang-up. A restore moves it back and records them a
        // second time, after the remote steps.
        Lines want = {kGetty, kHangUp};
        want.insert(want.end(), c.remoteRun.begin(), c.remoteRun.end());
        if (c.restored) {
            want.insert(want.end(), {kGetty, kHangUp});
        }
        EXPECT_EQ(want, rec.commands());
        EXPECT_EQ(c.restored ? 0x30 | 7 : 0x30 | 11, w.bank(2).reg(0x8C));
        EXPECT_EQ(c.restored ? B9600 : B57600, w.speed());
        if (!c.warning.empty()) {
            EXPECT_TRUE(w.log.has(Hal::LOG_LVL_WARNING, c.warning));
        }
        // Resets this row's failing command so that it does not also fail in later rows.
        rec.setResultFor(c.failing, 0);
    }
}

TEST_F(TKVConsole, UnchangedHostSideStillRunsTheRemoteSteps) {
    Hal::M637ConSvc con;
    w.setSpeed(B115200);
    // Line already at 115200, and the field preset to 12. The absence of any write below shows
    // that 12 already matches 115200.
    w.bank(2).setReg(0x8C, 12);
    w.hw.ports().clearTrace();
    con.setBaud(Hal::BAUD_115200);
    // No byte goes out on port 0x75, so a matching field is not rewritten. The four remote steps
    // still run, bootenv first, with no getty or hang-up because the line did not move.
    EXPECT_TRUE(w.outs(0x75).empty());
    awaitTask(con, kOk);
    EXPECT_EQ(4u, w.commands().size());
    EXPECT_EQ(remote("bootenv baudrate=115200"), w.commands().front());
}

// A CMOS byte that keeps its old value.
class StuckBank : public Hal::Hw::SimCmosBank {
public:
    StuckBank() : SimCmosBank(0x74) {}
    // Forwards only index-port writes and drops data writes, so the register keeps whatever setReg
    // put there.
    void outByte(unsigned char value, unsigned int port) override {
        if (port == indexPort()) {
            SimCmosBank::outByte(value, port);
        }
    }
};

TEST_F(TKVConsole, CmosThatDoesNotTakeTheValueIsPutBackWithoutTheTask) {
    auto stuck = std::make_shared<StuckBank>();
    stuck->setReg(0x8C, 7);
    // Plugs the stuck bank in place of the simulated bank 2 at port 0x74.
    w.hw.ports().plug(0x74, 2, stuck);
    Hal::M637ConSvc con;
    con.setBaud(Hal::BAUD_57600);
    EXPECT_TRUE(w.log.has(Hal::LOG_LVL_WARNING,
                          "Host CMOS baud rate setting failed. Restore to original baud rate."));
    // The failed read-back puts the line back to 9600. Getty and hang-up appear twice, and no
    // remote step is recorded.
    EXPECT_EQ(B9600, w.speed());
    EXPECT_EQ((Lines{kGetty, kHangUp, kGetty, kHangUp}), w.commands());
}

}  // namespace
