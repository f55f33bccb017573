// Flash slots over the three transports, each in front of its own simulated
// flash: the loader PIC on the parallel port, the lights-out agent and the
// ARM FPGA loader; the version registers of the running FPGAs; the load
// status after a reboot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "FwmSimKit.h"
#include "OpenFds.h"
#include "PciFixture.h"

namespace {

using Hal::Hw::SimParport;
using HalSim::SimArmLoader;
using HalSim::SimFpgaFlash;
using SlotTexts = std::vector<std::string>;

std::string const kSlotImage = SimFpgaFlash::image("qbrx_virtex_v1.2.3.4");

class FwmSlotFrontsTest : public HalTest::FwmPortFixture {
protected:
    // A test skips when no private network or pty can be had; the LOP agent must be listening on
    // its own flash before any test runs.
    void SetUp() override {
        std::string const why = HalTest::enterPrivateNetwork();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        agent = std::make_unique<HalSim::SimLopAgent>(lopFlash);
        ASSERT_TRUE(agent->listening()) << agent->error();
        if (!arm.start()) {
            GTEST_SKIP() << "no pty on this machine";
        }
    }
    void TearDown() override {
        // close_lop runs only while a LOP descriptor is still open, since a test may already have
        // closed it through deinit_transport; the agent is dropped after that.
        if (Hal::Fwm::lopDescriptor() >= 0) {
            close_lop();
        }
        agent.reset();
    }

    // One transport together with the flash it reaches, so the same checks can run over each.
    struct Front {
        char const* name;
        FWM_TRANSPORT_T transport;
        SimFpgaFlash& flash;
        // Commands that reached the device so far.
        std::function<size_t()> received;
        // The version reported for an empty slot: FWM_EMPTY_SLOT_VERSION over the parallel port, 0
        // over the other two.
        uint32_t emptySlotVersion;
    };
    std::vector<Front> fronts() {
        return {
            {"parallel port", FWM_TRANSPORT_PP, mezzQbrx, [this] { return mezzPic->commands().size(); },
             FWM_EMPTY_SLOT_VERSION},
            {"lights-out link", FWM_TRANSPORT_LOP, lopFlash, [this] { return agent->frames().size(); }, 0},
            {"serial line", FWM_TRANSPORT_SERIAL, arm.flash, [this] { return arm.loader.rawIn().size(); }, 0},
        };
    }

    // The LOP agent and the ARM rig each reach a flash of their own, apart from the fixture's
    // mezzanine flash behind the parallel port.
    SimFpgaFlash lopFlash{SimFpgaFlash::kQbrx};
    std::unique_ptr<HalSim::SimLopAgent> agent;
    HalTest::FwmArmRig arm;
};

TEST_F(FwmSlotFrontsTest, OneFlashThreeWays) {
    for (Front const& f : fronts()) {
        SCOPED_TRACE(f.name);
        f.flash.store(1, SimFpgaFlash::image("qbrx_virtex_v1.0.0.1"), SimFpgaFlash::kActive);
        f.flash.store(2, kSlotImage, SimFpgaFlash::kInactive);
        ASSERT_NE(init_transport(f.transport, PIC_LOCALE_MEZZ, 0), 0);

        // set_slot_mode returns the mode read back. Making slot 2 active turns slot 1 inactive on
        // the flash, as the two get_slot_mode calls show.
        EXPECT_EQ(set_slot_mode(FWM_FPGA_QBRX, 2, FWM_SLOT_ACTIVE, f.transport), FWM_SLOT_ACTIVE);
        EXPECT_EQ(f.flash.mode(2), SimFpgaFlash::kActive);
        EXPECT_EQ(get_slot_mode(FWM_FPGA_QBRX, 2, f.transport), FWM_SLOT_ACTIVE);
        EXPECT_EQ(get_slot_mode(FWM_FPGA_QBRX, 1, f.transport), FWM_SLOT_INACTIVE);
        EXPECT_EQ(get_flash_ver(FWM_FPGA_QBRX, 2, f.transport), 0x01020304u);
        // Slot 1 is emptied, so its version reads as the transport's empty-slot value.
        f.flash.store(1, "", SimFpgaFlash::kInactive);
        EXPECT_EQ(get_flash_ver(FWM_FPGA_QBRX, 1, f.transport), f.emptySlotVersion);

        // A zero slot or mode is refused before anything is sent, where the
        // transport looks at them.
        size_t const before = f.received();
        EXPECT_EQ(set_slot_mode(FWM_FPGA_QBRX, 0, FWM_SLOT_ACTIVE, f.transport), 0);
        EXPECT_EQ(set_slot_mode(FWM_FPGA_QBRX, 2, 0, f.transport), 0);
        if (f.transport != FWM_TRANSPORT_SERIAL) {
            EXPECT_EQ(f.received(), before);
        }
        // Transports nobody knows reach nothing.
        EXPECT_EQ(get_slot_mode(FWM_FPGA_QBRX, 2, 3), 0);
        EXPECT_EQ(set_slot_mode(FWM_FPGA_QBRX, 2, FWM_SLOT_ACTIVE, 3), 0);
        EXPECT_EQ(get_flash_ver(FWM_FPGA_QBRX, 2, 3), 0u);
        deinit_transport(f.transport);
    }
    // After each deinit_transport the descriptors are back at their closed values: 0 for serial,
    // -1 for LOP and the parallel port.
    EXPECT_EQ(Hal::Fwm::serialDescriptor(), 0);
    EXPECT_EQ(Hal::Fwm::lopDescriptor(), -1);
    EXPECT_EQ(Hal::Fwm::ppDescriptor(), -1);
}

TEST_F(FwmSlotFrontsTest, SerialReadsOfASlotAreTriedThreeTimes) {
    arm.flash.store(2, kSlotImage, SimFpgaFlash::kInactive);
    ASSERT_NE(init_transport(FWM_TRANSPORT_SERIAL, PIC_LOCALE_MEZZ, 0), 0);
    // BadCrc with no count spoils every answer for slot 2.
    arm.loader.setFault(2, SimArmLoader::Fault::BadCrc);
    EXPECT_EQ(get_flash_ver(FWM_FPGA_QBRX, 2, FWM_TRANSPORT_SERIAL), 0u);
    EXPECT_EQ(get_slot_mode(FWM_FPGA_QBRX, 2, FWM_TRANSPORT_SERIAL), 0);
    // Both calls give up after three tries each, six frames in all.
    ASSERT_TRUE(arm.loader.waitFrames(6));
    // Two bad answers, then a good one.
    arm.loader.setFault(2, SimArmLoader::Fault::BadCrc, 2);
    // A count of 2 spoils two answers, so the third try succeeds. Three more frames make nine, and
    // the retried failures log no error.
    EXPECT_EQ(get_flash_ver(FWM_FPGA_QBRX, 2, FWM_TRANSPORT_SERIAL), 0x01020304u);
    ASSERT_TRUE(arm.loader.waitFrames(9));
    EXPECT_EQ(arm.loader.frames().size(), 9u);
    EXPECT_TRUE(log.at(FWM_LOG_ERR).empty());

    // A refused mode change goes to the error texts.
    arm.loader.clearFaults();
    // Slot 3 does not exist. The loader's result 17 is logged with its name, after the info line
    // announcing the change.
    EXPECT_EQ(set_slot_mode(FWM_FPGA_QBRX, 3, FWM_SLOT_ACTIVE, FWM_TRANSPORT_SERIAL), 0);
    EXPECT_EQ(log.at(FWM_LOG_ERR), SlotTexts{"Command result: 17 (Bad Slot)."});
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "Setting QBRX slot 3 mode to active."));
}

TEST_F(FwmSlotFrontsTest, ThePicsModeIsWhatItReportsOnceSet) {
    mezzQbrx.store(2, kSlotImage, SimFpgaFlash::kInactive);
    ASSERT_NE(init_transport(FWM_TRANSPORT_PP, PIC_LOCALE_MEZZ, -1), 0);
    // A PIC that does not act on the change: the slot stays inactive, and the
    // caller hears so instead of the mode it asked for.
    mezzPic->ignoreCommand(17);
    // 17 is command 0x11, set slot mode; the call returns the mode it reads back, not the one it
    // asked for.
    EXPECT_EQ(set_slot_mode(FWM_FPGA_QBRX, 2, FWM_SLOT_ACTIVE, FWM_TRANSPORT_PP), FWM_SLOT_INACTIVE);
    // One that no longer answers at all: nothing read back.
    mezzPic->setSilent(true);
    // A silent PIC gives no mode to read back, so the result is 0.
    EXPECT_EQ(set_slot_mode(FWM_FPGA_QBRX, 2, FWM_SLOT_ACTIVE, FWM_TRANSPORT_PP), 0);
}

TEST_F(FwmSlotFrontsTest, LoadStatusAfterAReboot) {
    uint32_t const version = 0x01020304;
    for (Front const& f : fronts()) {
        SCOPED_TRACE(f.name);
        log.clear();
        f.flash.store(1, kSlotImage, SimFpgaFlash::kActive);
        f.flash.reboot();
        ASSERT_NE(init_transport(f.transport, PIC_LOCALE_MEZZ, 0), 0);
        // The serial line has no load status: it reports FWM_NO_LOAD_STATUS and skips the
        // remaining checks.
        if (f.transport == FWM_TRANSPORT_SERIAL) {
            EXPECT_EQ(check_load_status(FWM_FPGA_QBRX, 1, f.transport), FWM_NO_LOAD_STATUS);
            deinit_transport(f.transport);
            continue;
        }
        // The status is 1 after a clean reboot. It becomes 0 once this version's load fails with
        // DONE low, which shows as reason 5 in the error text.
        EXPECT_EQ(check_load_status(FWM_FPGA_QBRX, 1, f.transport), 1);
        f.flash.failLoadOf(version, SimFpgaFlash::kReasonDoneLow);
        f.flash.reboot();
        EXPECT_EQ(check_load_status(FWM_FPGA_QBRX, 1, f.transport), 0);
        SlotTexts const errors = log.plain(FWM_LOG_ERR);
        EXPECT_EQ(errors.back(), "FPGA Configuration failed: 5 (DONE signal is low - should be high).");
        // The LOP path also logs the raw status 0xd, the same 13 that command 0x1A answers for a
        // failed load.
        if (f.transport == FWM_TRANSPORT_LOP) {
            EXPECT_NE(std::find(errors.begin(), errors.end(),
                                "check_load_status_lop - get_bitstream_info_lop failure status=0xd"),
                      errors.end());
        }
        f.flash.clearFaults();
        deinit_transport(f.transport);
    }
    // Transport 3 has no load status either.
    EXPECT_EQ(check_load_status(FWM_FPGA_QBRX, 1, 3), FWM_NO_LOAD_STATUS);
}

// The version registers, on the simulated port and the PCI and "/dev/mem"
// fixtures.
class FwmRegVerTest : public HalTest::FwmPortFixture {
protected:
    // Mappings of the "/dev/mem" fixture the process holds.
    int memMappings() {
        // Each line of /proc/self/maps naming the fixture's "/dev/mem" is one mapping, so a
        // register read that did not unmap would be counted here.
        std::ifstream maps("/proc/self/maps");
        std::string const mem = root.file("/dev/mem");
        int n = 0;
        for (std::string line; std::getline(maps, line);) {
            n += line.find(mem) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    HalTest::PciFixture pci{root};
};

TEST_F(FwmRegVerTest, PciRegistersHoldBcdBytes) {
    struct Case {
        char const* name;
        FWM_FPGA_T kind;
        uint16_t device;
        uint64_t base;
        uint64_t size;
        uint64_t registerAt;
    };
    // Each QBRX kind reads 0x308 past the start of its region, and TRQ24 reads 0x8. Flag bits in
    // the low bits of the base are masked, so a base of 0x1000C still puts the register at
    // 0x10308.
    Case const cases[] = {
        {"QBRX", FWM_FPGA_QBRX, 0x0001, 0x10000, 0x1000, 0x10308},
        {"flag bits in the base", FWM_FPGA_QBRX, 0x0001, 0x1000C, 0x1000, 0x10308},
        {"TRQ24", FWM_FPGA_TRQ24, 0x0010, 0x12000, 0x2000, 0x12008},
        {"QBRXE under its second id", FWM_FPGA_QBRXE, 0x0004, 0x10000, 0x1000, 0x10308},
        {"QBRXE2", FWM_FPGA_QBRXE2, 0x0006, 0x10000, 0x1000, 0x10308},
        // A region smaller than a page: the offset counts from its base.
        {"region within a page", FWM_FPGA_QBRX, 0x0001, 0x10400, 0x400, 0x10708},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        HalTest::PciFixture list(root);
        // A bridge from another vendor sits first in the list, and the lookup passes over it.
        list.add(0, 0, 0, 0x8086, 0x2448, 0x0604);
        HalTest::PciFunction& fn = list.add(2, 1, 0, 0xB7B7, c.device, 0x0580);
        fn.base[0] = c.base;
        fn.size[0] = c.size;
        list.write();
        HalTest::PhysMemImage mem(root.file("/dev/mem"), 0x20000);
        mezzQbrx.setRegister(SimFpgaFlash::physMemRegister(mem.path(), c.registerAt));
        mezzQbrx.store(1, SimFpgaFlash::image("qbrx_virtex_v1.2.10.25"), SimFpgaFlash::kActive);
        mezzQbrx.reboot();
        // The bytes 25, 10, 2, 1 are BCD, lowest field first; get_reg_ver turns them into the
        // binary fields 0x01, 0x02, 0x0A, 0x19.
        EXPECT_EQ(mem.get(c.registerAt, 4), std::string("\x25\x10\x02\x01", 4));
        // Descriptors are counted around the read, and mappings after it, to show that get_reg_ver
        // releases both.
        int const fds = openFds();
        EXPECT_EQ(get_reg_ver(c.kind, PIC_LOCALE_MEZZ, 1), 0x01020A19u);
        EXPECT_EQ(openFds(), fds);
        EXPECT_EQ(memMappings(), 0);
    }
    EXPECT_TRUE(log.at(FWM_LOG_INFO).empty());
}

TEST_F(FwmRegVerTest, WhichFunctionIsRead) {
    HalTest::PhysMemImage mem(root.file("/dev/mem"), 0x40000);
    mem.put(0x10308, std::string("\x01\x00\x00\x01", 4));
    mem.put(0x20308, std::string("\x02\x00\x00\x02", 4));
    mem.put(0x30308, std::string("\x03\x00\x00\x03", 4));
    // Bus 2 holds device 0x0004 and buses 3 and 4 hold device 0x0003, each with its register at
    // 0x308 past its base.
    uint16_t const devices[] = {0x0004, 0x0003, 0x0003};
    for (uint8_t i = 0; i < 3; ++i) {
        HalTest::PciFunction& fn = pci.add(static_cast<uint8_t>(2 + i), 0, 0, 0xB7B7, devices[i], 0x0580);
        fn.base[0] = 0x10000u * (i + 1u);
        fn.size[0] = 0x1000;
    }
    pci.write();
    // The 0x0003 functions first; 0x0004 only for an instance they lack.
    EXPECT_EQ(get_reg_ver(FWM_FPGA_QBRXE, PIC_LOCALE_MEZZ, 1), 0x02000002u);
    EXPECT_EQ(get_reg_ver(FWM_FPGA_QBRXE, PIC_LOCALE_MEZZ, 2), 0x03000003u);
    // get_pci_reg_ver takes an instance, a device id and an offset directly, here reaching the
    // 0x0004 function on bus 2.
    EXPECT_EQ(get_pci_reg_ver(1, 0x0004, 0x308), 0x01000001u);
    // No second QBRX function, and kinds without a register.
    EXPECT_EQ(get_reg_ver(FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, 2), 0u);
    EXPECT_EQ(log.at(FWM_LOG_INFO), SlotTexts{"fwmgr get pci dev failed."});
    log.clear();
    // PIC, ARM and the out-of-range kinds 0 and 8 have no register; they return 0 without logging.
    for (FWM_FPGA_T kind : {FWM_FPGA_T{FWM_FPGA_PIC}, FWM_FPGA_T{FWM_FPGA_ARM}, 0, 8}) {
        EXPECT_EQ(get_reg_ver(kind, PIC_LOCALE_MEZZ, 1), 0u) << kind;
    }
    EXPECT_TRUE(log.all().empty());
}

TEST_F(FwmRegVerTest, UnreadableRegistersReleaseWhatTheyTook) {
    HalTest::PciFunction& fn = pci.add(2, 0, 0, 0xB7B7, 0x0001, 0x0580);
    fn.base[0] = 0x10000;
    pci.write();
    struct Case {
        char const* name;
        uint64_t size;
        uint32_t offset;
        bool memFile;
        std::string line;
    };
    // Each case fails at a different step: the open, the mapping of a zero-size region, and the
    // range check. In the last, an offset equal to the size leaves no room for the four-byte
    // register.
    Case const cases[] = {
        {"no /dev/mem", 0x1000, 0x308, false, "fwmgr open /dev/mem failed."},
        {"an empty region", 0, 0x308, true, "fwmgr mmap pci space failed."},
        {"a register past the region", 0x1000, 0x1000, true, "fwmgr register 0x1000 outside pci space."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        fn.size[0] = c.size;
        pci.write();
        // The file is removed and made again only where the case wants it, so the first case finds
        // nothing to open.
        std::filesystem::remove(root.file("/dev/mem"));
        if (c.memFile) {
            HalTest::PhysMemImage mem(root.file("/dev/mem"), 0x20000);
        }
        int const fds = openFds();
        // Whatever step fails, the descriptor count and the mappings come back to where they were.
        EXPECT_EQ(get_pci_reg_ver(1, 0x0001, c.offset), 0u);
        EXPECT_EQ(openFds(), fds);
        EXPECT_EQ(memMappings(), 0);
        EXPECT_EQ(log.at(FWM_LOG_INFO), SlotTexts{c.line});
    }
}

TEST_F(FwmRegVerTest, TheTrqRegisterOverTheParallelPort) {
    trq.store(1, SimFpgaFlash::image("trq_ver1a.2.3.b4_x"), SimFpgaFlash::kActive);
    trq.reboot();
    ASSERT_EQ(init_transport(FWM_TRANSPORT_PP, PIC_LOCALE_MAIN, -1), 1);
    // The TRQ version is read through the FPGA on the parallel port, and the main PIC is selected
    // again afterwards. The debug line gives the fields in decimal, so 0x1A is 26 and 0xB4 is 180.
    EXPECT_EQ(get_reg_ver(FWM_FPGA_TRQ, PIC_LOCALE_MAIN, 0), 0x1A0203B4u);
    EXPECT_EQ(port.selected(), SimParport::kMainPic);
    EXPECT_EQ(log.at(FWM_LOG_DEBUG).back(), "get_trq_reg_ver - Version: 1a0203b4 (26.2.3.180)");

    struct Case {
        char const* name;
        std::vector<unsigned char> answer;
        std::string error;
    };
    // The answers follow the raw read layout: byte 1 is a count that must be 1, and bytes 2 to 5
    // an address that must be 2. A two-byte answer is too short to read at all.
    Case const cases[] = {
        {"a count of two", {0, 2, 0, 0, 0, 2, 1, 2, 3, 4}, "get_trq_reg_ver - Short read."},
        {"another register", {0, 1, 0, 0, 0, 3, 1, 2, 3, 4}, "get_trq_reg_ver - Incorrect address read."},
        {"cut short", {0, 1}, "get_trq_reg_ver - Unable to read response."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        port.queueTrqAnswer(c.answer);
        // The mezzanine position takes the port back for its own PIC.
        EXPECT_EQ(get_reg_ver(FWM_FPGA_TRQ, PIC_LOCALE_MEZZ, 0), 0u);
        EXPECT_EQ(log.plain(FWM_LOG_ERR).back(), c.error);
        EXPECT_EQ(port.selected(), SimParport::kPic);
        EXPECT_TRUE(port.claimed());
        EXPECT_EQ(log.at(FWM_LOG_DEBUG).back(), "get_trq_reg_ver - Version: 0 (0.0.0.0)");
    }
    log.clear();
    // With PPCLAIM failing, the port cannot be claimed and no read takes place.
    port.failIoctl("PPCLAIM", EBUSY);
    EXPECT_EQ(get_reg_ver(FWM_FPGA_TRQ, PIC_LOCALE_MAIN, 0), 0u);
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "Unable to claim parallel port."));
}

TEST_F(FwmRegVerTest, TransportsThatCannotOpen) {
    int const fds = openFds();
    // No loader named: nothing is looked for, nothing opened.
    EXPECT_EQ(init_transport(FWM_TRANSPORT_SERIAL, PIC_LOCALE_MEZZ, -1), 0);
    EXPECT_EQ(init_transport(3, PIC_LOCALE_MEZZ, 0), 0);
    EXPECT_EQ(init_transport(-1, PIC_LOCALE_MEZZ, 0), 0);
    deinit_transport(3);
    EXPECT_EQ(Hal::Fwm::serialDescriptor(), 0);
    EXPECT_EQ(Hal::Fwm::ppDescriptor(), -1);
    // These calls cause no port events, leave no descriptors open and write no log lines.
    EXPECT_TRUE(port.events().empty());
    EXPECT_EQ(openFds(), fds);
    EXPECT_TRUE(log.all().empty());
    // A node whose device is missing fails at the open.
    EXPECT_EQ(init_transport(FWM_TRANSPORT_SERIAL, PIC_LOCALE_MEZZ, 4), 0);
    EXPECT_EQ(log.at(FWM_LOG_INFO),
              SlotTexts{"Open device /dev/ttyACM4 failed err=No such file or directory."});
}

TEST_F(FwmRegVerTest, TheTrqIsConfiguredFromASlotAtOnce) {
    trq.store(2, SimFpgaFlash::image("trq_ver1.0.0.9"), SimFpgaFlash::kInactive);
    ASSERT_EQ(init_transport(FWM_TRANSPORT_PP, PIC_LOCALE_MAIN, -1), 1);
    // configure_trq_from_slot_pp loads the TRQ from the given slot and returns 1. The last frame
    // the main PIC recorded is command 6 for FPGA 2, slot 2.
    EXPECT_EQ(configure_trq_from_slot_pp(2), 1);
    EXPECT_EQ(trq.loadedSlot(), 2);
    EXPECT_EQ(port.trqWord(2), 0x01000009u);
    EXPECT_EQ(mainPic->commands().back(), (std::vector<uint8_t>{6, 6, 2, 2, 0, 14}));
    // A failing port write makes it return 0.
    port.failWrite(EIO);
    EXPECT_EQ(configure_trq_from_slot_pp(1), 0);
}

}  // namespace
