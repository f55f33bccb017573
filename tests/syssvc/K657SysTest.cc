// The K657 quiet boot (boot loader and BIOS debug level) and the
// non-volatile areas of the secure-memory chip.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "SimCanDaemon.h"
#include "SimCryptChip.h"
#include "SysFixture.h"
#include "core/SvcErr.h"
#include "dev/card/SccpUbootDev.h"
#include "dev/crypt/CryptDevErr.h"
#include "svc/sys/CryptSysSvc.h"
#include "svc/sys/K657CryptSysSvc.h"
#include "svc/sys/K657SysSvc.h"

namespace {

using HalTest::thrownText;
typedef std::vector<uint8_t> Bytes;
typedef std::vector<std::string> Lines;

// The read is matched without a path, while both writes carry the full path.
std::string const kRead = "lxbios -r debug_level";
std::string const kToNotice = "/usr/sbin/lxbios -w debug_level=Notice";
std::string const kToDebug = "/usr/sbin/lxbios -w debug_level=Debug";

class K657Sys : public SysTest::SysFixture {
protected:
    Hal::K657SysSvc svc;
};

TEST_F(K657Sys, BiosIsQuietWhenTheFirstLineNamesNotice) {
    // The first line must begin with the level text, with case ignored; a shorter word, empty
    // output, a leading blank line or leading spaces all count as not quiet.
    struct {
        char const* output;
        bool quiet;
    } const cases[] = {
        {"debug_level = Notice\n", true},    {"DEBUG_LEVEL = NOTICE", true},
        {"debug_level = notice\nx\n", true}, {"debug_level = Debug\n", false},
        {"debug_level = Not", false},        {"", false},
        {"\ndebug_level = Notice\n", false}, {"  debug_level = Notice", false},
    };
    for (auto const& c : cases) {
        cmds.rec().clear();
        cmds.rec().setResult(0, c.output);
        EXPECT_EQ(c.quiet, svc.quietLxBiosGet()) << '"' << c.output << '"';
        // Each query runs the read command once and nothing else.
        EXPECT_EQ((Lines{kRead}), commands());
    }
    // A tool that cannot be started.
    cmds.rec().setResult(-1);
    // A tool that cannot be started throws K657SysOpenErr rather than answering false; the message
    // ends in a space.
    EXPECT_EQ("K657Sys: failed to read lxbios debug_level setting ",
              thrownText<Hal::K657SysOpenErr>([&] { svc.quietLxBiosGet(); }));
}

TEST_F(K657Sys, QuietBootChangesTheBiosOnlyWhenItsLevelDiffers) {
    struct {
        bool on;
        char const* level;
        // Expected commands: the boot loader change first, then the read, then a write only when
        // the read level differs from the one wanted (Notice for quiet, Debug otherwise).
        Lines run;
    } const cases[] = {
        {true, "debug_level = Notice", {"/usr/bin/quarl enable", kRead}},
        {true, "debug_level = Debug", {"/usr/bin/quarl enable", kRead, kToNotice}},
        {false, "debug_level = Notice", {"/usr/bin/quarl disable", kRead, kToDebug}},
        {false, "debug_level = Debug", {"/usr/bin/quarl disable", kRead}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.on ? "on, " : "off, ") + c.level);
        cmds.rec().clear();
        cmds.rec().setResult(0, c.level);
        svc.setQuietBoot(c.on);
        EXPECT_EQ(c.run, commands());
    }
    // Quiet boot uses commands only, never port I/O.
    EXPECT_TRUE(ports().trace().empty());
}

TEST_F(K657Sys, FailuresReachTheCallerAndFreeTheLock) {
    cmds.rec().setResult(0, "debug_level = Notice");
    // Only the switch to Debug fails, and the read still reports Notice, so setQuietBoot(false)
    // reaches the write and throws K657SysIoErr.
    cmds.rec().setResultFor(kToDebug, 1);
    EXPECT_EQ("K657Sys: failed to write debug_level setting ",
              thrownText<Hal::K657SysIoErr>([&] { svc.setQuietBoot(false); }));
    // The class lock is released after the throw.
    EXPECT_FALSE(heldElsewhere(Hal::K657SysSvc::lock_));

    // A failing boot loader change throws its own GrubDevIoErr before lxbios is touched, and the
    // lock is still freed.
    cmds.rec().setResultFor("/usr/bin/quarl enable", 1);
    EXPECT_THROW(svc.setQuietBoot(true), Hal::GrubDevIoErr);
    EXPECT_FALSE(heldElsewhere(Hal::K657SysSvc::lock_));
}

TEST_F(K657Sys, QueryAsksTheBootLoaderAloneAndThereIsNoNetworkBoot) {
    // The query runs the boot loader tool with no argument and takes "enable" as set; lxbios is
    // not read.
    cmds.rec().setResult(0, "enable");
    EXPECT_TRUE(svc.isQuietBootSet());
    EXPECT_EQ((Lines{"/usr/bin/quarl"}), commands());
    // Setting network boot has no effect here, so the query stays false.
    svc.setNetBoot(true);
    EXPECT_FALSE(svc.isNetBootSet());
    EXPECT_TRUE(ports().trace().empty());
}

// An AT88SC0104C: 4 zones of 2 pages of 16 bytes.
Bytes const kAt0104 = {0x3B, 0xB2, 0x11, 0x00, 0x10, 0x80, 0x00, 0x01};

class CryptSys : public SysTest::SysFixture {
protected:
    CryptSys() {
        chip.attachTo(bus1);
        for (unsigned z = 0; z < 4; ++z) {
            Bytes b(32);
            for (unsigned i = 0; i < 32; ++i) {
                // Each byte holds zone << 5 | address, so zone 2 address 8 gives 0x48; slice
                // recomputes the same pattern for comparisons.
                b[i] = static_cast<uint8_t>(z << 5 | i);
            }
            chip.setZone(z, b);
        }
        // An empty boot flash file lets the SccpUbootDev that the services take be built.
        root.write("/dev/bootflash", "");
        flash.reset(new Hal::SccpUbootDev("/dev/bootflash"));
    }
    static Bytes slice(unsigned zone, unsigned from, unsigned n) {
        Bytes b;
        for (unsigned i = from; i < from + n; ++i) {
            b.push_back(static_cast<uint8_t>(zone << 5 | i));
        }
        return b;
    }

    // The simulated chip has 4 zones of 32 bytes and is attached to bus1 in the constructor.
    HalSim::SimCryptChip chip{kAt0104, 4, 32};
    std::unique_ptr<Hal::SccpUbootDev> flash;
    Hal::SccpUbootDev& uboot() { return *flash; }
};

TEST_F(CryptSys, OffsetsMapToZonesAfterTheSystemZone) {
    Hal::CryptSysSvc svc(uboot());
    Hal::SysSvc::NvAppInfo info;
    svc.getNvAppInfo(info);
    // Zone 0 is the system zone, so application space is the other three zones: 3 × 32 = 96 bytes.
    EXPECT_EQ(96u, info.capacity);

    struct {
        int offset;
        int length;
        unsigned zone;
        unsigned address;
    } const reads[] = {{40, 8, 2, 8}, {0, 16, 1, 0}, {32, 16, 2, 0}, {95, 1, 3, 31}, {16, 16, 1, 16}};
    for (auto const& r : reads) {
        // The starting byte is dropped: the result equals the slice exactly.
        Bytes data = {0xEE};
        svc.readNvAppInfo(r.offset, data, r.length);
        EXPECT_EQ(slice(r.zone, r.address, r.length), data) << r.offset;
        EXPECT_EQ(int(r.zone), chip.selected());
    }
    Bytes data;
    // System reads go to zone 0 at the offset as given.
    svc.readNvSysInfo(4, data, 8);
    EXPECT_EQ(slice(0, 4, 8), data);
    EXPECT_EQ(0, chip.selected());
}

TEST_F(CryptSys, WritesTheFirstBytesOfTheData) {
    Hal::CryptSysSvc svc(uboot());
    Bytes data = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    // Offset 40 is zone 2 address 8, and only the first 3 bytes are written.
    svc.writeNvAppInfo(40, data, 3);
    // The caller's vector is cut down to the written length.
    EXPECT_EQ((Bytes{0xA1, 0xA2, 0xA3}), data);
    Bytes z2 = chip.zone(2);
    // Bytes 7 and 11 of zone 2 keep their pattern (0x47, 0x4B), showing that the write covers
    // addresses 8 to 10 only.
    EXPECT_EQ((Bytes{0x47, 0xA1, 0xA2, 0xA3, 0x4B}), Bytes(z2.begin() + 7, z2.begin() + 12));
    // The interface's two-argument write does nothing here.
    bus1.clearTrace();
    Hal::SysSvc& base = svc;
    base.writeNvAppInfo(0, data);
    EXPECT_TRUE(bus1.trace().empty());
}

// Transfers that would reach other bytes than those asked for are refused
// before the chip is touched, and the caller's bytes stay.
TEST_F(CryptSys, OutOfReachTransfersAreRefusedBeforeTheChip) {
    Hal::CryptSysSvc svc(uboot());
    std::string const readApp =
        "virtual void Hal::CryptSysSvc::readNvAppInfo(int, std::vector<unsigned char>&, int)";
    std::string const writeApp =
        "void Hal::CryptSysSvc::writeNvAppInfo(int, std::vector<unsigned char>&, int)";
    std::string const readSys =
        "virtual void Hal::CryptSysSvc::readNvSysInfo(int, std::vector<unsigned char>&, int)";
    struct {
        char const* what;
        int offset;
        int length;
    } const app[] = {{"negative offset", -40, 16},
                     {"past its zone", 90, 16},
                     {"past the last zone", 96, 1},
                     {"negative length", 0, -1}};
    bus1.clearTrace();
    for (auto const& c : app) {
        SCOPED_TRACE(c.what);
        Bytes data = {1, 2, 3};
        EXPECT_EQ(readApp,
                  thrownText<Hal::BadParmSvcErr>([&] { svc.readNvAppInfo(c.offset, data, c.length); }));
        EXPECT_EQ(writeApp,
                  thrownText<Hal::BadParmSvcErr>([&] { svc.writeNvAppInfo(c.offset, data, c.length); }));
        // A refusal leaves the caller's vector unchanged, for writes as well as reads.
        EXPECT_EQ((Bytes{1, 2, 3}), data);
    }
    // The system zone holds 32 bytes: 20 + 16 runs past its end, and 32 lies beyond it.
    for (int offset : {-1, 20, 32}) {
        Bytes data = {1};
        EXPECT_EQ(readSys, thrownText<Hal::BadParmSvcErr>([&] { svc.readNvSysInfo(offset, data, 16); }));
    }
    EXPECT_TRUE(bus1.trace().empty());
    // More than a page within one zone is the chip device's to refuse.
    Bytes data;
    // Seventeen bytes fit in zone 1 but exceed a 16-byte page, so the device throws
    // CryptDevParmErr rather than BadParmSvcErr; the lock is freed afterwards.
    EXPECT_THROW(svc.readNvAppInfo(0, data, 17), Hal::CryptDevParmErr);
    EXPECT_FALSE(heldElsewhere(Hal::CryptSysSvc::lock_));
}

TEST_F(CryptSys, ZoneAddressesBeyondOneByteAreRefused) {
    // An AT12816C: 16 zones of 1024 bytes; addresses above 255 within a zone
    // cannot be sent.
    HalSim::SimCryptChip big({0x3B, 0xB3, 0x11, 0x00, 0x10, 0x80, 0x01, 0x28}, 16, 1024);
    big.attachTo(bus1);
    Hal::CryptSysSvc svc(uboot());
    Hal::SysSvc::NvAppInfo info;
    svc.getNvAppInfo(info);
    // Fifteen application zones of 1024 bytes each.
    EXPECT_EQ(15u * 1024u, info.capacity);
    Bytes data;
    // Offset 1152 is zone 2 address 128; 128 + 128 ends at 256, so the last address sent is 255.
    svc.readNvAppInfo(1024 + 128, data, 128);
    EXPECT_EQ(2, big.selected());
    // Zone 2 address 256 and zone 1 address 256 both need more than one byte and are refused.
    EXPECT_THROW(svc.readNvAppInfo(1024 + 256, data, 1), Hal::BadParmSvcErr);
    EXPECT_THROW(svc.readNvAppInfo(256, data, 1), Hal::BadParmSvcErr);
}

TEST_F(CryptSys, NoChipLeavesNoService) {
    // Transfers to the chip's address fail 100 times, so the probe in the constructor throws
    // CryptDevErr.
    bus1.failTransfers(0xB6 >> 1, 100);
    EXPECT_THROW(Hal::CryptSysSvc svc(uboot()), Hal::CryptDevErr);
}

class K657Crypt : public HalTest::DaemonFixture<HalSim::SimCanDaemon> {
protected:
    void SetUp() override {
        HalTest::DaemonFixture<HalSim::SimCanDaemon>::SetUp();
        pic.reset(new Hal::MkCanPicCmdDev<1040, false, 1>());
    }
    void TearDown() override {
        // The device is dropped before the daemon stops, the reverse of the order in SetUp.
        pic.reset();
        daemon.stop();
    }
    std::unique_ptr<Hal::CanPicCmdDev> pic;
};

TEST_F(K657Crypt, WithoutADetectedChipNothingIsTouched) {
    Hal::K657CryptSysSvc svc(*pic);
    // No chip is detected on this simulated daemon.
    EXPECT_FALSE(svc.detectCryptChip());
    // The message count is taken after detection, so only the later calls are measured.
    std::size_t const before = daemon.received().size();
    Hal::SysSvc::NvAppInfo info;
    info.capacity = 7;
    svc.getNvAppInfo(info);
    EXPECT_EQ(7u, info.capacity);
    Bytes data = {9, 8};
    svc.readNvAppInfo(0, data, 16);
    svc.readNvSysInfo(0, data, 16);
    svc.writeNvAppInfo(0, data, 1);
    // When no chip was found, even a negative offset passes silently: no message is sent and
    // nothing is thrown.
    svc.writeNvAppInfo(-40, data, 1);
    EXPECT_EQ((Bytes{9, 8}), data);
    EXPECT_EQ(before, daemon.received().size());
}

}  // namespace
