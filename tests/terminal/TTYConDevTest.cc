/*
 * Tests the serial console device's baud-rate get and set against two backends. One is a real
 * pseudo-terminal pair, where each rate from the table must read back as it was set. The other is
 * a simulated backend whose lines can carry distinct input and output speeds and whose attribute
 * calls can be made to fail. Bad rate values throw a bad-parameter error before the path is
 * opened, and a missing path throws an open error. Attribute failures throw I/O errors and leave
 * no extra descriptor open.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "OpenFds.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "dev/port/TTYConDev.h"

namespace {

using Hal::BAUD;
using Hal::TTYConDev;

// A real pseudo-terminal pair; the device under test opens the slave path.
class Pty {
public:
    Pty() {
        // grantpt and unlockpt must both succeed before the slave named by ptsname can be opened;
        // on any failure m_slave stays empty, which the test asserts against.
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
            m_slave = ptsname(m_master);
        }
    }
    // Only the master belongs to Pty; the slave path is opened by the device under test.
    ~Pty() {
        if (m_master >= 0) {
            close(m_master);
        }
    }
    std::string const& slave() const { return m_slave; }

private:
    int m_master = -1;
    std::string m_slave;
};

TEST(TTYConDev, EveryTableRateRoundTripsOnAPty) {
    Pty pty;
    ASSERT_FALSE(pty.slave().empty());
    TTYConDev dev(pty.slave());
    // A pty keeps a single speed for both directions, so each rate is checked by setting it and
    // reading it back.
    for (BAUD b : {Hal::BAUD_9600, Hal::BAUD_19200, Hal::BAUD_38400, Hal::BAUD_57600, Hal::BAUD_115200}) {
        dev.setBaud(b);
        EXPECT_EQ(b, dev.getBaud());
    }
}

TEST(TTYConDev, BadRatesAndMissingDevice) {
    // Bad rates are refused before the path is opened: it does not exist.
    TTYConDev missing("/nonexistent/ttyS0");
    // Raw integers cast into BAUD must be rejected by setBaud with this message; the loop names
    // the value if one gets through.
    for (unsigned int raw : {0u, 6u}) {
        try {
            missing.setBaud(static_cast<BAUD>(raw));
            FAIL() << raw;
        } catch (Hal::DevErr const& e) {
            EXPECT_STREQ("TTYDev: Bad Parameter ", e.what());
        }
    }
    try {
        // getBaud has no argument to check, so it goes on to open the path and fails there.
        missing.getBaud();
        FAIL();
    } catch (Hal::DevOpenErr const& e) {
        EXPECT_EQ(0, std::string(e.what()).rfind("TTYDev: open error  [No such file or directory]", 0))
            << e.what();
    }
}

// Simulated lines can hold input and output speeds apart, which a pty cannot.
class TTYConSimTest : public ::testing::Test {
protected:
    HalTest::TempDir dir;
    Hal::Hw::ScopedSimBackend hw;
    std::string line;

    void SetUp() override {
        dir.write("ttyS0", "");
        line = dir.file("ttyS0");
    }
    // Writes attributes straight into the simulated backend, where the device sees them on its
    // next call; lflag lets a test show that setBaud leaves other fields alone.
    void setLine(speed_t in, speed_t out, tcflag_t lflag = 0) {
        Hal::Hw::Backend::TermAttrs a{};
        a.tio.c_lflag = lflag;
        a.inSpeed = in;
        a.outSpeed = out;
        ASSERT_TRUE(hw.sim().setTermAttrs(line, a));
    }
};

TEST_F(TTYConSimTest, SpeedsReadBackThroughTheTable) {
    struct {
        speed_t in, out;
        int expect;  // -1: bad parameter
    } const cases[] = {
        {0, B115200, Hal::BAUD_115200},
        {B57600, B57600, Hal::BAUD_57600},
        {B9600, B19200, -1},
        {B4800, B4800, -1},
        {0, B0, -1},
    };
    // An input speed of 0 follows the output speed, so {0, B115200} reads as 115200 but {0, B0}
    // has no rate; unequal nonzero speeds and speeds outside the table throw.
    TTYConDev dev(line);
    for (auto const& c : cases) {
        setLine(c.in, c.out);
        if (c.expect < 0) {
            EXPECT_THROW(dev.getBaud(), Hal::TTYConBadParmErr) << c.in << "/" << c.out;
        } else {
            EXPECT_EQ(c.expect, static_cast<int>(dev.getBaud())) << c.in << "/" << c.out;
        }
    }
}

TEST_F(TTYConSimTest, SetChangesOnlyTheSpeeds) {
    // ECHO | ICANON is set first so the test can show setBaud sets both speeds and keeps c_lflag.
    setLine(0, B9600, ECHO | ICANON);
    TTYConDev dev(line);
    dev.setBaud(Hal::BAUD_38400);
    Hal::Hw::Backend::TermAttrs a{};
    ASSERT_TRUE(hw.sim().termAttrs(line, a));
    EXPECT_EQ(B38400, a.inSpeed);
    EXPECT_EQ(B38400, a.outSpeed);
    EXPECT_EQ(static_cast<tcflag_t>(ECHO | ICANON), a.tio.c_lflag);
}

TEST_F(TTYConSimTest, AttributeFailuresCloseTheDevice) {
    TTYConDev dev(line);
    // Counted after construction, so the final check shows none of the failing calls leaves an
    // extra descriptor open.
    int before = openFds();
    hw.sim().failTcGet(EIO);
    try {
        dev.getBaud();
        FAIL();
    } catch (Hal::DevIOErr const& e) {
        EXPECT_EQ(0, std::string(e.what()).rfind("TTYDev: I/O error  [Input/output error] at TTYConDev:", 0))
            << e.what();
    }
    // setBaud also reads the attributes first, so the tcgetattr failure stops it too.
    EXPECT_THROW(dev.setBaud(Hal::BAUD_9600), Hal::TTYConIoErr);
    // Clearing the get failure isolates the set path: now only tcsetattr fails, with ENOTTY.
    hw.sim().failTcGet(0);
    hw.sim().failTcSet(ENOTTY);
    EXPECT_THROW(dev.setBaud(Hal::BAUD_9600), Hal::TTYConIoErr);
    EXPECT_EQ(before, openFds());
}

}  // namespace
