#ifndef HAL_TESTS_CONSOLE_CONSOLEFIXTURE_H
#define HAL_TESTS_CONSOLE_CONSOLEFIXTURE_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LogLines.h"
#include "TestFiles.h"
#include "base/CommandRunner.h"
#include "base/HwBackend.h"
#include "base/SimPortIo.h"

namespace ConTest {

// Simulated ports, but the terminal calls reach the kernel, so that a real
// pty stands in for the console with real termios speeds.
class PtyBackend : public Hal::Hw::SimBackend {
public:
    int tcGetAttr(int fd, TermAttrs& attrs) override { return m_real.tcGetAttr(fd, attrs); }
    int tcSetAttr(int fd, int when, TermAttrs const& attrs) override {
        return m_real.tcSetAttr(fd, when, attrs);
    }

private:
    Hal::Hw::LinuxBackend m_real;
};

std::string const kGetty = "/usr/bin/killall -q agetty";
std::string const kHangUp =
    "/bin/kill -HUP `/bin/ps -A | /bin/grep ttyS0 | /bin/grep -v grep | /bin/grep bash | "
    "/bin/awk '{print $1}'` >/dev/null 2>&1";

// A pty linked at the rooted "/dev/ttyS0", the backend above, the command
// recorder and the log. Build after the fixture root.
class ConsoleWorld {
public:
    ConsoleWorld() { Hal::Hw::setBackend(&hw); }
    ~ConsoleWorld() {
        Hal::Hw::setBackend(nullptr);
        if (m_master >= 0) {
            close(m_master);
        }
    }

    // Links the console into `root`; false when no pty can be had.
    bool link(HalTest::TempDir const& root) {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            return false;
        }
        m_slave = ptsname(m_master);
        std::filesystem::create_directories(root.file("/dev"));
        std::filesystem::create_symlink(m_slave, root.file("/dev/ttyS0"));
        return true;
    }

    speed_t speed() const {
        termios t{};
        int fd = open(m_slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(0, tcgetattr(fd, &t));
        close(fd);
        return cfgetospeed(&t);
    }
    void setSpeed(speed_t s) {
        termios t{};
        int fd = open(m_slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, tcgetattr(fd, &t));
        cfsetispeed(&t, s);
        cfsetospeed(&t, s);
        ASSERT_EQ(0, tcsetattr(fd, TCSANOW, &t));
        close(fd);
    }

    std::vector<std::string> commands() { return cmds.rec().commands(); }

    // The bytes written to `port`, in order.
    std::vector<unsigned int> outs(unsigned int port) {
        std::vector<unsigned int> v;
        for (Hal::Hw::PortAccess const& a : hw.ports().trace()) {
            if (a.out && a.port == port) {
                v.push_back(a.value);
            }
        }
        return v;
    }
    Hal::Hw::SimCmosBank& bank(unsigned int i) { return *hw.board().cmos[i]; }

    PtyBackend hw;
    Hal::Cmd::ScopedRecordingRunner cmds;
    HalTest::LogLines log;

private:
    int m_master = -1;
    std::string m_slave;
};

// What an exception of type E thrown by `f` says; fails when none is thrown.
template <class E, class F>
std::string thrownText(F f) {
    try {
        f();
    } catch (E const& e) {
        return e.what();
    }
    ADD_FAILURE() << "nothing thrown";
    return std::string();
}

}  // namespace ConTest

#endif
