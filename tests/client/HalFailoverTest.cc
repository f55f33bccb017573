// Failover over the modem-control lines: real opens and termios on ptys, the
// line ioctls through the simulated hardware backend playing the other unit.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "LogCapture.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "client/HalFailover_.h"
#include "client/hal_failover.h"
#include "logging/norvlog.h"

namespace {


// A pseudo-terminal whose slave stands in for a serial port of the fixture root.
class Pty {
public:
    // Opens the master with O_NOCTTY, so the test process does not take the pty as its controlling
    // terminal. The slave name is stored only after grantpt and unlockpt both succeed, so ok()
    // reports whether the slave can be opened by path.
    Pty() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
            m_slave = ptsname(m_master);
        }
    }
    // Only the master is closed. The slave path stays valid while the master is open, so each Pty
    // must live as long as the port that links to it.
    ~Pty() {
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    Pty(Pty const&) = delete;
    Pty& operator=(Pty const&) = delete;
    bool ok() const { return !m_slave.empty(); }
    // Makes `device` ("/dev/ttyS0") of `root` lead to this pty.
    void plugInto(HalTest::FixtureRoot& root, std::string const& device) const {
        root.write("dev/.keep", "");
        ASSERT_EQ(0, symlink(m_slave.c_str(), root.file(device).c_str()));
    }

private:
    int m_master = -1;
    std::string m_slave;
};

// Failover ports are numbered from 1, so port 1 is g_failover[0]. The function returns -1 when
// that port holds no object, as after a failed open or a close.
int descriptorOf(int port) {
    return g_failover[port - 1] != nullptr ? g_failover[port - 1]->descriptor() : -1;
}

class Failover : public ::testing::Test {
protected:
    // The ASSERTs stop the test before any port is linked if a pty could not be made. Port 1 leads
    // to ttyS0 and port 2 to ttyS1.
    void SetUp() override {
        ASSERT_TRUE(m_pty1.ok());
        ASSERT_TRUE(m_pty2.ok());
        m_pty1.plugInto(m_root, "/dev/ttyS0");
        m_pty2.plugInto(m_root, "/dev/ttyS1");
    }
    // Both ports are closed after every test, so no g_failover entry carries over to the next one.
    // Closing a port that was never opened returns HAL_OK, as a later test shows.
    void TearDown() override {
        halCloseFailover(nullptr, 1, 0);
        halCloseFailover(nullptr, 2, 0);
    }

    HalTest::FixtureRoot m_root;
    Pty m_pty1;
    Pty m_pty2;
};

TEST_F(Failover, PortsOtherThanOneAndTwoAreRefusedWithNothingTouched) {
    Hal::Hw::ScopedSimBackend hw;
    // Port 1 is opened first, so the refused calls have a live descriptor they must leave alone.
    // The sim's get and set counts are taken after the open, because the open itself makes one set
    // call.
    ASSERT_EQ(HAL_OK, halOpenFailover(nullptr, 1, 100));
    int const gets = hw.sim().getCalls();
    int const sets = hw.sim().setCalls();
    hal_failover_t state = HAL_FAILOVER_ACTIVE;
    // 0 and 3 lie just outside the range 1..2, and -1 is a negative value. Each of the four entry
    // points must refuse each of them and log its own "invalid port=" line.
    for (int port : {0, 3, -1}) {
        HalTest::LogCapture log("talvo_libhal");
        EXPECT_EQ(HAL_ERR_FAILOVER_PORT, halOpenFailover(nullptr, port, 100));
        EXPECT_EQ(HAL_ERR_FAILOVER_PORT, halSetFailover(nullptr, HAL_FAILOVER_ACTIVE, port, 100));
        EXPECT_EQ(HAL_ERR_FAILOVER_PORT, halGetPeerFailoverState(nullptr, &state, port, 100));
        EXPECT_EQ(HAL_ERR_FAILOVER_PORT, halCloseFailover(nullptr, port, 100));
        std::string const p = "invalid port=" + std::to_string(port);
        EXPECT_TRUE(log.anyLineWith("halOpenFailover: " + p)) << log.text();
        EXPECT_TRUE(log.anyLineWith("halSetFailover: " + p));
        EXPECT_TRUE(log.anyLineWith("halGetPeerFailoverState: " + p));
        EXPECT_TRUE(log.anyLineWith("halCloseFailover: " + p));
    }
    EXPECT_EQ(gets, hw.sim().getCalls());
    EXPECT_EQ(sets, hw.sim().setCalls());
    // The refused peer query never wrote to state, and port 1 still has its descriptor.
    EXPECT_EQ(HAL_FAILOVER_ACTIVE, state);
    EXPECT_NE(-1, descriptorOf(1));
}

TEST_F(Failover, OpeningConfiguresThePtyAndItsMissingModemLinesFailDistinctly) {
    // The entry lines are debug lines.
    HalTest::ScopedLogLevel debug("talvo_libhal", 7);
    HalTest::LogCapture log("talvo_libhal");
    // There is no ScopedSimBackend in this test, so the open and every later line ioctl go to the
    // real pty.
    ASSERT_EQ(HAL_OK, halOpenFailover(nullptr, 1, 500));
    int fd = descriptorOf(1);
    ASSERT_GE(fd, 0);
    struct termios attrs;
    ASSERT_EQ(0, tcgetattr(fd, &attrs));
    // The open leaves the output speed at B0, sets CLOCAL and makes the descriptor non-blocking.
    EXPECT_EQ(B0, cfgetospeed(&attrs));
    EXPECT_NE(0u, attrs.c_cflag & CLOCAL);
    EXPECT_NE(0, fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(log.anyLineWith("HAL OpenFailover using port=1 (timeout=500 ms)"));
    // The pty carries no modem lines: the open's own lowering fails quietly.
    EXPECT_TRUE(log.anyLineWith("HalFailover_::set: Cannot clear /dev/ttyS0 DTR/RTS. errno=25"));

    log.clear();
    // Setting fails at the first read of the control lines, for either state, so no write is
    // tried.
    EXPECT_EQ(HAL_ERR_FAILOVER_SET, halSetFailover(nullptr, HAL_FAILOVER_ACTIVE, 1, 0));
    EXPECT_TRUE(log.anyLineWith("HalFailover_::set: Cannot read /dev/ttyS0 control. errno=25"));
    EXPECT_TRUE(log.anyLineWith("halSetFailover: set error"));
    EXPECT_EQ(HAL_ERR_FAILOVER_SET, halSetFailover(nullptr, HAL_FAILOVER_NOT_ACTIVE, 1, 0));

    log.clear();
    hal_failover_t state = HAL_FAILOVER_ACTIVE;
    EXPECT_EQ(HAL_ERR_FAILOVER_PEER_UNKNOWN, halGetPeerFailoverState(nullptr, &state, 1, 0));
    EXPECT_EQ(HAL_FAILOVER_ACTIVE, state);  // not turned into "not active"
    EXPECT_TRUE(log.anyLineWith("HalFailover_::getPeerState: /dev/ttyS0 ioctl failed errno=25"));

    // A close sets the slot back to null and really closes the descriptor: fcntl on the old number
    // then fails with EBADF.
    EXPECT_EQ(HAL_OK, halCloseFailover(nullptr, 1, 0));
    EXPECT_EQ(nullptr, g_failover[0]);
    errno = 0;
    EXPECT_EQ(-1, fcntl(fd, F_GETFD));
    EXPECT_EQ(EBADF, errno);
}

TEST_F(Failover, PortThatCannotBeOpenedGivesNineAndLaterCallsFailCleanly) {
    // The ttyS1 link is removed before the sim is installed, so the open fails on the path itself
    // and not on a line ioctl.
    ASSERT_EQ(0, unlink(m_root.file("/dev/ttyS1").c_str()));
    Hal::Hw::ScopedSimBackend hw;
    HalTest::LogCapture log("talvo_libhal");
    EXPECT_EQ(HAL_ERR_FAILOVER_OPEN, halOpenFailover(nullptr, 2, 0));
    EXPECT_TRUE(log.anyLineWith("HalFailover_::open: opening /dev/ttyS1 failed. errno=2."));
    EXPECT_TRUE(log.anyLineWith("halOpenFailover: open failed"));
    // A failed open leaves no object for port 2, so the calls after it fail the same way as on a
    // port that was never opened, and the close still returns HAL_OK.
    EXPECT_EQ(-1, descriptorOf(2));
    hal_failover_t state = HAL_FAILOVER_NOT_ACTIVE;
    EXPECT_EQ(HAL_ERR_FAILOVER_SET, halSetFailover(nullptr, HAL_FAILOVER_ACTIVE, 2, 0));
    EXPECT_EQ(HAL_ERR_FAILOVER_PEER_UNKNOWN, halGetPeerFailoverState(nullptr, &state, 2, 0));
    EXPECT_EQ(HAL_OK, halCloseFailover(nullptr, 2, 0));
}

TEST_F(Failover, PortsNeverOpenedOrClosedAreNotUsed) {
    Hal::Hw::ScopedSimBackend hw;
    hal_failover_t state = HAL_FAILOVER_ACTIVE;
    // In the second round the port has already been opened and closed once, and it must act
    // exactly as in the first round, where it was never opened.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(HAL_ERR_FAILOVER_SET, halSetFailover(nullptr, HAL_FAILOVER_ACTIVE, 1, 0));
        EXPECT_EQ(HAL_ERR_FAILOVER_PEER_UNKNOWN, halGetPeerFailoverState(nullptr, &state, 1, 0));
        EXPECT_EQ(HAL_OK, halCloseFailover(nullptr, 1, 0));
        ASSERT_EQ(HAL_OK, halOpenFailover(nullptr, 1, 0));
        // A null state pointer is refused with HAL_ERR_BUFFER before the lines are read. This is
        // why the get count is still 0 at the end.
        EXPECT_EQ(HAL_ERR_BUFFER, halGetPeerFailoverState(nullptr, nullptr, 1, 0));
        EXPECT_EQ(HAL_OK, halCloseFailover(nullptr, 1, 0));
    }
    EXPECT_EQ(0, hw.sim().getCalls());
    EXPECT_EQ(HAL_FAILOVER_ACTIVE, state);
}

TEST_F(Failover, ReopeningClosesTheFirstDescriptor) {
    Hal::Hw::ScopedSimBackend hw;
    ASSERT_EQ(HAL_OK, halOpenFailover(nullptr, 1, 0));
    int first = descriptorOf(1);
    // A second open of the same port closes the first descriptor before it opens the new one.
    ASSERT_EQ(HAL_OK, halOpenFailover(nullptr, 1, 0));
    // The kernel hands out the lowest free number: the first one again.
    EXPECT_EQ(first, descriptorOf(1));
    // If the first descriptor had stayed open, the probe would get a higher number. first + 1
    // shows that exactly one descriptor belongs to port 1.
    int probe = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(first + 1, probe);
    ::close(probe);
}

TEST_F(Failover, ActiveRaisesDtrAndRtsKeepingTheOtherLines) {
    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimBackend& sim = hw.sim();
    ASSERT_EQ(HAL_OK, halOpenFailover(nullptr, 1, 0));
    int fd = descriptorOf(1);
    // The open makes one set call and leaves all lines of the descriptor cleared.
    EXPECT_EQ(1, sim.setCalls());
    EXPECT_EQ(0, sim.lines(fd));  // opening drives the unit not active

    int const others = TIOCM_CTS | TIOCM_CD | TIOCM_RI | TIOCM_ST;
    // These lines are not DTR or RTS. ACTIVE must OR in DTR and RTS and leave them as they are,
    // and a second ACTIVE gives the same result. After NOT_ACTIVE the sim reports no lines at all.
    sim.setLines(fd, others);
    EXPECT_EQ(HAL_OK, halSetFailover(nullptr, HAL_FAILOVER_ACTIVE, 1, 0));
    EXPECT_EQ(others | TIOCM_DTR | TIOCM_RTS, sim.lines(fd));
    EXPECT_EQ(HAL_OK, halSetFailover(nullptr, HAL_FAILOVER_ACTIVE, 1, 0));
    EXPECT_EQ(others | TIOCM_DTR | TIOCM_RTS, sim.lines(fd));
    EXPECT_EQ(HAL_OK, halSetFailover(nullptr, HAL_FAILOVER_NOT_ACTIVE, 1, 0));
    EXPECT_EQ(0, sim.lines(fd));

    HalTest::LogCapture log("talvo_libhal");
    sim.setLines(fd, TIOCM_CD);
    // 2 is neither of the two states, so it is refused before any ioctl, and the CD line set just
    // before it is still there.
    EXPECT_EQ(HAL_ERR_FAILOVER_SET, halSetFailover(nullptr, static_cast<hal_failover_t>(2), 1, 0));
    EXPECT_TRUE(log.anyLineWith("HalFailover_::set: Unkown state"));
    EXPECT_TRUE(log.anyLineWith("halSetFailover: set error"));
    EXPECT_EQ(TIOCM_CD, sim.lines(fd));

    log.clear();
    // With the set ioctl failing with EIO, the log shows errno=5 and the lines keep their earlier
    // value.
    sim.failSet(EIO);
    EXPECT_EQ(HAL_ERR_FAILOVER_SET, halSetFailover(nullptr, HAL_FAILOVER_ACTIVE, 1, 0));
    EXPECT_TRUE(log.anyLineWith("HalFailover_::set: Cannot set /dev/ttyS0 DTR/RTS. errno=5"));
    EXPECT_EQ(TIOCM_CD, sim.lines(fd));
}

TEST_F(Failover, PeerLinesMapToActiveNotActiveOrUnknown) {
    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimBackend& sim = hw.sim();
    ASSERT_EQ(HAL_OK, halOpenFailover(nullptr, 2, 0));
    int fd = descriptorOf(2);
    // Each case sets the lines the sim reports for the descriptor, an errno for the get ioctl (0
    // means it succeeds), the expected return and the state expected afterwards.
    struct Case {
        int lines;
        int getErr;
        int status;
        hal_failover_t state;  // as found after the call, which starts from 7
    };
    auto const unchanged = static_cast<hal_failover_t>(7);
    // Only CTS and DSR together mean ACTIVE. Either one alone gives NOT_ACTIVE, and so does
    // DTR|RTS, which are this unit's own output lines. A failing get leaves the state at 7
    // whatever the lines are.
    Case const cases[] = {
        {0, 0, HAL_OK, HAL_FAILOVER_NOT_ACTIVE},
        {TIOCM_CTS, 0, HAL_OK, HAL_FAILOVER_NOT_ACTIVE},
        {TIOCM_DSR, 0, HAL_OK, HAL_FAILOVER_NOT_ACTIVE},
        {TIOCM_DTR | TIOCM_RTS, 0, HAL_OK, HAL_FAILOVER_NOT_ACTIVE},
        {TIOCM_CTS | TIOCM_DSR, 0, HAL_OK, HAL_FAILOVER_ACTIVE},
        {TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_DTR, 0, HAL_OK, HAL_FAILOVER_ACTIVE},
        {TIOCM_CTS | TIOCM_DSR, EIO, HAL_ERR_FAILOVER_PEER_UNKNOWN, unchanged},
        {0, EIO, HAL_ERR_FAILOVER_PEER_UNKNOWN, unchanged},
    };
    for (Case const& c : cases) {
        HalTest::LogCapture log("talvo_libhal");
        sim.setLines(fd, c.lines);
        sim.failGet(c.getErr);
        hal_failover_t state = unchanged;
        EXPECT_EQ(c.status, halGetPeerFailoverState(nullptr, &state, 2, 0)) << c.lines << " " << c.getErr;
        EXPECT_EQ(c.state, state) << c.lines << " " << c.getErr;
        // The failure line must be logged when the get ioctl fails, and only then.
        EXPECT_EQ(c.getErr != 0, log.anyLineWith("HalFailover_::getPeerState: /dev/ttyS1 ioctl failed errno=5"));
    }
}

TEST_F(Failover, TwoUnitsOnACableSeeEachOther) {
    Hal::Hw::ScopedSimBackend hw;
    // Port 1 is this unit, port 2 the other one, joined by a null-modem cable.
    ASSERT_EQ(HAL_OK, halOpenFailover(nullptr, 1, 0));
    ASSERT_EQ(HAL_OK, halOpenFailover(nullptr, 2, 0));
    // The cable links the two descriptors. Lines raised on one must show on the other as CTS and
    // DSR, because the earlier test shows that only this pair reads as ACTIVE.
    hw.sim().cable(descriptorOf(1), descriptorOf(2));
    auto peerSeenOn = [](int port) {
        hal_failover_t state = static_cast<hal_failover_t>(7);
        EXPECT_EQ(HAL_OK, halGetPeerFailoverState(nullptr, &state, port, 0));
        return state;
    };
    // Right after both opens, neither side has raised any lines, so each sees its peer as not
    // active.
    EXPECT_EQ(HAL_FAILOVER_NOT_ACTIVE, peerSeenOn(1));
    EXPECT_EQ(HAL_FAILOVER_NOT_ACTIVE, peerSeenOn(2));
    ASSERT_EQ(HAL_OK, halSetFailover(nullptr, HAL_FAILOVER_ACTIVE, 1, 0));
    EXPECT_EQ(HAL_FAILOVER_ACTIVE, peerSeenOn(2));
    EXPECT_EQ(HAL_FAILOVER_NOT_ACTIVE, peerSeenOn(1));
    // Port 1 is dropped before port 2 is raised, so at each point only one side is active. This is
    // what the two checks that follow expect.
    ASSERT_EQ(HAL_OK, halSetFailover(nullptr, HAL_FAILOVER_NOT_ACTIVE, 1, 0));
    ASSERT_EQ(HAL_OK, halSetFailover(nullptr, HAL_FAILOVER_ACTIVE, 2, 0));
    EXPECT_EQ(HAL_FAILOVER_NOT_ACTIVE, peerSeenOn(2));
    EXPECT_EQ(HAL_FAILOVER_ACTIVE, peerSeenOn(1));
}

}  // namespace
