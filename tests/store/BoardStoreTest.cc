// The stores on the board's own I2C EEPROMs: the Pendrax SEEPROM behind the
// multiplexer at 0x71, the switch card's SEEPROM at 0x52 and the R92's byte
// registers at 0x57.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "I2cFixture.h"
#include "base/CommandRunner.h"
#include "core/SvcErr.h"
#include "dev/i2c/I2cDev.h"
#include "dev/i2c/SeepromDev.h"
#include "dev/i2c/TKVSeeprom.h"
#include "dev/udev/UdevDevice.h"
#include "svc/store/Gv867StoreSvc.h"
#include "svc/store/PendraxStoreSvc.h"
#include "svc/store/SccpStoreSvc.h"

namespace I2cTest {
namespace {

typedef Hal::StoreSvc::_appliance_sysinfo_t SysInfo;

// 338 bytes that differ from their neighbours, unprintable ones and zeros
// among them.
Bytes recordImage() {
    Bytes b(sizeof(SysInfo));
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    return b;
}

Bytes bytesOf(const SysInfo& info) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&info);
    return Bytes(p, p + sizeof info);
}

class BoardStores : public I2cFixture {
protected:
    BoardStores() {
        bus0.attach(0x71, &mux);
        mux.attach(4, 0x50, &pendrax);
        bus1.attach(0x52, &sccp);
        bus0.attach(0x57, &regs);
        pendrax.load(128, recordImage());
        sccp.load(128, recordImage());
    }

    Hal::Hw::SimI2cMux mux;
    Hal::Hw::SimI2cEeprom pendrax;
    Hal::Hw::SimI2cEeprom sccp;
    Hal::Hw::SimI2cRegisters regs;
};

// The two stores that keep the record as an image at offset 128.
struct ImageStore {
    const char* name;
    std::function<Hal::StoreSvc*()> make;
    unsigned addr;          // the EEPROM's address on its bus
    bool onBus1;            // "/dev/i2c/0" rather than "/dev/i2c-0"
    int failsAfterRetries;  // failed transfers that make one byte unreadable
    int goodFirst;          // transfers that go through first: the bytes before it
    std::function<void(Hal::StoreSvc&, SysInfo&)> expectReadError;
};

const ImageStore kImageStores[] = {
    {"Pendrax Server Storage", [] { return new Hal::PendraxStoreSvc; }, 0x50, false, 5, 200,
     [](Hal::StoreSvc& s, SysInfo& i) { EXPECT_THROW(s.readSysInfo(i), Hal::TKVSeepromRdErr); }},
    {"Sccp Server Storage", [] { return new Hal::SccpStoreSvc; }, 0x52, true, 1, 5,
     [](Hal::StoreSvc& s, SysInfo& i) { EXPECT_THROW(s.readSysInfo(i), Hal::SeepromRdErr); }},
};

TEST_F(BoardStores, TheRecordIsTheImageAt128AndAnUnreadableByteLeavesItAlone) {
    for (const ImageStore& k : kImageStores) {
        SCOPED_TRACE(k.name);
        Hal::Hw::SimI2cBus& bus = k.onBus1 ? bus1 : bus0;
        std::unique_ptr<Hal::StoreSvc> store(k.make());
        EXPECT_STREQ(k.name, store->getComponentName());

        SysInfo info;
        std::memset(&info, 0x5A, sizeof info);
        EXPECT_EQ(338, store->readSysInfo(info));
        EXPECT_EQ(recordImage(), bytesOf(info));

        // One byte in the middle of the record stays unreadable: the
        // device's error, and the caller's record as it was.
        std::memset(&info, 0x5A, sizeof info);
        bus.failTransfers(k.addr, k.failsAfterRetries, k.goodFirst);
        k.expectReadError(*store, info);
        EXPECT_EQ(Bytes(sizeof info, 0x5A), bytesOf(info));
        bus.failTransfers(k.addr, 0);

        // Raw bytes by EEPROM offset.
        Bytes v = {9, 9};
        EXPECT_EQ(4, store->read(v, 130, 4));
        const Bytes image = recordImage();
        EXPECT_EQ(Bytes(image.begin() + 2, image.begin() + 6), v);
        Bytes data = {0xA1, 0xA2, 0xA3};
        EXPECT_EQ(3, store->write(data, 0x600));
        Hal::Hw::SimI2cEeprom& eeprom = k.onBus1 ? sccp : pendrax;
        EXPECT_EQ(0xA1, eeprom.at(0x600));
        EXPECT_EQ(0xA3, eeprom.at(0x602));
    }
    // The Pendrax multiplexer is switched back off after each transfer.
    EXPECT_EQ(0, mux.control());
}

TEST_F(BoardStores, PendraxTakesNoInitialConfiguration) {
    Hal::PendraxStoreSvc store;
    EXPECT_EQ(nullptr, store.getInitialConfigSvc());
    Hal::Cmd::ScopedRecordingRunner cmd;
    cmd.rec().setResult(0, "N: sdb1\nE: ID_BUS=usb\n");
    Hal::UdevDevice dev;
    ASSERT_TRUE(dev.initializeFromDevPath("/dev/sdb1"));
    EXPECT_FALSE(store.canLoadInitialConfigFromDevice(dev));
}

// The command byte of each transfer to the R92's EEPROM.
std::vector<unsigned> commandsTo(Hal::Hw::SimI2cBus& bus) {
    std::vector<unsigned> out;
    for (const auto& t : bus.trace()) {
        if (!t.msgs.empty() && t.msgs[0].addr == Hal::Gv867StoreSvc::kAddr && !t.msgs[0].data.empty()) {
            out.push_back(t.msgs[0].data[0]);
        }
    }
    return out;
}

class Gv867Store : public BoardStores {
protected:
    Gv867Store() {
        for (unsigned r = 0; r < 256; ++r) {
            regs.set(static_cast<uint8_t>(r), static_cast<uint8_t>(r ^ 0x5A));
        }
    }
    Hal::Gv867StoreSvc store;
};

TEST_F(Gv867Store, ReadsAppendOneRegisterATransferOnEightBitRegisters) {
    EXPECT_STREQ("Gv867 Server Storage", store.getComponentName());
    bus0.clearTrace();
    Bytes v = {1, 2};
    EXPECT_EQ(4, store.read(v, 0x1FE, 4));
    EXPECT_EQ((Bytes{1, 2, 0xFE ^ 0x5A, 0xFF ^ 0x5A, 0x00 ^ 0x5A, 0x01 ^ 0x5A}), v);
    EXPECT_EQ((std::vector<unsigned>{0xFE, 0xFF, 0x00, 0x01}), commandsTo(bus0));

    for (ssize_t length : {0, -3}) {
        bus0.clearTrace();
        EXPECT_EQ(length, store.read(v, 0x10, length));
        EXPECT_EQ(6u, v.size());
        EXPECT_TRUE(bus0.trace().empty());
    }

    Bytes data = {0xC1, 0xC2, 0xC3};
    EXPECT_EQ(3, store.write(data, 0xFFFF));
    EXPECT_EQ(0xC1, regs.get(0xFF));
    EXPECT_EQ(0xC2, regs.get(0x00));
    EXPECT_EQ(0xC3, regs.get(0x01));
    Bytes none;
    EXPECT_EQ(0, store.write(none, 0));

    // The bus's error after the retries, a second apart.
    regs.setNak(true);
    EXPECT_THROW(store.read(v, 0, 1), Hal::I2cFileIoErr);
    EXPECT_THROW(store.write(data, 0), Hal::I2cFileIoErr);
    EXPECT_EQ(std::chrono::seconds(8), slept());
}

TEST_F(Gv867Store, TheRecordGetsOnlyItsSerialAndPartNumbers) {
    SysInfo info;
    std::memset(&info, 'Z', sizeof info);
    EXPECT_EQ(338, store.readSysInfo(info));
    Bytes want(sizeof info, 'Z');
    for (unsigned i = 0; i < 19; ++i) {
        want[60 + i] = static_cast<uint8_t>(i ^ 0x5A);
        want[160 + i] = static_cast<uint8_t>((20 + i) ^ 0x5A);
    }
    want[79] = 0;
    want[179] = 0;
    EXPECT_EQ(want, bytesOf(info));
    // Register 19 is read and logged, then its place is the terminator.
    std::string serialLine = "Reading serial#: ";
    for (unsigned i = 0; i < 20; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x ", i ^ 0x5A);
        serialLine += hex;
    }
    EXPECT_EQ(std::vector<std::string>{serialLine}, log.with(Hal::LOG_LVL_DEBUG, "Reading serial#"));
    EXPECT_EQ(1u, log.with(Hal::LOG_LVL_DEBUG, "Reading part#: 4e 4f ").size());

    // A register that stays unreadable ends it with the bytes so far.
    std::memset(&info, 'Z', sizeof info);
    bus0.failTransfers(Hal::Gv867StoreSvc::kAddr, 5, 3);
    EXPECT_THROW(store.readSysInfo(info), Hal::I2cFileIoErr);
    want.assign(sizeof info, 'Z');
    for (unsigned i = 0; i < 3; ++i) {
        want[60 + i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    EXPECT_EQ(want, bytesOf(info));
}

}  // namespace
}  // namespace I2cTest
