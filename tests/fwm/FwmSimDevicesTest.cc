// The simulated FPGA flash and the loader PIC in front of it, as the later
// firmware checks rely on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "FwmSimKit.h"

namespace {

using HalSim::SimFpgaFlash;
using DeviceBytes = std::vector<uint8_t>;

// The flash publishes its running version through a register in the "/dev/mem" image at 0x10308,
// and each reboot rewrites it.
TEST(SimFpgaFlashTest, ModesFollowTheBootSlotAndRebootsPublishTheVersion) {
    HalTest::FixtureRoot root;
    std::string const mem = root.file("/dev/mem");
    HalTest::PhysMemImage image(mem, 0x20000);
    SimFpgaFlash flash(SimFpgaFlash::kQbrx);
    flash.setRegister(SimFpgaFlash::physMemRegister(mem, 0x10308));
    uint32_t const oldVersion = 0x01020A19;  // 1.2.10.25
    uint32_t const newVersion = 0x01030000;
    flash.store(1, SimFpgaFlash::image("qbrx_virtex_v1.2.10.25_a"), SimFpgaFlash::kActive);
    flash.store(2, SimFpgaFlash::image("qbrx_virtex_v1.3.0.0_b"), SimFpgaFlash::kInactive);
    EXPECT_EQ(flash.versionText(1), "#1c qbrx_virtex_v1.2.10.25_a");
    EXPECT_EQ(flash.version(2), newVersion);

    flash.reboot();
    EXPECT_EQ(flash.running(), oldVersion);
    EXPECT_EQ(image.get(0x10308, 4), std::string("\x25\x10\x02\x01", 4));

    // Active makes the slot boot and the other one inactive; the booting
    // slot set inactive hands the boot back, active again.
    EXPECT_TRUE(flash.setMode(2, SimFpgaFlash::kActive));
    // Setting slot 2 active moved the boot to slot 2 and turned slot 1 inactive.
    EXPECT_EQ(flash.bootSlot(), 2);
    EXPECT_EQ(flash.mode(1), SimFpgaFlash::kInactive);
    EXPECT_TRUE(flash.setMode(2, SimFpgaFlash::kInactive));
    EXPECT_EQ(flash.bootSlot(), 1);
    EXPECT_EQ(flash.mode(1), SimFpgaFlash::kActive);
    EXPECT_EQ(flash.mode(2), SimFpgaFlash::kInactive);
    // Slot 3 does not exist and 5 is not a mode, so both are refused.
    EXPECT_FALSE(flash.setMode(3, SimFpgaFlash::kActive));
    EXPECT_FALSE(flash.setMode(1, 5));

    // A version that never comes up, then one that fails to load.
    flash.setMode(2, SimFpgaFlash::kActive);
    // Slot 2 boots, but its version never comes up: the flash counts as loaded from slot 2 while
    // the old version keeps running.
    flash.neverComesUp(newVersion);
    flash.reboot();
    EXPECT_TRUE(flash.loaded());
    EXPECT_EQ(flash.loadedSlot(), 2);
    EXPECT_EQ(flash.running(), oldVersion);
    flash.clearFaults();
    // failLoadOf makes the load fail with the given reason, and the register then reads zero.
    flash.failLoadOf(newVersion, SimFpgaFlash::kReasonDoneLow);
    flash.reboot();
    EXPECT_FALSE(flash.loaded());
    EXPECT_EQ(flash.loadReason(), SimFpgaFlash::kReasonDoneLow);
    EXPECT_EQ(image.get(0x10308, 4), std::string(4, '\0'));
    // An erased slot has nothing to load.
    flash.erase(1);
    EXPECT_EQ(flash.mode(1), SimFpgaFlash::kLoading);
    flash.loadFrom(1);
    EXPECT_EQ(flash.loadReason(), SimFpgaFlash::kReasonNoBitstream);
    // Four loads in all: the reboots at the start, after neverComesUp and after failLoadOf, plus
    // the loadFrom call.
    EXPECT_EQ(flash.loads(), 4);

    // For a TRQ the fields after "trq_ver" read as hex bytes, so 1a.2.3.b4 gives 0x1A0203B4; a
    // QBRX name with no version gives 0.
    EXPECT_EQ(SimFpgaFlash::versionIn(SimFpgaFlash::kTrq, "#10 trq_ver1a.2.3.b4_x"), 0x1A0203B4u);
    EXPECT_EQ(SimFpgaFlash::versionIn(SimFpgaFlash::kQbrx, "#10 qbrx_virtex_x"), 0u);
}

class SimLoaderPicTest : public HalTest::FwmPortFixture {
protected:
    // Sends a firmware command with its checksum and reads the answer's
    // header and data; the result code.
    int command(DeviceBytes frame, DeviceBytes* data = nullptr) {
        if (!write_pp(frame.data(), static_cast<uint32_t>(frame.size()), 1)) {
            return -1;
        }
        uint8_t length = 0;
        // read_header checks the answer against the command byte frame[0]. Data is read only for a
        // result of 1 with a nonzero length, and -1 marks a port failure rather than a device
        // result.
        int const r = read_header(frame[0], &length);
        if (r == 1 && length > 0 && data != nullptr) {
            data->resize(length);
            if (!read_pp(data->data(), length)) {
                return -1;
            }
        }
        return r;
    }
    DeviceBytes readRaw(uint32_t n) {
        DeviceBytes out(n);
        return read_pp(out.data(), n) ? out : DeviceBytes();
    }
    // Sends one boot-loader packet and returns its answer, or an empty vector when either transfer
    // fails or nothing came back.
    DeviceBytes packet(DeviceBytes const& data) {
        uint8_t out[FWM_PP_PACKET_DATA_MAX];
        int length = 0;
        if (!send_packet(data.data(), static_cast<int>(data.size())) || !get_packet(out, &length) ||
            length < 1) {
            return {};
        }
        return DeviceBytes(out, out + length - 1);  // without the checksum
    }
};

// Frames here run command, the frame's own length, FPGA, slot; FPGA 1 is the main QBRX and FPGA 2
// the TRQ.
TEST_F(SimLoaderPicTest, AnswersTheFpgaCommands) {
    mainQbrx.store(1, SimFpgaFlash::image("qbrx_virtex_v1.2.3.4_a"), SimFpgaFlash::kActive);
    ASSERT_EQ(init_pp(PIC_LOCALE_MAIN), 1);

    DeviceBytes data;
    ASSERT_EQ(command({0x02, 4, 1, 1}, &data), 1);
    ASSERT_EQ(data, (DeviceBytes{0, 0, 0, 26}));
    // The four data bytes give the text's length, 26, which is then read raw; the text opens with
    // that length in hex, "#1a".
    DeviceBytes const text = readRaw(26);
    EXPECT_EQ(std::string(text.begin(), text.end()), "#1a qbrx_virtex_v1.2.3.4_a");
    EXPECT_EQ(command({0x02, 4, 1, 2}), 7);  // empty slot
    // With binary versions, the same command answers with the four version fields instead of a
    // text.
    mainPic->setBinaryVersions(true);
    ASSERT_EQ(command({0x02, 4, 1, 1}, &data), 1);
    EXPECT_EQ(data, (DeviceBytes{1, 2, 3, 4}));
    ASSERT_EQ(command({0x10, 4, 1, 1}, &data), 1);
    EXPECT_EQ(data, DeviceBytes{SimFpgaFlash::kActive});

    struct Case {
        char const* name;
        DeviceBytes frame;
        int result;
    };
    // Command 0x03 programs a slot and needs a 16-byte frame, so a 4-byte frame is too short.
    Case const refusals[] = {
        {"unknown command", {0x30, 2}, 2},
        {"no such FPGA", {0x10, 4, 9, 1}, 19},
        {"no such slot", {0x10, 4, 1, 3}, 17},
        {"too short", {0x03, 4, 1, 1}, 3},
    };
    for (Case const& c : refusals) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(command(c.frame), c.result);
    }
    // A frame whose sum does not add up.
    uint8_t bad[6] = {0x10, 6, 1, 1, 0x00, 0x00};
    ASSERT_EQ(write_pp(bad, sizeof bad, 0), 1);
    // A null length pointer takes only the result code, which is 11 for the wrong sum.
    EXPECT_EQ(read_header(0x10, nullptr), 11);

    // Set slot mode is not answered; an ignored one changes nothing.
    uint8_t setMode[5] = {0x11, 5, 1, 2, SimFpgaFlash::kActive};
    mainPic->ignoreCommand(0x11);
    // No header is read back, because command 0x11 gets no answer.
    ASSERT_EQ(write_pp(setMode, sizeof setMode, 1), 1);
    EXPECT_EQ(mainQbrx.bootSlot(), 1);
    mainPic->clearFaults();
    ASSERT_EQ(write_pp(setMode, sizeof setMode, 1), 1);
    EXPECT_EQ(mainQbrx.bootSlot(), 2);

    // Load status after a reboot into the empty slot.
    mainQbrx.reboot();
    // Command 0x1A reads the load status. After the reboot into the empty slot 2 it gives 13 and
    // the reason. Once slot 2 is set inactive and slot 1 boots again, it gives 1 with no reason.
    ASSERT_EQ(command({0x1A, 3, 1}, &data), 1);
    EXPECT_EQ(data, (DeviceBytes{13, SimFpgaFlash::kReasonNoBitstream}));
    mainQbrx.setMode(2, SimFpgaFlash::kInactive);
    mainQbrx.reboot();
    ASSERT_EQ(command({0x1A, 3, 1}, &data), 1);
    EXPECT_EQ(data, (DeviceBytes{1, 0}));
}

TEST_F(SimLoaderPicTest, ProgramsAFlashSlotFromTheRawImage) {
    ASSERT_EQ(init_pp(PIC_LOCALE_MAIN), 1);
    std::string body;
    for (int i = 0; i < 40000; ++i) {
        body += static_cast<char>(i % 251);
    }
    std::string const file = SimFpgaFlash::image("qbrx_virtex_v3.0.0.1_z", body);
    uint32_t sum = 0;
    for (char c : file) {
        sum += static_cast<uint8_t>(c);
    }
    for (uint32_t frameSum : {sum, sum + 1}) {
        SCOPED_TRACE(frameSum == sum ? "right sum" : "wrong sum");
        uint32_t const size = static_cast<uint32_t>(file.size());
        // The sixteen-byte program frame is for FPGA 1, slot 2; the image size and its byte sum
        // follow as big-endian words.
        DeviceBytes frame = {0x03, 16, 1, 2, 0, 0, 0, 0x1A};
        for (uint32_t v : {size, frameSum}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                frame.push_back(static_cast<uint8_t>(v >> shift));
            }
        }
        ASSERT_EQ(command(frame), 1);
        // The raw image goes in writes of at most 32768 bytes, the last one being size - at.
        for (uint32_t at = 0; at < size; at += 32768) {
            uint32_t const n = std::min<uint32_t>(32768, size - at);
            ASSERT_EQ(write_pp(reinterpret_cast<uint8_t*>(const_cast<char*>(file.data())) + at, n, 0), 1);
        }
        EXPECT_EQ(mainPic->lastImage().size(), file.size());
        // The wrong-sum pass follows a right-sum pass that stored this very file. The mismatch
        // therefore shows that the slot was changed but not given the image, even though the PIC
        // took the whole image both times.
        EXPECT_EQ(mainQbrx.file(2) == file, frameSum == sum);
        EXPECT_EQ(mainQbrx.mode(2), SimFpgaFlash::kInactive);
        // The PIC takes commands again after the image.
        EXPECT_EQ(command({0x10, 4, 1, 2}), 1);
    }
}

TEST_F(SimLoaderPicTest, LoadsTheTrqFromASlotAndShowsItsRegister) {
    trq.store(1, SimFpgaFlash::image("trq_ver01.02.0a.0b_x"), SimFpgaFlash::kActive);
    trq.store(2, SimFpgaFlash::image("trq_ver01.02.0a.0c_x"), SimFpgaFlash::kInactive);
    ASSERT_EQ(init_pp(PIC_LOCALE_MAIN), 1);
    uint8_t load[4] = {0x06, 4, 2, 2};
    ASSERT_EQ(write_pp(load, sizeof load, 1), 1);
    // Command 6 loads FPGA 2, the TRQ, from slot 2, and the TRQ register takes that slot's version
    // fields.
    EXPECT_EQ(trq.loadedSlot(), 2);
    EXPECT_EQ(port.trqWord(2), 0x01020A0Cu);

    ASSERT_EQ(claim_pp(FWM_PP_SELECT_FPGA), 1);
    // With the port on the FPGA, this is a raw read request: 0x80, a count of 1, and the
    // big-endian address 2. The answer echoes these with 0x00 first and adds the four version
    // bytes.
    uint8_t request[6] = {0x80, 0x01, 0x00, 0x00, 0x00, 0x02};
    ASSERT_EQ(write_pp(request, sizeof request, 0), 1);
    EXPECT_EQ(readRaw(10), (DeviceBytes{0x00, 0x01, 0, 0, 0, 0x02, 0x01, 0x02, 0x0A, 0x0C}));
    ASSERT_EQ(claim_pp(FWM_PP_SELECT_MAIN_PIC), 1);
    EXPECT_EQ(command({0x1A, 3, 2}), 1);
}

TEST_F(SimLoaderPicTest, BootLoaderProgramsAndResetsIntoTheNewFirmware) {
    mezzPic->setFirmwareAfterProgramming(0x0702);
    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    int active = -1;
    // The PIC starts in its firmware. Command 0x0D answers {0x0D, 3, 1} and leaves it in the boot
    // loader.
    ASSERT_EQ(check_boot_loader_mode(&active), 1);
    EXPECT_EQ(active, 0);
    uint8_t enter[2] = {0x0D, 2};
    ASSERT_EQ(write_pp(enter, sizeof enter, 1), 1);
    EXPECT_EQ(readRaw(3), (DeviceBytes{0x0D, 3, 1}));
    ASSERT_EQ(check_boot_loader_mode(&active), 1);
    EXPECT_EQ(active, 1);

    // Packet 0x00 answers boot-loader version 3.2. Addresses are three bytes, lowest first, so
    // 0x00 0x10 0x00 is 0x1000. The packets then erase at 0x1000, write four bytes there, and
    // write EEPROM bytes 1 and 2 at 0x10 and 0x11.
    EXPECT_EQ(packet({0x00, 0x02}), (DeviceBytes{0x00, 0x02, 0x03, 0x02}));
    EXPECT_EQ(packet({0x03, 0x20, 0x00, 0x10, 0x00}), (DeviceBytes{0x03, 0x20}));
    EXPECT_EQ(packet({0x02, 4, 0x00, 0x10, 0x00, 0x0F, 0x04, 0x05, 0xAA}), DeviceBytes{0x02});
    EXPECT_EQ(packet({0x05, 2, 0x10, 0x00, 0x00, 0x01, 0x02}), DeviceBytes{0x05});
    EXPECT_EQ(mezzPic->erases(), std::vector<uint32_t>{0x1000});
    auto program = mezzPic->program();
    EXPECT_EQ(program.size(), 4u);
    EXPECT_EQ(program[0x1000], 0x0F);
    EXPECT_EQ(program[0x1003], 0xAA);
    EXPECT_EQ(mezzPic->eeprom().at(0x11), 0x02);

    uint8_t const reset[2] = {0x08, 0x02};
    // The reset packet is only sent, never answered; the PIC restarts into the firmware given to
    // setFirmwareAfterProgramming.
    ASSERT_EQ(send_packet(reset, 2), 1);
    EXPECT_EQ(mezzPic->resets(), 1);
    EXPECT_FALSE(mezzPic->inBootLoader());
    DeviceBytes data;
    ASSERT_EQ(command({0x01, 2}, &data), 1);
    // Firmware 0x0702 reports 7, 2 and then its boot-loader version 3, 2.
    EXPECT_EQ(data, (DeviceBytes{7, 2, 3, 2}));
    // Firmware before 4.06 tells no boot-loader version.
    mezzPic->setFirmware(0x0405);
    ASSERT_EQ(command({0x01, 2}, &data), 1);
    EXPECT_EQ(data, (DeviceBytes{4, 5}));
}

}  // namespace
