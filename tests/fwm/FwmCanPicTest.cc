// PIC firmware through the CAN-bus daemon: versions, identities, the check
// and both ways of programming, on the simulated daemon and PICs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FwmCanKit.h"
#include "fwm/fwm.h"

namespace {

using FwmTest::canVersion;
using HalSim::SimCanDaemon;
using HalSim::SimCanFaults;
using HalTest::countingBytes;
using HalTest::HexRecord;
using CanTexts = std::vector<std::string>;

char const kCanVerSock[] = "/var/run/morid.fwmgr.ver.sock";
char const kCanSock[] = "/var/run/morid.fwmgr.sock";
char const kFanImage[] = FWM_FIRMWARE_DIR "/fanpic-1.05.hex";
char const kFanFails[] = "/var/run/fwmgr_fanpic_fails";
char const kHostImage[] = FWM_FIRMWARE_DIR "/hostpic-1.05.hex";

// A command frame as a PIC received it: the code in hexadecimal, then the
// control packet's meaning or the data bytes' count.
std::string canFrameText(std::vector<uint8_t> const& frame) {
    // The command code is the low seven bits of the frame's second byte, and the data bytes start
    // at offset 6, so a 14-byte frame carries 8 data bytes.
    unsigned const code = frame[1] & 0x7F;
    std::vector<uint8_t> const data(frame.begin() + 6, frame.end());
    // Sixty-four bytes hold the longest of these texts, and snprintf truncates rather than
    // overruns if one ever grew.
    char text[64];
    // An 0x70 packet with 8 data bytes and 0x1D in its fifth byte is an address, printed from data
    // byte 3 down to data byte 0: data 10 00 01 00 1D gives "70 at 00010010".
    if (code == 0x70 && data.size() == 8 && data[4] == 0x1D) {
        std::snprintf(text, sizeof text, "70 at %02x%02x%02x%02x", data[3], data[2], data[1], data[0]);
    } else if (code == 0x70 && data.size() == 8 && data[4] == 0x10 && data[5] == 0x04) {
        std::snprintf(text, sizeof text, "70 connect");
    } else if (code == 0x70 && data.size() == 8 && data[4] == 0x11 && data[5] == 0x01) {
        std::snprintf(text, sizeof text, "70 reset");
    } else if (code == 0x04 && data.size() == 1) {
        std::snprintf(text, sizeof text, "04 %02x", data[0]);
    } else {
        // Every other frame prints only its code and data count, so a write carrying 8 data bytes
        // reads "71/8" and the version query "02/4".
        std::snprintf(text, sizeof text, "%02x/%u", code, static_cast<unsigned>(data.size()));
    }
    return text;
}

// The frames keep their order, so a test can compare a whole command sequence in one EXPECT_EQ.
std::vector<std::string> canFrameTexts(std::vector<std::vector<uint8_t>> const& frames) {
    std::vector<std::string> out;
    for (auto const& f : frames) {
        out.push_back(canFrameText(f));
    }
    return out;
}

// The fan-tray image of the remote tests: records of 5, 17 and 18 bytes,
// then one past 64 KB.
std::vector<HexRecord> const kFanRecords = {
    {0x0000, 4, {0x00, 0x00}},
    {0x0100, 0, countingBytes(5, 0x10)},
    {0x0200, 0, countingBytes(17, 0x20)},
    {0x0300, 0, countingBytes(18, 0x40)},
    {0x0000, 4, {0x00, 0x01}},
    {0x0010, 0, countingBytes(2, 0x60)},
};

// The host PIC's image: program memory from 0x1000 and EEPROM.
std::vector<HexRecord> hostRecords(unsigned programRecords) {
    // The image opens with a type-4 record setting the upper address to 0x0000, so the program
    // records below land at their 16-bit addresses.
    std::vector<HexRecord> records = {{0x0000, 4, {0x00, 0x00}}};
    // Each program record holds 16 bytes counting up from its index and starts 16 bytes after the
    // one before. Two records land at 0x1000 and 0x1010, and twelve reach 0x10B0.
    for (unsigned i = 0; i < programRecords; ++i) {
        records.push_back(
            {static_cast<uint16_t>(0x1000 + 16 * i), 0, countingBytes(16, static_cast<uint8_t>(i))});
    }
    // An upper address of 0x00F0 puts the next record at 0x00F00000, which the UART test sees as
    // the EEPROM write.
    records.push_back({0x0000, 4, {0x00, 0xF0}});
    // The four EEPROM bytes 1, 2, 3, 4 at offset 0 are expected in the host PIC's EEPROM at
    // offsets 0 to 3.
    records.push_back({0x0000, 0, {1, 2, 3, 4}});
    return records;
}

// Adds a reset between table cases and a model of the fan tray's memory to the CAN fixture, which
// supplies the simulated daemon, the host PICs and the fan tray.
class FwmCanPicTest : public FwmTest::FwmCanFixture {
protected:
    // Only error-level lines, in the order they were logged. Tests compare the whole list, so any
    // extra error fails them.
    CanTexts errors() { return log.plain(FWM_LOG_ERR); }

    // The PIC's memory as the fan-tray image leaves it: an odd record goes
    // with one erased byte more.
    static std::map<uint32_t, uint8_t> fanMemory() {
        // The odd records get a pad byte. The 5-byte record at 0x0100 fills 0x0100 to 0x0104, so
        // 0x0105 is padded. The 17-byte record at 0x0200 ends at 0x0210, so 0x0211 is padded. The
        // 18- and 2-byte records are even and get none.
        std::map<uint32_t, uint8_t> m = HalTest::hexImageBytes(kFanRecords);
        m[0x0105] = 0xFF;
        m[0x0211] = 0xFF;
        return m;
    }

    void resetPics() {
        // The faults are replaced by a default-constructed set, so one case's fault never reaches
        // the next case.
        daemon.setFaults(SimCanFaults());
        for (HalSim::SimCanPic* pic : {&hostPic1, &hostPic2, &fanTray}) {
            pic->setMute(false);
            pic->setError(0);
            // Firmware 0x0100 with boot loader 0x0114 is the baseline, and cases that test
            // versions override it after this call.
            pic->setVersion(canVersion(0x0100, 0x0114));
            pic->clearCommands();
        }
        // Nothing of the last case is recorded late.
        EXPECT_TRUE(daemon.settle());
        // The received requests and the log are cleared only after settling, so the next case
        // starts with both empty.
        daemon.clearReceived();
        log.clear();
    }
};

TEST_F(FwmCanPicTest, VersionQueryJudgesTheReply) {
    struct Case {
        char const* name;
        std::function<void()> fault;
        int result;
        uint16_t firmware;
        uint16_t bootLoader;
        CanTexts errors;
        char const* line = nullptr;  // another line that must be there
    };
    // Builds a setter that fills a fresh SimCanFaults, so each case installs exactly the faults it
    // names rather than adding them to earlier ones.
    auto faults = [&](std::function<void(SimCanFaults&)> set) {
        return [this, set] {
            SimCanFaults f;
            set(f);
            daemon.setFaults(f);
        };
    };
    // Replies cut to 13 or 16 bytes both end as a failed connection, while a reply cut to 5 bytes
    // is reported with its length. The status cases show the daemon's status number and its text
    // in the message, and status 12 logs no text at all.
    Case const cases[] = {
        {"versions",
         [&] {
             // Reply bytes pair low then high. So 0x05, 0x01 give firmware 0x0105, and 0x14, 0x01
             // give boot loader 0x0114, logged as 1.05 and 1.20.
             hostPic1.setVersion({0x05, 0x01, 0x14, 0x01});
         },
         1,
         0x0105,
         0x0114,
         {},
         "PIC version is 1.05 (bootloader:1.20)"},
        {"three data bytes",
         [&] {
             // A reply one byte short of four is rejected with its length, and both versions come
             // back as 0.
             hostPic1.setVersion({0x05, 0x01, 0x14});
         },
         0,
         0,
         0,
         {"PIC version reply failed: len=3"}},
        {"mute PIC",
         [&] { hostPic1.setMute(true); },
         0,
         0,
         0,
         {"get PIC version failed.  Morid status(5)  CAN request Timeout\n"}},
        {"bus out of sync",
         faults([](SimCanFaults& f) { f.statusFor[2] = 8; }),
         0,
         0,
         0,
         {"get PIC version failed.  Morid status(8)  CAN Bus out of sync, it will recover by itself.\n"}},
        {"status without a text",
         faults([](SimCanFaults& f) { f.statusFor[2] = 12; }),
         0,
         0,
         0,
         {"get PIC version failed.  Morid status(12)  \n"}},
        {"remote timeout",
         [&] { hostPic1.setError(1); },
         0,
         0,
         0,
         {},
         "PIC (addr:0x00) unreachable : remote timeout"},
        {"reply cut in its frame head",
         faults([](SimCanFaults& f) { f.cutRequest[SimCanDaemon::kCanCmd] = 13; }),
         0,
         0,
         0,
         {"Unable to connect to CAN."}},
        {"reply cut in its data",
         faults([](SimCanFaults& f) { f.cutRequest[SimCanDaemon::kCanCmd] = 16; }),
         0,
         0,
         0,
         {"Unable to connect to CAN."}},
        {"reply without its header",
         faults([](SimCanFaults& f) { f.cutRequest[SimCanDaemon::kCanCmd] = 5; }),
         0,
         0,
         0,
         {"get PIC version failed: send len=5"}},
        {"identifier query refused",
         faults([](SimCanFaults& f) { f.requestStatus[SimCanDaemon::kGetCanIds] = 3; }),
         0,
         0,
         0,
         {"get pic ids failed.  Morid status(3)  Bad Request\n"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the baseline PICs with no faults, then installs its own fault.
        resetPics();
        c.fault();
        // Starting at 0xFFFF makes the zero expectations prove that get_cpic_info writes both
        // outputs on every failure.
        uint16_t fw = 0xFFFF;
        uint16_t bl = 0xFFFF;
        EXPECT_EQ(get_cpic_info(PIC_LOCALE_CAN1, 0, &fw, &bl), c.result);
        EXPECT_EQ(fw, c.firmware);
        EXPECT_EQ(bl, c.bootLoader);
        EXPECT_EQ(errors(), c.errors);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.has(c.line));
        }
        // The version reply socket must be gone after every call, whether it failed or not.
        EXPECT_FALSE(exists(kCanVerSock));
    }

    // The logging entry point fwm_get_pic_info is checked once more on a good reply, both for its
    // info line and for the exact command frame the daemon got.
    resetPics();
    hostPic1.setVersion({0x05, 0x01, 0x14, 0x01});
    uint16_t fw = 0;
    uint16_t bl = 0;
    EXPECT_EQ(fwm_get_pic_info(PIC_LOCALE_CAN1, 0, log.fn(), &fw, &bl), 1);
    EXPECT_EQ(log.at(FWM_LOG_INFO).back(), "PIC version is 1.05 (bootloader:1.20)");
    // The command: version query to the PIC's id on its bus, port 1040.
    auto sent = received(SimCanDaemon::kCanCmd);
    // The query goes out as a single command and is not retried.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes,
              (std::vector<uint8_t>{8, 1, 1, 0, 0, 1, 0x04, 0x10, 0, 2, 0, 0, 0, 4, 0, 0, 0, 0}));
}

TEST_F(FwmCanPicTest, IdentityOfEveryLocaleAndSlot) {
    struct Case {
        PIC_LOCALE_T locale;
        uint32_t slot;
        uint8_t address;
        uint8_t bus;
        uint8_t local;
        char const* line;
    };
    // On bus 1, slot 3 moves the addresses to 8 and 9, and on bus 2 it gives 11. Slot 0 uses the
    // blade's own PIC and SPR ids.
    Case const cases[] = {
        {4, 0, kHostPic1, 1, 1, "ids: PIC=0, SPR=1 (local blade host pic)"},
        {4, 1, kHostPic1, 1, 1, "ids: PIC=0, SPR=1 (blade 1 host pic)"},
        {5, 0, kHostPic2, 2, 1, "ids: PIC=3, SPR=1 (local blade host pic)"},
        {6, 0, kSpr, 1, 0, "ids: PIC=0, SPR=1 (local blade remote pic)"},
        {4, 3, 8, 1, 0, "ids: PIC=8, SPR=9 (blade 3 remote pic)"},
        {5, 3, 11, 2, 0, "ids: PIC=11, SPR=9 (blade 3 remote pic)"},
        {6, 3, 9, 1, 0, "ids: PIC=8, SPR=9 (blade 3 remote pic)"},
        {7, 0, 0x40, 1, 0, "ids: PIC=0, SPR=1 (local blade remote pic)"},
        {8, 0, 0x54, 1, 0, "ids: PIC=0, SPR=1 (local blade remote pic)"},
        {9, 0, 0x50, 2, 0, "ids: PIC=3, SPR=1 (local blade remote pic)"},
        {11, 0, 0x40, 1, 0, "ids: PIC=0, SPR=1 (local blade remote pic)"},
        {12, 0, 0x44, 1, 0, "ids: PIC=0, SPR=1 (local blade remote pic)"},
        {13, 0, 0x54, 1, 0, "ids: PIC=0, SPR=1 (local blade remote pic)"},
        {14, 0, 0x50, 2, 0, "ids: PIC=3, SPR=1 (local blade remote pic)"},
    };
    // One client socket is reused for every lookup in this test.
    MoridClientSock sock(kCanSock);
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.locale) + " in slot " + std::to_string(c.slot));
        log.clear();
        Hal::Fwm::Can::PicIdentity id;
        // ASSERT stops the case at once, because the fields checked below mean nothing after a
        // failed lookup.
        ASSERT_TRUE(Hal::Fwm::Can::get_can_info(c.locale, c.slot, sock, id));
        EXPECT_EQ(id.address, c.address);
        EXPECT_EQ(id.bus, c.bus);
        EXPECT_EQ(id.local, c.local);
        EXPECT_EQ(id.locale, static_cast<uint32_t>(c.locale));
        EXPECT_EQ(id.slot, c.slot);
        // Each lookup logs exactly one info line, naming the PIC and SPR ids and the kind of PIC
        // chosen.
        EXPECT_EQ(log.at(FWM_LOG_INFO), CanTexts{c.line});
    }

    // Another blade's PIC answers at the address its slot gives.
    HalSim::SimCanPic slot3Pic(8);
    slot3Pic.setVersion(canVersion(0x0203, 0x0114));
    daemon.attachPic(1, &slot3Pic);
    uint16_t fw = 0;
    uint16_t bl = 0;
    EXPECT_EQ(get_cpic_info(PIC_LOCALE_CAN1, 3, &fw, &bl), 1);
    EXPECT_EQ(fw, 0x0203);
    // With the daemon stopped, the expected errors below hold only the invalid locale or slot
    // line, so these inputs are refused without any daemon error being logged.
    daemon.stop();

    // No address is made up: a locale of another kind, a slot past the
    // chassis (slot 17 would reach the fan tray's 0x40).
    for (auto const& bad : std::vector<std::pair<PIC_LOCALE_T, uint32_t>>{{10, 0}, {4, 9}, {6, 17}}) {
        log.clear();
        Hal::Fwm::Can::PicIdentity id;
        EXPECT_FALSE(Hal::Fwm::Can::get_can_info(bad.first, bad.second, sock, id));
        // Locale 10 is reported by its locale number, and the other two inputs by their slot
        // number.
        EXPECT_EQ(errors(),
                  CanTexts{bad.first == 10 ? "get_can_info - invalid locale:10"
                                           : "get_can_info - invalid slot:" + std::to_string(bad.second)});
    }
}

TEST_F(FwmCanPicTest, EveryLocaleOfTheCanKindHasItsColumns) {
    // The range runs one past each end of the known locales, -1 and 16, so invalid values are
    // covered too.
    for (PIC_LOCALE_T locale = -1; locale <= 16; ++locale) {
        SCOPED_TRACE(locale);
        log.clear();
        // Device type 2 marks the CAN locales, and each of them must have all three columns
        // filled.
        bool const can = get_device_type(locale) == 2;
        uint8_t const bus = can_bus_of_locale(locale);
        char const* path = fail_count_path(locale);
        uint16_t const oldest = min_bl_ver_supported(locale);
        if (can) {
            EXPECT_TRUE(bus == 1 || bus == 2);
            ASSERT_NE(path, nullptr);
            // rfind with position 0 checks that the path starts with the /var/run/fwmgr_ prefix.
            EXPECT_EQ(std::string(path).rfind("/var/run/fwmgr_", 0), 0u);
            EXPECT_TRUE(oldest == 0x0102 || oldest == 0x0112 || oldest == 0x0114);
            EXPECT_TRUE(errors().empty());
        } else {
            EXPECT_EQ(bus, 0);
            EXPECT_EQ(path, nullptr);
            EXPECT_EQ(oldest, 0);
            // Outside the CAN kind, the bus and the counter path come back as 0 and null without
            // logging. Only min_bl_ver_supported logs the invalid locale.
            EXPECT_EQ(errors(), CanTexts{"min_bl_ver_supported - invalid locale:" + std::to_string(locale)});
        }
    }
    // Trays and annunciators of both chassis sizes share their counters.
    EXPECT_STREQ(fail_count_path(PIC_LOCALE_FANTRAY), fail_count_path(PIC_LOCALE_P8_FANTRAY2));
    EXPECT_STREQ(fail_count_path(PIC_LOCALE_ANNUNCIATOR2), fail_count_path(PIC_LOCALE_P8_ANNUNCIATOR2));
    // These spot checks tie three locales to the oldest boot loaders they support.
    EXPECT_EQ(min_bl_ver_supported(PIC_LOCALE_CAN2), 0x0112);
    EXPECT_EQ(min_bl_ver_supported(PIC_LOCALE_SPR), 0x0114);
    EXPECT_EQ(min_bl_ver_supported(PIC_LOCALE_P8_ANNUNCIATOR1), 0x0102);
}

TEST_F(FwmCanPicTest, CheckEndsWithoutProgrammingWhenNothingIsToDo) {
    struct Case {
        char const* name;
        std::function<void()> setUp;
        int result;
        CanTexts notices;
        CanTexts errors;
    };
    // These two notices bracket every run, even one that ends on an error.
    std::string const open = ">>>**********CAN PIC - FANTRAY PIC **********>>>";
    std::string const close = "<<<********** PIC - FANTRAY PIC **********<<<";
    // No image, or nothing to update, returns 1. Too many failures, or an image that does not
    // decode, returns 0. No case programs the PIC.
    Case const cases[] = {
        {"no image", [] {}, 1, {open, close}, {"No image found."}},
        {"firmware as new as the image",
         [&] {
             fanTray.setVersion(canVersion(0x0105, 0x0114));
             put(kFanImage, HalTest::hexImage(kFanRecords));
         },
         1,
         {open, "CAN PIC version update not required.", close},
         {}},
        {"boot loader too old",
         [&] {
             fanTray.setVersion(canVersion(0x0100, 0x0113));
             put(kFanImage, HalTest::hexImage(kFanRecords));
         },
         1,
         {open, "FANTRAY PIC boot loader (v1.19) is not supported.",
          "FANTRAY PIC boot loader version 1.20 or later is required to upgrade the firmware to v1.05.",
          close},
         {}},
        {"three failures in a row",
         [&] {
             put(kFanImage, HalTest::hexImage(kFanRecords));
             put(kFanFails, "3");
         },
         0,
         {open, close},
         {"too many consecutive firmware update failures (3). Reboot or remove /var/run/fwmgr_fanpic_fails "
          "to "
          "retry."}},
        {"image that does not decode",
         [&] { put(kFanImage, ":10zz\n"); },
         0,
         {open, close},
         {"convert_hex32_line - Record shorter than its byte count (1 of 21 bytes)",
          "verify_hex_file - Hex32 conversion failed at line 0"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        resetPics();
        // Each case starts with an empty firmware directory and no failure counter, so only the
        // files its setUp writes count.
        std::filesystem::remove_all(root.file(FWM_FIRMWARE_DIR));
        std::filesystem::create_directories(root.file(FWM_FIRMWARE_DIR));
        std::filesystem::remove(root.file(kFanFails));
        c.setUp();
        // Seven makes the expected 0 prove that the check clears the reboot flag.
        uint32_t reboot = 7;
        EXPECT_EQ(fwm_check_pic_ver(PIC_LOCALE_FANTRAY, 0, log.fn(), &reboot), c.result);
        EXPECT_EQ(reboot, 0u);
        EXPECT_EQ(log.at(FWM_LOG_NOTICE), c.notices);
        EXPECT_EQ(errors(), c.errors);
        // Only the version was asked for.
        EXPECT_EQ(canFrameTexts(fanTray.commands()), CanTexts{"02/4"});
        // No request to leave UART mode was sent, so no programming began.
        EXPECT_TRUE(received(SimCanDaemon::kLeaveUartMode).empty());
    }
}

TEST_F(FwmCanPicTest, RemotePicProgrammedRecordByRecord) {
    put(kFanImage, HalTest::hexImage(kFanRecords));
    // A counter of 2 is below the limit, and a successful update must delete it.
    put(kFanFails, "2");
    // The boot loader is unknown (0): its test is skipped.
    fanTray.setVersion(canVersion(0x0100, 0));
    // This is the version the simulated PIC reports once it has taken an image, matching the
    // image's 1.05.
    fanTray.setImageVersion(0x0105);
    uint32_t reboot = 7;
    EXPECT_EQ(fwm_check_pic_ver(PIC_LOCALE_FANTRAY, 0, log.fn(), &reboot), 1);
    EXPECT_EQ(reboot, 0u);
    // An address frame announces each type-4 record and each data record. Data go in writes of up
    // to 8 bytes after odd records are padded: the 5-byte record as one 6, the 17- and 18-byte
    // records as 8 + 8 + 2. The run ends with a reset and a version query.
    EXPECT_EQ(
        canFrameTexts(fanTray.commands()),
        (CanTexts{"02/4",           "04 55",          "70 connect",     "70 at 00000000", "70 at 00000100",
                  "71/6",           "70 at 00000200", "71/8",           "71/8",           "71/2",
                  "70 at 00000300", "71/8",           "71/8",           "71/2",           "70 at 00010000",
                  "70 at 00010010", "71/2",           "70 at 00010000", "70 reset",       "02/4"}));
    EXPECT_EQ(fanTray.program(), fanMemory());
    // After the reset the tray runs its firmware, not the boot loader.
    EXPECT_FALSE(fanTray.inBootLoader());
    EXPECT_FALSE(exists(kFanFails));
    // The CAN client socket is removed once programming ends.
    EXPECT_FALSE(exists(kCanSock));
    CanTexts const notices = log.at(FWM_LOG_NOTICE);
    EXPECT_NE(std::find(notices.begin(), notices.end(), "Programming FANTRAY PIC ..."), notices.end());
    EXPECT_NE(std::find(notices.begin(), notices.end(), "Version 1.05 was loaded. Contacting FANTRAY PIC..."),
              notices.end());
    EXPECT_EQ(notices[notices.size() - 2], "FANTRAY PIC is UP");
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "FANTRAY PIC: Write Program Block:0x00000100"));
    // The debug line shows the record's first four bytes and its unpadded length of 17.
    EXPECT_TRUE(log.has(FWM_LOG_DEBUG, "Write APP :0x00000200 = 00 02 00 00 (len:17)"));
    EXPECT_TRUE(errors().empty());
    // Nothing went to the blade's own PICs or through the UART.
    EXPECT_TRUE(hostPic1.commands().empty());
    EXPECT_TRUE(received(SimCanDaemon::kBootCmd).empty());
}

TEST_F(FwmCanPicTest, PicLeftInItsBootLoaderIsProgrammedAgain) {
    put(kFanImage, HalTest::hexImage(kFanRecords));
    // A PIC stuck in its boot loader cannot answer the version query. The check logs that and
    // programs it anyway.
    fanTray.setInBootLoader(true);
    fanTray.setImageVersion(0x0105);
    uint32_t reboot = 0;
    EXPECT_EQ(fwm_check_pic_ver(PIC_LOCALE_FANTRAY, 0, log.fn(), &reboot), 1);
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "Unable to determine version. Continuing..."));
    EXPECT_EQ(fanTray.program(), fanMemory());
    EXPECT_TRUE(log.has(FWM_LOG_NOTICE, "FANTRAY PIC is UP"));
}

TEST_F(FwmCanPicTest, PicThatNeverAnswersAgainCountsAFailure) {
    put(kFanImage, HalTest::hexImage(kFanRecords));
    put(kFanFails, "2");
    // The tray accepts the image but never answers after its reset.
    fanTray.dieAtReset();
    uint32_t reboot = 0;
    EXPECT_EQ(fwm_check_pic_ver(PIC_LOCALE_FANTRAY, 0, log.fn(), &reboot), 0);
    EXPECT_EQ(errors().back(), "PIC is DOWN. Unable to contact after programming.");
    // The counter goes from 2 to 3, the limit that stops the next attempt.
    EXPECT_EQ(read(kFanFails), "3");
    // Ten queries after the reset, two seconds apart.
    CanTexts const frames = canFrameTexts(fanTray.commands());
    auto reset = std::find(frames.begin(), frames.end(), "70 reset");
    ASSERT_NE(reset, frames.end());
    EXPECT_EQ(CanTexts(reset + 1, frames.end()), CanTexts(10, "02/4"));
    EXPECT_GE(slept(), std::chrono::seconds(20));

    // The P8 tray shares the counter.
    put(kFanFails, "2");
    log.clear();
    // The P8 tray has no image yet, so with the shared counter still at 2 the run ends on "No
    // image found." and returns 1.
    EXPECT_EQ(fwm_check_pic_ver(PIC_LOCALE_P8_FANTRAY1, 0, log.fn(), &reboot), 1);
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "No image found."));
    // The P8 tray looks for its own file name. Once it is present and the shared counter reads 3,
    // the run is refused.
    put(FWM_FIRMWARE_DIR "/p8-fanpic-1.05.hex", HalTest::hexImage(kFanRecords));
    put(kFanFails, "3");
    EXPECT_EQ(fwm_check_pic_ver(PIC_LOCALE_P8_FANTRAY1, 0, log.fn(), &reboot), 0);
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "too many consecutive firmware update failures (3)."));
}

TEST_F(FwmCanPicTest, UpdateCountsOnlyWhenThePicAnswersTheImagesVersion) {
    struct Case {
        char const* name;
        uint16_t imageVersion;  // 0: the PIC keeps its firmware
        int result;
        char const* error;  // nullptr: none
    };
    Case const cases[] = {
        {"old firmware kept", 0, 0, "Update to version 1.05 failed: FANTRAY PIC runs version 1.00."},
        {"a newer version than the image", 0x0106, 0,
         "Update to version 1.05 failed: FANTRAY PIC runs version 1.06."},
        {"the image's version", 0x0105, 1, nullptr},
    };
    put(kFanImage, HalTest::hexImage(kFanRecords));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        resetPics();
        // Each case starts from a counter of 2, so a failure shows as 3.
        put(kFanFails, "2");
        fanTray.setImageVersion(c.imageVersion);
        uint32_t reboot = 7;
        EXPECT_EQ(fwm_check_pic_ver(PIC_LOCALE_FANTRAY, 0, log.fn(), &reboot), c.result);
        EXPECT_EQ(errors(), c.error != nullptr ? CanTexts{c.error} : CanTexts{});
        // The tray comes up in every case. Only the version it then reports decides the result.
        EXPECT_TRUE(log.has(FWM_LOG_NOTICE, "FANTRAY PIC is UP"));
        if (c.result == 1) {
            EXPECT_FALSE(exists(kFanFails));
        } else {
            // A reported version other than the image's, older or newer, counts as a failure.
            EXPECT_EQ(read(kFanFails), "3");
        }
        // The first answer decides: one query after the reset.
        CanTexts const frames = canFrameTexts(fanTray.commands());
        auto reset = std::find(frames.begin(), frames.end(), "70 reset");
        ASSERT_NE(reset, frames.end());
        EXPECT_EQ(CanTexts(reset + 1, frames.end()), CanTexts{"02/4"});
    }
}

TEST_F(FwmCanPicTest, RemoteProgrammingThatBrokeOffFailsAndStillResets) {
    struct Case {
        char const* name;
        std::function<void()> fault;
        CanTexts errors;
    };
    Case const cases[] = {
        {"write refused mid-image",
         [&] { fanTray.failWriteAt(3); },
         {"Write cmd failed.  Morid status(5)  CAN request Timeout\n", "PIC write FAILED at addr:0x00000200",
          "fatal error: Unable to program FANTRAY PIC"}},
        // The boot loader answers every connect with its error flag.
        {"boot loader never connects",
         [&] { fanTray.failNext(12, 1); },
         {"Unable to connect to remote bootloader.", "fatal error: Unable to program FANTRAY PIC"}},
    };
    put(kFanImage, HalTest::hexImage(kFanRecords));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        resetPics();
        c.fault();
        // program_pic is called directly, without the check's version query or failure counter.
        EXPECT_FALSE(program_pic(PIC_LOCALE_FANTRAY, 0, kFanImage));
        EXPECT_EQ(errors(), c.errors);
        // Even after a failed write or connect, the last frame the tray received is the reset.
        EXPECT_EQ(canFrameText(fanTray.commands().back()), "70 reset");
        EXPECT_FALSE(fanTray.inBootLoader());
    }
    // Two resets over both cases, one for each broken run.
    EXPECT_EQ(fanTray.resets(), 2u);
}

TEST_F(FwmCanPicTest, PicWithoutItsIdentityIsProgrammedOnlyAtAKnownAddress) {
    struct Case {
        PIC_LOCALE_T locale;
        uint32_t slot;
        HalSim::SimCanPic* pic;
        bool programmed;
    };
    Case const cases[] = {
        {PIC_LOCALE_SPR, 0, nullptr, false},
        {PIC_LOCALE_CAN1, 3, nullptr, false},
        {PIC_LOCALE_FANTRAY, 0, &fanTray, true},
        {PIC_LOCALE_CAN1, 0, &hostPic1, true},
    };
    put(kHostImage, HalTest::hexImage(hostRecords(1)));
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.locale) + " in slot " + std::to_string(c.slot));
        resetPics();
        // The identifier query is refused with status 3, so the CAN address must be known some
        // other way.
        SimCanFaults f;
        f.requestStatus[SimCanDaemon::kGetCanIds] = 3;
        daemon.setFaults(f);
        // Without its address no PIC is asked to start its boot loader;
        // one already in it takes the image.
        if (c.pic != nullptr) {
            c.pic->setInBootLoader(true);
        }
        // The SPR, and CAN1 in slot 3, are not programmed. The fan tray, and CAN1 in slot 0, still
        // take the image.
        EXPECT_EQ(program_pic(c.locale, c.slot, kHostImage), c.programmed);
        if (c.programmed) {
            EXPECT_FALSE(c.pic->inBootLoader());
            EXPECT_FALSE(c.pic->program().empty());
        } else {
            std::string const name = pic_locale_to_str(c.locale);
            EXPECT_EQ(errors(),
                      (CanTexts{"get pic ids failed.  Morid status(3)  Bad Request\n",
                                "program_pic - CAN address of " + name + " unknown: not programmed.",
                                "fatal error: Unable to program " + name}));
            // For the refused locales nothing at all reached the daemon, neither a CAN command nor
            // a boot-loader command.
            EXPECT_TRUE(received(SimCanDaemon::kCanCmd).empty());
            EXPECT_TRUE(received(SimCanDaemon::kBootCmd).empty());
        }
    }
}

TEST_F(FwmCanPicTest, OwnHostPicProgrammedThroughTheUart) {
    std::vector<HexRecord> const records = hostRecords(2);
    put(kHostImage, HalTest::hexImage(records));
    hostPic1.setImageVersion(0x0105);
    uint32_t reboot = 7;
    EXPECT_EQ(fwm_check_pic_ver(PIC_LOCALE_CAN1, 0, log.fn(), &reboot), 1);
    EXPECT_EQ(reboot, 0u);
    // The whole check's daemon request kinds, in order. The nineteen equal kinds match the boot
    // commands checked below: one opening command, fifteen block commands, and one per record (two
    // program records and one EEPROM record).
    std::vector<uint8_t> expectedKinds = {6, 1, 8, 6, 1, 7};
    expectedKinds.insert(expectedKinds.end(), 1 + 15 + 3, 9);
    expectedKinds.insert(expectedKinds.end(), {10, 8, 6, 1});
    EXPECT_EQ(requestKinds(), expectedKinds);
    // The host PIC itself saw only the version query, a single 04 command with data 0xaa, and the
    // version query after the restart. The image went by the UART path.
    EXPECT_EQ(canFrameTexts(hostPic1.commands()), (CanTexts{"02/4", "04 aa", "02/4"}));

    auto const boot = payloads(SimCanDaemon::kBootCmd);
    EXPECT_EQ(boot[0], (std::vector<uint8_t>{0x00, 0x02}));
    for (unsigned i = 0; i < 15; ++i) {
        // Block addresses step by 0x1000 and are sent low byte first: i = 0 gives 0x1000 as 00 10,
        // and i = 14 gives 0xF000 as 00 f0.
        uint16_t const at = static_cast<uint16_t>(0x1000 * (i + 1));
        EXPECT_EQ(boot[1 + i], (std::vector<uint8_t>{0x03, 0x40, static_cast<uint8_t>(at),
                                                     static_cast<uint8_t>(at >> 8), 0}));
    }
    // The last boot command carries the image's four EEPROM bytes.
    EXPECT_EQ(boot.back(), (std::vector<uint8_t>{0x05, 4, 0x00, 0x00, 0x00, 1, 2, 3, 4}));
    EXPECT_EQ(payloads(SimCanDaemon::kBootReset), (std::vector<std::vector<uint8_t>>{{0x00, 0x00}}));
    std::map<uint32_t, uint8_t> program = HalTest::hexImageBytes(records);
    // In the decoded image bytes the EEPROM record sits at 0xF00000. Erasing from there leaves
    // only program memory, and the EEPROM is checked by offset below.
    program.erase(program.lower_bound(0xF00000), program.end());
    EXPECT_EQ(hostPic1.program(), program);
    EXPECT_EQ(hostPic1.eeprom(), (std::map<uint32_t, uint8_t>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
    // After the update the daemon no longer holds bus 1 in UART mode.
    EXPECT_FALSE(daemon.uartMode(1));
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "Bootloader is active (ver 1.20)"));
    EXPECT_TRUE(log.has(FWM_LOG_DEBUG, "Write EE  :0x00F00000 = 04 00 00 00 (len:4)"));
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "CAN1 PIC: Write OK"));
    EXPECT_TRUE(log.has(FWM_LOG_NOTICE, "CAN1 PIC is UP"));
    EXPECT_TRUE(errors().empty());
}

TEST_F(FwmCanPicTest, OwnHostPicBootLoaderOlderThan118IsRefused) {
    put(kHostImage, HalTest::hexImage(hostRecords(1)));
    // 0x0111 is logged as 1.17 and refused, while 0x0112, logged as 1.18, is the oldest accepted.
    for (uint16_t bootLoader : {0x0111, 0x0112}) {
        SCOPED_TRACE(bootLoader);
        resetPics();
        hostPic1.setVersion(canVersion(0x0100, bootLoader));
        bool const accepted = bootLoader == 0x0112;
        EXPECT_EQ(program_pic(PIC_LOCALE_CAN1, 0, kHostImage), accepted);
        EXPECT_EQ(errors(), accepted ? CanTexts{}
                                     : (CanTexts{"Boot loader Ver 1.17 is not supported.",
                                                 "Upgrade to version 1.18 or later.",
                                                 "fatal error: Unable to program CAN1 PIC"}));
        // An accepted update sends the opening command, fifteen block commands, one program record
        // and one EEPROM record. A refused one sends only the opening command.
        EXPECT_EQ(payloads(SimCanDaemon::kBootCmd).size(), accepted ? 1u + 15 + 2 : 1u);
        // Either way the PIC restarts and the bus serves CAN again.
        std::vector<uint8_t> const kinds = requestKinds();
        // The last two request kinds are the same whether the update ran or was refused. They
        // match those that close the full check above, before its version query.
        EXPECT_EQ(std::vector<uint8_t>(kinds.end() - 2, kinds.end()), (std::vector<uint8_t>{10, 8}));
        EXPECT_FALSE(hostPic1.inBootLoader());
        EXPECT_FALSE(daemon.uartMode(1));
    }
}

TEST_F(FwmCanPicTest, OwnHostPicUpdateThatBrokeOffStillRestartsAndFreesTheBus) {
    struct Case {
        char const* name;
        std::function<void()> fault;
        CanTexts errors;
        char const* trace = nullptr;
    };
    // Cutting every boot-loader answer to 8 bytes leaves it with no payload.
    auto cutBootAnswers = [&] {
        SimCanFaults f;
        f.cutRequest[SimCanDaemon::kBootCmd] = 8;
        daemon.setFaults(f);
    };
    Case const cases[] = {
        {"write fails at the tenth record",
         [&] { hostPic1.failWriteAt(10); },
         {"PIC write FAILED at addr:0x00001090", "fatal error: Unable to program CAN1 PIC"}},
        {"erase fails at the third block",
         [&] { hostPic1.failEraseAt(3); },
         {"fatal error: Unable to program CAN1 PIC"},
         "received bad erase response (len:10) : 8 1 9 0 0 1 0 0 ff 1 "},
        {"boot-loader answers without payload",
         cutBootAnswers,
         {"Unable to connect to CAN.", "fatal error: Unable to program CAN1 PIC"}},
    };
    // Twelve program records run from 0x1000 to 0x10B0. The tenth sits at 0x1000 + 16 * 9 =
    // 0x1090, the address in the write failure.
    put(kHostImage, HalTest::hexImage(hostRecords(12)));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        resetPics();
        // The PIC starts in its application firmware, so each run goes all the way into the boot
        // loader.
        hostPic1.setInBootLoader(false);
        c.fault();
        EXPECT_FALSE(program_pic(PIC_LOCALE_CAN1, 0, kHostImage));
        EXPECT_EQ(errors(), c.errors);
        if (c.trace != nullptr) {
            EXPECT_TRUE(log.has(FWM_LOG_DEBUG, c.trace));
        }
        std::vector<uint8_t> const kinds = requestKinds();
        EXPECT_EQ(std::vector<uint8_t>(kinds.end() - 2, kinds.end()), (std::vector<uint8_t>{10, 8}));
        EXPECT_FALSE(daemon.uartMode(1));
        // The next CAN request on the bus is served.
        daemon.setFaults(SimCanFaults());
        uint16_t fw = 0;
        uint16_t bl = 0;
        EXPECT_EQ(get_cpic_info(PIC_LOCALE_CAN1, 0, &fw, &bl), 1);
        // The version is still the baseline 0x0100, because no broken update changed the running
        // firmware.
        EXPECT_EQ(fw, 0x0100);
    }
}

TEST_F(FwmCanPicTest, ModeChangeWaitsTenSecondsMoreForItsAnswer) {
    struct Case {
        char const* name;
        SimCanFaults faults;
        bool result;
        Hal::Time::Duration least;
    };
    SimCanFaults late;
    // An answer that arrives 12 seconds late must still be accepted.
    late.late = std::chrono::seconds(12);
    SimCanFaults silent;
    silent.silent = true;
    Case const cases[] = {
        {"answered after twelve seconds", late, true, std::chrono::seconds(12)},
        {"never answered", silent, false, std::chrono::seconds(15)},
    };
    MoridClientSock sock(kCanSock);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        resetPics();
        daemon.setFaults(c.faults);
        Hal::Time::Duration const before = Hal::Time::now();
        EXPECT_EQ(withClock([&] { return Hal::Fwm::Can::set_uart_program_mode(sock, 1, false); }), c.result);
        // Elapsed time shows how long the call waited: at least 12 seconds for the late answer,
        // and at least 15 before giving up on silence.
        EXPECT_GE(Hal::Time::now() - before, c.least);
        EXPECT_EQ(errors(),
                  c.result ? CanTexts{} : CanTexts{"Exit UART programming mode timed out  (len:0)"});
    }
}

}  // namespace
