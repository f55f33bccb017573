// The R651's USB bridges in the south bridge's GPIO level register.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "SysFixture.h"
#include "dev/port/SbGpioDev.h"
#include "svc/sys/R651SysSvc.h"

namespace {

using SysTest::Ops;

class R651 : public SysTest::SysFixture {
protected:
    Hal::Hw::SimDwordReg& gpio() { return *hw.sim().board().gpioLevel; }
};

TEST_F(R651, ConstructionSwitchesTheLcdBridgeOn) {
    gpio().set(0x00000080);
    Hal::R651SysSvc svc;
    EXPECT_EQ(0x00010080u, gpio().value());
    // Privilege raised for the change and lowered again.
    EXPECT_EQ(0, ports().privilegeLevel());
}

TEST_F(R651, EachDeviceChangesItsOwnBitAndWritesTheRestBack) {
    Hal::R651SysSvc svc;
    struct Case {
        int device;
        bool enable;
        unsigned before;
        unsigned after;
    } const cases[] = {
        {1, false, 0xFFFFFFFF, 0xFFFFFF7F}, {0, false, 0xFFFFFFFF, 0xFFFEFFFF},
        {0, true, 0x00000000, 0x00010000},  {1, true, 0x12340000, 0x12340080},
        {1, true, 0x00000080, 0x00000080},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.device);
        gpio().set(c.before);
        ports().clearTrace();
        EXPECT_EQ(0, svc.enableDisableDevice(c.device, c.enable));
        char in[32], out[32];
        std::snprintf(in, sizeof in, "48c>%08x", c.before);
        std::snprintf(out, sizeof out, "48c<%08x", c.after);
        EXPECT_EQ((Ops{in, out}), portOps());
        EXPECT_EQ(0, ports().privilegeLevel());
    }
}

TEST_F(R651, UnknownDeviceOrRefusedPrivilegeTouchesNoPort) {
    Hal::R651SysSvc svc;
    gpio().set(0);
    ports().clearTrace();
    for (int device : {2, -1, 0x10000}) {
        EXPECT_EQ(-1, svc.enableDisableDevice(device, true)) << device;
    }
    EXPECT_TRUE(ports().trace().empty());
    EXPECT_EQ(3u, log.with(Hal::LOG_LVL_NOTICE, "gpioUsbEnable: invalid USB device specified.").size());

    ports().refuseIopl(EPERM);
    EXPECT_EQ(-1, svc.enableDisableDevice(1, true));
    EXPECT_TRUE(ports().trace().empty());
    EXPECT_EQ(1u, log.with(Hal::LOG_LVL_ERR, "gpioUsbEnble: iopl failed to change to level 3.").size());
    EXPECT_EQ(0u, gpio().value());
}

// The register's read-modify-write, privilege included, holds the class
// lock, so that a change of the other bridge on another thread cannot come
// between the read and the write.
TEST_F(R651, ChangesOfTheTwoBridgesDoNotUndoEachOther) {
    Hal::R651SysSvc svc;
    gpio().set(0);
    int unlocked = 0;
    std::thread other;
    bool started = false;
    ports().observe([&](Hal::Hw::PortAccess const& a) {
        if (a.port != 0x48C) {
            return;
        }
        if (!heldElsewhere(Hal::SbGpioDev::lock_)) {
            ++unlocked;
        }
        // Between this thread's read and its write, the other bridge changes.
        if (!started && !a.out) {
            started = true;
            other = std::thread([] { Hal::R651SysSvc::gpioUsbEnable(1, true); });
        }
    });
    EXPECT_EQ(0, Hal::R651SysSvc::gpioUsbEnable(0, true));
    other.join();
    ports().observe(nullptr);
    EXPECT_EQ(0, unlocked);
    EXPECT_EQ(0x00010080u, gpio().value());
    EXPECT_EQ(0, ports().outsideGrant());
}

}  // namespace
