/*
 * Tests the service's reads of board SEEPROM items. PCN levels are built little-endian from up to
 * four bytes and logged, or logged at debug level when the item is absent. Text items are copied
 * byte for byte, zero bytes included, and the system serial keeps its last seven bytes. An
 * unreadable record throws and leaves the output string as it was. board() rebuilds the SEEPROM
 * accessor and service before loading a record, so nothing cached from an earlier case is used.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BladePlatformFixture.h"

namespace {

using namespace BladePlatformTest;
using Hal::VoltranePlatformSvc;

// Device addresses of the main board and mezzanine SEEPROMs.
const uint8_t kMain = 0xA6;
const uint8_t kMezz = 0xA2;
const uint8_t kBoardDev = 0xA4;  // annunciator, fan tray, and the chassis of a 4-slot chassis
const uint8_t kAnnunPic = 0x50;  // on bus 2

class Identity : public ServiceFixture<> {
protected:
    void SetUp() override {
        ServiceFixture<>::SetUp();
        // Creates the annunciator PIC on bus 2, whose SEEPROM several cases load.
        sim->pic(2, kAnnunPic);
    }
    // A fresh accessor and service, so that every record is read again.
    void board(uint8_t bus, uint8_t pic, uint8_t device, const std::vector<SimSeepromField>& fields) {
        svc.reset();
        seeprom.reset(new Hal::VoltraneSeeprom(*bus1, *bus2, seepromDev, *cpld));
        makeSvc();
        // One segment with a default header and the given items, at offset 0 of the device.
        load(bus, pic, device, 0, SimChassisCan::segment(SimSegmentHeader(), fields));
        // Cleared so only lines logged by the call under test are checked.
        log.clear();
    }
};

TEST_F(Identity, PcnLevelsAreLittleEndianAndLogged) {
    struct Case {
        const char* name;
        uint8_t bus, pic, device;
        uint32_t (VoltranePlatformSvc::*get)();
        std::vector<SimSeepromField> fields;
        uint32_t value;
        Hal::LogLevel level;
        const char* line;
    } const cases[] = {
        // clang-format off
        {"mezzanine", 1, kOwn, kMezz, &VoltranePlatformSvc::getMezzaninePCNLevel,
         {{0x0100, {0x34, 0x12}}}, 0x1234, Hal::LOG_LVL_INFO, "Mezzanine PCN level: 0x1234\n"},
        {"main board, four bytes", 1, kOwn, kMain, &VoltranePlatformSvc::getMainboardPCNLevel,
         {{0x0100, {1, 2, 3, 4}}}, 0x04030201, Hal::LOG_LVL_INFO, "Gastrel PCN level: 0x4030201\n"},
        {"longer item counts its first four", 1, kOwn, kMain, &VoltranePlatformSvc::getMainboardPCNLevel,
         {{0x0100, {1, 2, 3, 4, 5, 6}}}, 0x04030201, Hal::LOG_LVL_INFO, "Gastrel PCN level: 0x4030201\n"},
        {"empty item", 1, kFanPic, kBoardDev, &VoltranePlatformSvc::getFanTrayPCNLevel,
         {{0x0100, {}}}, 0, Hal::LOG_LVL_INFO, "Fan Tray PCN level: 0x0\n"},
        {"absent", 2, kAnnunPic, kBoardDev, &VoltranePlatformSvc::getAnnunciatorPCNLevel,
         {{0x0103, {1}}}, 0, Hal::LOG_LVL_DEBUG, "No Annunciator PCN level found\n"},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board(c.bus, c.pic, c.device, c.fields);
        // Calls the case's getter through its member pointer. A six-byte item yields 0x04030201
        // from bytes 1..4, and an empty item yields 0.
        EXPECT_EQ(c.value, (svc.get()->*c.get)());
        EXPECT_TRUE(log.has(c.level, c.line));
    }
}

TEST_F(Identity, TextItemsAreTakenByteForByte) {
    typedef void (VoltranePlatformSvc::*Get)(std::string&);
    // Built with an explicit length so the zero byte and the "-12" after it stay in the string.
    const std::string withZero("40\0-12", 6);
    struct Case {
        const char* name;
        uint8_t bus, pic, device;
        Get get;
        std::vector<SimSeepromField> fields;
        std::string value;
    } const cases[] = {
        // clang-format off
        {"serial of 12 bytes", 2, kAnnunPic, kBoardDev, &VoltranePlatformSvc::getSystemSerialId,
         {{0x0200, text("ABCDEFGHIJKL")}}, "FGHIJKL"},
        {"serial of 7 bytes", 2, kAnnunPic, kBoardDev, &VoltranePlatformSvc::getSystemSerialId,
         {{0x0200, text("1234567")}}, "1234567"},
        {"serial of 6 bytes", 2, kAnnunPic, kBoardDev, &VoltranePlatformSvc::getSystemSerialId,
         {{0x0200, text("123456")}}, ""},
        {"no chassis id", 2, kAnnunPic, kBoardDev, &VoltranePlatformSvc::getChassisId,
         {{0x0200, text("x")}}, "chs000001s"},
        {"empty chassis id", 2, kAnnunPic, kBoardDev, &VoltranePlatformSvc::getChassisId,
         {{0x0102, {}}}, ""},
        {"main board id", 1, kOwn, kMain, &VoltranePlatformSvc::getMainboardId,
         {{0x0101, text("MB-7")}}, "MB-7"},
        {"400 level with a zero byte", 1, kOwn, kMezz, &VoltranePlatformSvc::getMezzanine400Level,
         {{0x0104, text(withZero)}}, withZero},
        {"no 400 level", 2, kAnnunPic, kBoardDev, &VoltranePlatformSvc::getAnnunciator400Level,
         {}, ""},
        {"fan tray serial", 1, kFanPic, kBoardDev, &VoltranePlatformSvc::getFanTrayASN,
         {{0x0103, text("FT-1")}}, "FT-1"},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board(c.bus, c.pic, c.device, c.fields);
        // Starts non-empty so cases expecting "" show the output is replaced. A 12-byte serial
        // keeps its last seven bytes, and a 6-byte one yields "".
        std::string out = "old";
        (svc.get()->*c.get)(out);
        EXPECT_EQ(c.value, out);
    }
}

TEST_F(Identity, UnreadableRecordLeavesTheOutputAlone) {
    board(1, kOwn, kMain, {});  // the fan tray keeps its blank SEEPROM
    std::string out = "old";
    // Reading the fan tray's blank SEEPROM throws DevIOErr.
    EXPECT_NE("", thrownText<Hal::DevIOErr>([&] { svc->getFanTrayASN(out); }));
    EXPECT_EQ("old", out);
}

}  // namespace
