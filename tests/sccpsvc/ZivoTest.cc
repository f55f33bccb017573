// The packet-ASIC services: resets through the switch card's CPLD, SDRAM
// parameters from the SPD EEPROM, the generation.
#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "PciFixture.h"
#include "SccpBoardFixture.h"
#include "TestFiles.h"
#include "Thrown.h"
#include "core/SvcErr.h"
#include "dev/i2c/I2cErr.h"
#include "dev/pci/PciDev.h"
#include "svc/zivo/Zivo20Svc.h"
#include "svc/zivo/ZivoSccpSvc.h"

namespace {

using HalTest::thrownText;
using SccpTest::Ops;

class Zivo : public SccpTest::SccpBoard {};

TEST_F(Zivo, ResetLinesAreBitsTwoAndThreeOfRegisterFive) {
    Hal::Zivo10Svc svc;
    cpld().setReg(5, 0xFF);
    struct {
        bool chip;
        bool hold;
        int after;
    } const steps[] = {{true, true, 0xFB}, {false, true, 0xF3}, {true, false, 0xF7}, {false, false, 0xFF}};
    // From 0xFF, holding the chip clears bit 2 (0xFB), holding the CAM also clears bit 3 (0xF3),
    // and each release sets its own bit again, ending at 0xFF.
    for (auto const& s : steps) {
        if (s.chip) {
            svc.resetChip(s.hold);
        } else {
            svc.resetCam(s.hold);
        }
        EXPECT_EQ(s.after, cpld().reg(5));
    }
    // The other bits stay as they are.
    cpld().setReg(5, 0x40);
    // From 0x40, releasing the CAM sets only bit 3, giving 0x48.
    svc.resetCam(false);
    EXPECT_EQ(0x48, cpld().reg(5));
}

TEST_F(Zivo, FirstGenerationWritesItsStartupRegistersOnEveryRelease) {
    Hal::Zivo10Svc svc;
    cpld().setReg(5, 0xFF);
    // Holding the chip in reset sends nothing on the bus; each release, not just the first, writes
    // the three startup frames to the ASIC at 0x60.
    svc.resetChip(true);
    EXPECT_TRUE(ops().empty());
    Ops const startup = {"60:w02a36002a302", "60:w030000000000", "60:w030101000000"};
    svc.resetChip(false);
    EXPECT_EQ(startup, ops());
    bus().clearTrace();
    svc.resetChip(false);
    EXPECT_EQ(startup, ops());
    EXPECT_STREQ("10", svc.getVersion());

    // The CPLD is written first: an ASIC that does not answer fails the
    // release after its reset line went high.
    cpld().setReg(5, 0xFB);
    bus().clearTrace();
    // The second startup frame fails once; the call throws without retrying it, and the third
    // frame is never sent.
    bus().failTransfers(kAsic, 1, 1);
    EXPECT_THROW(svc.resetChip(false), Hal::I2cFileIoErr);
    EXPECT_EQ(0xFF, cpld().reg(5));
    EXPECT_EQ((Ops{"60:w02a36002a302", "60:w030000000000!"}), ops());
}

TEST_F(Zivo, CpldFailureLeavesTheLockFree) {
    Hal::Zivo10Svc svc;
    cpld().fail(EIO);
    EXPECT_THROW(svc.resetChip(true), Hal::DevIOErr);
    EXPECT_TRUE(ops().empty());
    // The CPLD holder's lock is tried from a separate thread, which reports whether any thread
    // still holds it and releases it again if the try took it.
    Hal::DevMutex& lock = Hal::SccpCpldDevHolder::Instance().instLock();
    EXPECT_TRUE(std::async(std::launch::async, [&lock] {
                    bool free = lock.try_lock();
                    if (free) {
                        lock.unlock();
                    }
                    return free;
                }).get());
}

TEST_F(Zivo, SdramParametersInTheirOrder) {
    Hal::Zivo10Svc svc;
    uint8_t const regs[] = {3, 4, 5, 13, 17, 31};
    for (uint8_t r : regs) {
        spd.set(r, static_cast<uint8_t>(0x80 | r));
    }
    uint8_t v[6] = {};
    // The six outputs are filled in argument order from SPD registers 3, 4, 5, 13, 17 and 31, with
    // one read each.
    svc.getSdramData(v[0], v[1], v[2], v[3], v[4], v[5]);
    Ops want;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(0x80 | regs[i], v[i]);
        char b[16];
        std::snprintf(b, sizeof b, "55:r%02x", regs[i]);
        want.push_back(b);
    }
    EXPECT_EQ(want, ops());

    // A read that fails past its retries (at register 13) leaves the first
    // three filled and the rest as they were.
    uint8_t w[6] = {0, 0, 0, 7, 7, 7};
    bus().failTransfers(kSpd, 5, 3);
    // Five failures at the fourth read use up all five attempts, with four one-second sleeps
    // between them.
    EXPECT_THROW(svc.getSdramData(w[0], w[1], w[2], w[3], w[4], w[5]), Hal::I2cFileIoErr);
    EXPECT_EQ((std::vector<uint8_t>{0x83, 0x84, 0x85, 7, 7, 7}), std::vector<uint8_t>(w, w + 6));
    EXPECT_EQ(std::chrono::seconds(4), slept());
}

TEST(Zivo20, VersionOnlyWithItsPciFunction) {
    HalTest::FixtureRoot root;
    HalTest::PciFixture pci(root);
    pci.add(0, 0, 0, 0x8086, 0x2778, 0x0600);
    pci.write();
    Hal::PciDev without;
    std::string const getVersion = "virtual const char* Hal::Zivo20Svc::getVersion() const";
    // The service gets its PciDev through a callback; with only the first function in the tree,
    // getVersion throws NoSuchSvcErr whose text is its own signature.
    Hal::Zivo20Svc none([&]() -> Hal::PciDev const& { return without; });
    EXPECT_EQ(getVersion, thrownText<Hal::NoSuchSvcErr>([&] { none.getVersion(); }));

    pci.add(3, 0, 0, 0xB7B7, 0x0006, 0x0B40);
    pci.write();
    Hal::PciDev with;
    // After the function on bus 3 is added and the tree is written again, a new PciDev lets
    // getVersion report "20".
    Hal::Zivo20Svc svc([&]() -> Hal::PciDev const& { return with; });
    EXPECT_STREQ("20", svc.getVersion());

    // The reset and SDRAM calls throw NoSuchSvcErr naming their own signatures even when the
    // function is present.
    uint8_t v = 0;
    EXPECT_EQ("virtual void Hal::Zivo20Svc::resetChip(bool)",
              thrownText<Hal::NoSuchSvcErr>([&] { svc.resetChip(true); }));
    EXPECT_EQ("virtual void Hal::Zivo20Svc::resetCam(bool)",
              thrownText<Hal::NoSuchSvcErr>([&] { svc.resetCam(false); }));
    EXPECT_EQ(
        "virtual void Hal::Zivo20Svc::getSdramData(uint8_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&, "
        "uint8_t&)",
        thrownText<Hal::NoSuchSvcErr>([&] { svc.getSdramData(v, v, v, v, v, v); }));
}

}  // namespace
