// The loader PICs on the simulated parallel port, the agent's version over
// the lights-out link, and the two PIC entry points.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FwmSimKit.h"
#include "fwm/fwm.h"
#include "fwm/fwm_internal.h"

namespace {

using HalSim::SimLoaderPic;
using HalTest::countingBytes;
using HalTest::HexRecord;
using LpicBytes = std::vector<uint8_t>;
using LpicTexts = std::vector<std::string>;

// The name carries version 6.02 in the "_" form, which is what a PIC's firmware is checked
// against: firmware 6.02 is current and 6.01 is reprogrammed.
char const kLpicImage[] = FWM_FIRMWARE_DIR "/FPGAProgrammer_6_02.hex";
// The reset packet {0x08, 0x02} as it leaves the port.
LpicBytes const kLpicResetFrame = {0x0F, 0x0F, 0x08, 0x02, 0xF6, 0x04};

// `count` records of 16 bytes from 0x1000, then four EEPROM bytes.
std::vector<HexRecord> lpicRecords(unsigned count) {
    // The records are Intel HEX style. This first type-4 record sets the upper address bits to
    // zero, so the data records that follow land at 0x1000 and above.
    std::vector<HexRecord> records = {{0x0000, 4, {0x00, 0x00}}};
    for (unsigned i = 0; i < count; ++i) {
        // Record i fills 0x1000 + 16·i through 16 bytes later with a pattern seeded by i, so no
        // two records hold the same bytes.
        records.push_back(
            {static_cast<uint16_t>(0x1000 + 16 * i), 0, countingBytes(16, static_cast<uint8_t>(i))});
    }
    // Upper address 0x00F0 moves the next data record to 0xF00000, where its four bytes end up in
    // the PIC's EEPROM rather than program memory.
    records.push_back({0x0000, 4, {0x00, 0xF0}});
    records.push_back({0x0000, 0, {9, 8, 7, 6}});
    return records;
}

// What the records leave in program memory.
std::map<uint32_t, uint8_t> lpicProgram(std::vector<HexRecord> const& records) {
    std::map<uint32_t, uint8_t> m = HalTest::hexImageBytes(records);
    // Everything from 0xF00000 up, the EEPROM bytes, is dropped, so for two records only the 32
    // bytes at 0x1000 through 0x101F remain.
    m.erase(m.lower_bound(0xF00000), m.end());
    return m;
}

class FwmLoaderPicTest : public HalTest::FwmPortFixture {
protected:
    LpicTexts errors() { return log.plain(FWM_LOG_ERR); }

    // The last `n` bytes the host wrote to the port.
    LpicBytes wireTail(std::size_t n) {
        // Joins every write in order and keeps the last n bytes, or all of them when fewer were
        // written.
        LpicBytes all;
        for (auto const& w : port.writes()) {
            all.insert(all.end(), w.second.begin(), w.second.end());
        }
        return LpicBytes(all.end() - static_cast<long>(std::min(n, all.size())), all.end());
    }

    // The codes of the boot-loader packets the PIC received.
    static LpicBytes packetCodes(SimLoaderPic& pic) {
        LpicBytes out;
        for (auto const& p : pic.packets()) {
            // An empty packet is recorded as 0xFF so that it still counts in the sequence.
            out.push_back(p.empty() ? 0xFF : p[0]);
        }
        return out;
    }

    // reboot is preset to 7 so that the test can see the check write zero, and every check must
    // leave the port descriptor closed at -1.
    int check(PIC_LOCALE_T locale) {
        uint32_t reboot = 7;
        int const result = fwm_check_pic_ver(locale, 0, log.fn(), &reboot);
        EXPECT_EQ(reboot, 0u);
        EXPECT_EQ(Hal::Fwm::ppDescriptor(), -1);
        return result;
    }
};

// The locale picks the slot the PIC is attached to. Firmware older than 4.06 reports no boot
// loader version. A PIC already in its boot loader has no firmware version, and its boot loader
// version comes by packet. A reply of the wrong kind, or silence, gives 0 with both outputs
// zeroed. The outputs are preset to 0xFFFF to show that they are written on every path.
TEST_F(FwmLoaderPicTest, VersionsOfFirmwareAndBootLoader) {
    struct Case {
        char const* name;
        PIC_LOCALE_T locale;
        std::function<void(SimLoaderPic&)> setUp;
        // What fwm_get_pic_info gives: 1 when a version was read.
        int read;
        uint16_t firmware;
        uint16_t bootLoader;
        LpicTexts infos;
        LpicTexts errors;
    };
    Case const cases[] = {
        {"firmware that tells both",
         PIC_LOCALE_MEZZ,
         [](SimLoaderPic&) {},
         1,
         0x0601,
         0x0302,
         {"Checking mezzanine PIC's boot loader mode...", "Boot loader mode is not active.",
          "Reading PIC fw version...", "PIC firmware version: 6.01", "Boot loader version: 3.02"},
         {}},
        {"firmware older than 4.06",
         PIC_LOCALE_MAIN,
         [](SimLoaderPic& pic) { pic.setFirmware(0x0405); },
         1,
         0x0405,
         0,
         {"Checking main PIC's boot loader mode...", "Boot loader mode is not active.",
          "Reading PIC fw version...", "PIC firmware version: 4.05", "Boot loader version: 0.00"},
         {}},
        {"boot loader running",
         PIC_LOCALE_MEZZ,
         [](SimLoaderPic& pic) { pic.setInBootLoader(true); },
         1,
         0,
         0x0302,
         {"Checking mezzanine PIC's boot loader mode...", "Boot loader mode is active.",
          "Boot loader version: 3.02"},
         {}},
        {"boot loader with an answer of another kind",
         PIC_LOCALE_MEZZ,
         [](SimLoaderPic& pic) {
             pic.setInBootLoader(true);
             pic.refusePacket(0x00, 1, 0x07);
         },
         0,
         0,
         0,
         {"Checking mezzanine PIC's boot loader mode...", "Boot loader mode is active."},
         {"get_boot_loader_ver - Received bad packet"}},
        {"firmware that answers nothing",
         PIC_LOCALE_MEZZ,
         [](SimLoaderPic& pic) { pic.setSilent(true); },
         0,
         0,
         0,
         {"Checking mezzanine PIC's boot loader mode...", "Boot loader mode is not active.",
          "Reading PIC fw version..."},
         {"do_pp - No reply within 60 s.", "do_pp - read zero bytes.",
          "read_pp - Length mismatch (expected: 5, actual: 0).", "Command result: 21 (Bad Length).",
          "get_lpic_info - Unable to read PIC's firmware version."}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A fresh PIC for each case keeps the setup of one case from reaching the next.
        auto pic = std::make_shared<SimLoaderPic>();
        c.setUp(*pic);
        port.attachPic(
            c.locale == PIC_LOCALE_MEZZ ? Hal::Hw::SimParport::kPic : Hal::Hw::SimParport::kMainPic, pic);
        uint16_t fw = 0xFFFF;
        uint16_t bl = 0xFFFF;
        EXPECT_EQ(fwm_get_pic_info(c.locale, 0, log.fn(), &fw, &bl), c.read);
        EXPECT_EQ(fw, c.firmware);
        EXPECT_EQ(bl, c.bootLoader);
        EXPECT_EQ(log.at(FWM_LOG_INFO), c.infos);
        EXPECT_EQ(errors(), c.errors);
        // The descriptor is closed and the port released after every case, failures included.
        EXPECT_EQ(Hal::Fwm::ppDescriptor(), -1);
        EXPECT_FALSE(port.claimed());
    }
}

// init_pp must open the port before the check can ask the PIC. Firmware 6.00 is refused with two
// error lines, and 6.01 passes.
TEST_F(FwmLoaderPicTest, FlashWorkNeedsFirmware601) {
    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    mezzPic->setFirmware(0x0600);
    EXPECT_EQ(check_min_lpic_ver(PIC_LOCALE_MEZZ), 0);
    EXPECT_EQ(errors(), (LpicTexts{"PIC firmware is not supported.", "Upgrade to version 6.01 or later."}));
    log.clear();
    mezzPic->setFirmware(0x0601);
    EXPECT_EQ(check_min_lpic_ver(PIC_LOCALE_MEZZ), 1);
    EXPECT_EQ(log.at(FWM_LOG_INFO).back(), "PIC firmware is supported");
    EXPECT_TRUE(errors().empty());
}

TEST_F(FwmLoaderPicTest, CheckEndsWithoutTouchingTheBootLoader) {
    struct Case {
        char const* name;
        uint16_t firmware;
        uint16_t bootLoader;
        bool image;
        int result;
        LpicTexts errors;
        char const* info;
    };
    Case const cases[] = {
        {"firmware 4.05 tells no boot loader",
         0x0405,
         0x0302,
         true,
         0,
         {"Boot loader is not supported.", "Upgrade to version 3.02 or later."},
         nullptr},
        {"boot loader 3.01",
         0x0601,
         0x0301,
         true,
         0,
         {"Boot loader is not supported.", "Upgrade to version 3.02 or later."},
         nullptr},
        {"boot loader 3.02, firmware as new as the image",
         0x0602,
         0x0302,
         true,
         1,
         {},
         "Loader PIC Firmware version is current. No upgrade is needed."},
        {"no image", 0x0601, 0x0302, false, 1, {"No image found."}, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The image is removed first, so only the cases that write it have one.
        std::filesystem::remove(root.file(kLpicImage));
        if (c.image) {
            put(kLpicImage, HalTest::hexImage(lpicRecords(1)));
        }
        mezzPic->setFirmware(c.firmware);
        mezzPic->setBootLoader(c.bootLoader);
        EXPECT_EQ(check(PIC_LOCALE_MEZZ), c.result);
        EXPECT_EQ(errors(), c.errors);
        if (c.info != nullptr) {
            EXPECT_TRUE(log.has(FWM_LOG_INFO, c.info));
        }
        EXPECT_EQ(log.at(FWM_LOG_INFO).front(), ">>>********** Loader PIC - mezzanine **********>>>");
        EXPECT_EQ(log.at(FWM_LOG_INFO).back(), "<<<********** Loader PIC - mezzanine **********<<<");
        EXPECT_TRUE(mezzPic->packets().empty());
        for (auto const& frame : mezzPic->commands()) {
            EXPECT_EQ(frame[0], 1);  // only the version was asked for
        }
    }
}

// Runs once for a PIC found in its boot loader and once for a PIC running firmware 6.01. Both end
// with one reset and firmware 6.02. The erase walks 0x1000 to 0x1F000 in steps of 0x800: 0x1E000 /
// 0x800 = 60 steps plus the first, so 61 erases.
TEST_F(FwmLoaderPicTest, OlderPicIsReprogrammedThroughItsBootLoader) {
    std::vector<HexRecord> const records = lpicRecords(2);
    put(kLpicImage, HalTest::hexImage(records));
    for (bool inBootLoader : {true, false}) {
        SCOPED_TRACE(inBootLoader ? "found in its boot loader" : "running firmware 6.01");
        log.clear();
        auto pic = std::make_shared<SimLoaderPic>();
        pic->setInBootLoader(inBootLoader);
        // The version read after programming must show 6.02 for the success line to be logged.
        pic->setFirmwareAfterProgramming(0x0602);
        port.attachPic(Hal::Hw::SimParport::kMainPic, pic);

        EXPECT_EQ(check(PIC_LOCALE_MAIN), 1);
        EXPECT_EQ(pic->firmware(), 0x0602);
        EXPECT_FALSE(pic->inBootLoader());
        EXPECT_EQ(pic->resets(), 1);
        std::vector<uint32_t> erased;
        for (uint32_t at = 0x1000; at <= 0x1F000; at += 0x800) {
            erased.push_back(at);
        }
        EXPECT_EQ(erased.size(), 61u);
        EXPECT_EQ(pic->erases(), erased);
        EXPECT_EQ(pic->program(), lpicProgram(records));
        EXPECT_EQ(pic->eeprom(), (std::map<uint32_t, uint8_t>{{0, 9}, {1, 8}, {2, 7}, {3, 6}}));
        LpicBytes codes = {0x00};
        if (!inBootLoader) {
            codes.clear();  // the version came from the firmware
        }
        // One erase packet, code 0x03, per 0x800 block.
        codes.insert(codes.end(), 61, 0x03);
        // One 0x02 write per data record, then 0x05, then the reset packet 0x08 last.
        codes.insert(codes.end(), {0x02, 0x02, 0x05, 0x08});
        EXPECT_EQ(packetCodes(*pic), codes);
        // Command 13 only for a PIC that ran its firmware.
        bool modeCommand = false;
        // Command 0x0D takes a running PIC into its boot loader, so it is sent only when the PIC
        // started in its firmware.
        for (auto const& frame : pic->commands()) {
            modeCommand = modeCommand || frame[0] == 0x0D;
        }
        EXPECT_EQ(modeCommand, !inBootLoader);
        EXPECT_EQ(log.has(FWM_LOG_INFO, "Boot loader mode is already active."), inBootLoader);
        EXPECT_TRUE(log.has(FWM_LOG_INFO, "Version 6.02 was successfully loaded."));
        EXPECT_TRUE(errors().empty());
    }
}

TEST_F(FwmLoaderPicTest, UpdateThatFailsAfterTheModeStepStillResets) {
    struct Case {
        char const* name;
        std::vector<HexRecord> records;
        std::function<void()> fault;
        int result;
        char const* error;
        std::size_t written;  // program-memory bytes written
    };
    std::vector<HexRecord> upper20 = lpicRecords(1);
    // Inserted just after the first data record, so that record's 16 bytes are written before the
    // bad upper address stops the update.
    upper20.insert(upper20.begin() + 2, {0x0000, 4, {0x00, 0x20}});
    upper20.insert(upper20.begin() + 3, {0x0000, 0, {1, 2}});
    Case const cases[] = {
        {"upper address low byte 0x20", upper20, [] {}, 0,
         "program_loader_pic - Invalid upper address value 0x0020", 16},
        {"write refused at the tenth record", lpicRecords(12), [&] { mezzPic->refusePacket(0x02, 10, 0xFF); },
         0, "program_loader_pic - Received bad packet.", 9 * 16},
        // The fifth erase packet, at 0x3000, gets an answer of another kind.
        {"erase answered with another code", lpicRecords(2), [&] { mezzPic->refusePacket(0x03, 5, 0x00); }, 0,
         "erase_loader_pic - Erase ended early at 0x03000: image not written.", 0},
        {"erase unanswered", lpicRecords(2), [&] { mezzPic->ignorePacket(0x03); }, 0,
         "erase_loader_pic - Received bad packet", 0},
        {"boot loader mode not answered", lpicRecords(2), [&] { mezzPic->ignoreCommand(0x0D); }, 0,
         "program_loader_pic - Error setting bootloader mode...", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A fresh PIC replaces the fixture's, so the fault set for one case does not carry into
        // the next.
        mezzPic = std::make_shared<SimLoaderPic>();
        port.attachPic(Hal::Hw::SimParport::kPic, mezzPic);
        put(kLpicImage, HalTest::hexImage(c.records));
        c.fault();
        EXPECT_EQ(check(PIC_LOCALE_MEZZ), c.result);
        EXPECT_EQ(errors().back(), c.error);
        EXPECT_EQ(mezzPic->program().size(), c.written);
        // Whatever step failed, the last bytes on the wire are the reset frame.
        EXPECT_EQ(wireTail(kLpicResetFrame.size()), kLpicResetFrame);
        EXPECT_TRUE(log.has(FWM_LOG_INFO, "Resetting loader PIC..."));
    }
    EXPECT_EQ(mezzPic->packets().size(), 0u);  // it never left its firmware
}

TEST_F(FwmLoaderPicTest, UnknownLocalesAndTheNoUpgradeMarker) {
    // Locales 2, 15 and 0 are unknown to both entry points. Each entry point zeroes its outputs
    // and logs its own "Unknown locale" line, so both lines gather in one case.
    for (PIC_LOCALE_T locale : {2, 15, 0}) {
        SCOPED_TRACE(locale);
        log.clear();
        uint16_t fw = 0xFFFF;
        uint16_t bl = 0xFFFF;
        EXPECT_EQ(fwm_get_pic_info(locale, 0, log.fn(), &fw, &bl), 0);
        EXPECT_EQ(fw, 0);
        EXPECT_EQ(bl, 0);
        EXPECT_EQ(check(locale), 0);
        EXPECT_EQ(errors(), (LpicTexts{"fwm_get_pic_info - Unknown locale " + std::to_string(locale),
                                       "fwm_check_pic_ver - Unknown locale " + std::to_string(locale)}));
    }
    // With the no-upgrade marker present, the check returns 0 after one info line and never
    // touches the port.
    put(FWM_NOUPGRADE_PATH);
    log.clear();
    EXPECT_EQ(check(PIC_LOCALE_MEZZ), 0);
    EXPECT_EQ(
        log.at(FWM_LOG_INFO),
        LpicTexts{"/shared/fwmgr/noupgrade found. Skipping mezzanine. Delete this file to enable fw check."});
    EXPECT_TRUE(port.events().empty());

    // The log function stays installed; none removes it, and the lines go
    // to standard output.
    EXPECT_EQ(lib_ext_log, log.fn());
    HalTest::StdoutCapture out;
    uint16_t fw = 0;
    // Passing a null log function uninstalls the last one, so the error line goes to standard
    // output.
    fwm_get_pic_info(2, 0, nullptr, &fw, nullptr);
    EXPECT_EQ(lib_ext_log, nullptr);
    EXPECT_NE(out.text().find(" - Unknown locale 2\n"), std::string::npos);
}

class FwmAgentPicTest : public HalTest::FwmLinkFixture {};

// The agent's version 4.5 arrives over the link as 0x0405, and its boot loader reads as 0. The
// link descriptor is closed again afterwards.
TEST_F(FwmAgentPicTest, LocaleTenReadsTheAgentsFirmwareOverTheLink) {
    agent->setVersion(4, 5);
    uint16_t fw = 0;
    uint16_t bl = 0xFFFF;
    EXPECT_EQ(fwm_get_pic_info(PIC_LOCALE_LOP, 0, log.fn(), &fw, &bl), 1);
    EXPECT_EQ(fw, 0x0405);
    EXPECT_EQ(bl, 0);
    EXPECT_EQ(Hal::Fwm::lopDescriptor(), -1);

    // Its boot loader is never read, so the check always stops there.
    log.clear();
    uint32_t reboot = 7;
    EXPECT_EQ(fwm_check_pic_ver(PIC_LOCALE_LOP, 0, log.fn(), &reboot), 0);
    EXPECT_EQ(reboot, 0u);
    EXPECT_EQ(log.plain(FWM_LOG_ERR),
              (LpicTexts{"Boot loader is not supported.", "Upgrade to version 3.02 or later."}));

    // With the agent gone, the link cannot be opened: the call returns 0, zeroes the firmware
    // version and logs the transport error.
    agent.reset();
    log.clear();
    fw = 0xFFFF;
    EXPECT_EQ(fwm_get_pic_info(PIC_LOCALE_LOP, 0, log.fn(), &fw, nullptr), 0);
    EXPECT_EQ(fw, 0);
    EXPECT_EQ(log.plain(FWM_LOG_ERR).back(), "Unable to access transport 2.\n");
    EXPECT_EQ(Hal::Fwm::lopDescriptor(), -1);
}

}  // namespace
