// Quiet boot in the switch card's U-Boot environment, changed in the
// background; the services with no settings of their own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "Eventually.h"
#include "SysFixture.h"
#include "dev/card/SccpUbootDev.h"
#include "svc/sys/JuskHostSysSvc.h"
#include "svc/sys/OrmkilSysSvc.h"

namespace {

typedef std::vector<std::string> Lines;

class OrmkilSys : public SysTest::SysFixture {
protected:
    // A flash whose environment (at 3.75 MiB of 4 MiB) holds `entries`.
    void flash(std::string const& entries) {
        std::string block = std::string(5, '\x5A') + entries;
        std::string path = root.file("/dev/bootflash");
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, 4 * 1048576));
        ASSERT_EQ(ssize_t(block.size()), pwrite(fd, block.data(), block.size(), 0x3C0000));
        ::close(fd);
    }
};

TEST_F(OrmkilSys, ChangeRunsInTheBackgroundAndTheQueryReadsTheFlash) {
    flash(std::string("baudrate=9600\0quiet=no\0", 24));
    Hal::SccpUbootDev uboot("/dev/bootflash");
    Hal::OrmkilSysSvc svc(uboot);
    EXPECT_FALSE(svc.isQuietBootSet());

    svc.setQuietBoot(true);
    ASSERT_TRUE(HalTest::eventually([&] { return !commands().empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ((Lines{"/bin/ubootenv quiet=yes"}), commands());
    // The tool is a recorder here: the flash still says no, and the query
    // waits for the change to let go of the lock.
    EXPECT_FALSE(svc.isQuietBootSet());

    svc.setNetBoot(true);
    EXPECT_FALSE(svc.isNetBootSet());
    EXPECT_TRUE(ports().trace().empty());
}

TEST_F(OrmkilSys, FailedBackgroundChangeIsLogged) {
    flash(std::string("quiet=yes\0", 10));
    Hal::SccpUbootDev uboot("/dev/bootflash");
    Hal::OrmkilSysSvc svc(uboot);
    cmds.rec().setResult(1);
    svc.setQuietBoot(false);
    ASSERT_TRUE(
        HalTest::eventually([&] { return !log.with(Hal::LOG_LVL_ERR, "setQuietBoot(0) failed").empty(); },
                            std::chrono::seconds(10)));
    EXPECT_TRUE(svc.isQuietBootSet());
}

TEST_F(OrmkilSys, HostServiceHasOnlyTheBootLoader) {
    Hal::JuskHostSysSvc svc;
    cmds.rec().setResult(0, "quiet boot disable");
    svc.setNetBoot(true);
    EXPECT_FALSE(svc.isNetBootSet());
    svc.setQuietBoot(true);
    EXPECT_FALSE(svc.isQuietBootSet());
    EXPECT_EQ((Lines{"/usr/bin/quarl enable", "/usr/bin/quarl"}), commands());
    EXPECT_TRUE(ports().trace().empty());
    cmds.rec().setResult(0, "?");
    EXPECT_THROW(svc.isQuietBootSet(), Hal::GrubDevIoErr);
    EXPECT_FALSE(heldElsewhere(Hal::JuskHostSysSvc::lock_));
}

// What every system service inherits when it does not say otherwise.
TEST_F(OrmkilSys, InterfaceDefaultsLeaveEverythingAsItWas) {
    Hal::JuskHostSysSvc svc;
    Hal::SysSvc& s = svc;
    EXPECT_EQ(0, s.lumoReset());
    EXPECT_EQ(0, s.readGpio(3));
    EXPECT_EQ(0, s.enableDisableDevice(1, true));
    std::vector<uint8_t> data = {1, 2};
    s.readNvAppInfo(0, data, 8);
    s.readNvSysInfo(0, data, 8);
    s.writeNvAppInfo(0, data);
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), data);
    Hal::SysSvc::NvAppInfo info;
    info.capacity = 5;
    s.getNvAppInfo(info);
    EXPECT_EQ(5u, info.capacity);
}

}  // namespace
