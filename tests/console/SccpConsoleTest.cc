// The switch card's console: the console shell's command pipe and the boot
// loader's environment in a flash file, both under the fixture root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/CommandRunner.h"
#include "base/ScopedFd.h"
#include "svc/con/SccpConSvc.h"

namespace {

class SccpConsole : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root.file("/var/run"));
        ASSERT_EQ(0, mkfifo(root.file("/var/run/tullvane.fifo").c_str(), 0600));
        flashWith("baudrate=57600");
    }
    // A 4 MiB flash whose environment holds `entry`.
    void flashWith(std::string const& entry) {
        std::filesystem::create_directories(root.file("/dev"));
        Hal::ScopedFd fd(::open(root.file("/dev/bootflash").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
        ASSERT_TRUE(fd.valid());
        ASSERT_EQ(0, ftruncate(fd.get(), 4 << 20));
        std::string env = std::string(5, '\x5A') + entry + '\0';
        ASSERT_EQ(static_cast<ssize_t>(env.size()), pwrite(fd.get(), env.data(), env.size(), 0x3C0000));
    }
    // What the console shell would read from its pipe.
    std::string shellGot() {
        Hal::ScopedFd fd(::open(root.file("/var/run/tullvane.fifo").c_str(), O_RDONLY | O_NONBLOCK));
        std::string got;
        char buf[256];
        ssize_t n;
        while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) {
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    HalTest::FixtureRoot root;
    Hal::Cmd::ScopedRecordingRunner cmds;
};

TEST_F(SccpConsole, SetGoesToTheShellThenTheEnvironment) {
    Hal::SccpConShDev conSh("/var/run/tullvane.fifo");
    Hal::SccpUbootDev uboot("/dev/bootflash");
    Hal::SccpConSvc con(conSh, uboot);
    EXPECT_EQ(Hal::BAUD_57600, con.getBaud());

    con.setBaud(Hal::BAUD_19200);
    EXPECT_EQ(std::string("SET SPEED NEW 19200") + '\0', shellGot());
    EXPECT_EQ((std::vector<std::string>{"/bin/ubootenv baudrate=19200"}), cmds.rec().commands());
    // The rate read back is the flash's, which the tool changes.
    EXPECT_EQ(Hal::BAUD_57600, con.getBaud());

    // The shell refuses first: the environment is not asked.
    cmds.rec().clear();
    EXPECT_THROW(con.setBaud(Hal::BAUD_38400), Hal::SccpConShBadParmErr);
    EXPECT_TRUE(cmds.rec().commands().empty());

    // The tool's failure reaches the caller.
    cmds.rec().setResult(1);
    EXPECT_THROW(con.setBaud(Hal::BAUD_115200), Hal::SccpUbootIoErr);
    EXPECT_EQ(std::string("SET SPEED NEW 115200") + '\0', shellGot());

    flashWith("bootdelay=3");
    EXPECT_THROW(con.getBaud(), Hal::SccpUbootFlashBadRateErr);
}

}  // namespace
