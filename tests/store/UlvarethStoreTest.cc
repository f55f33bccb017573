// The Q665 blades' store: the SEEPROM object 0x0021 that the LOP serves on
// the chassis node, through the sub-block engine the key store uses too
// (whose transfers SaskelStoreTest covers in depth).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LogLines.h"
#include "LopFixture.h"
#include "LopStoreKit.h"
#include "SimSaskelStore.h"
#include "base/CommandRunner.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/UlvarethSeepromDev.h"
#include "dev/udev/UdevDevice.h"
#include "svc/store/DiskInitialConfigSvc.h"
#include "svc/store/UlvarethStoreSvc.h"

namespace {

using HalSim::SimSaskelStore;
using namespace LopStoreKit;
typedef Hal::StoreSvc::_appliance_sysinfo_t SysInfo;

// The node and object ids come from the simulator, so the service under test and the simulated
// store address the same object; the GET and SET bodies checked below carry it as the bytes 0x21,
// 0x00.
const uint8_t kChassis = SimSaskelStore::kChassisNode;
const uint16_t kObj = SimSaskelStore::kUlvarethObj;

class UlvarethStore : public LopTest::Fixture {
protected:
    // The simulated store is loaded with pattern(5, 1) from byte 0 before any transfer. The LOP
    // device is built before the SEEPROM reader and the service, which are both constructed from
    // it.
    void SetUp() override {
        LopTest::Fixture::SetUp();
        store.reset(new SimSaskelStore(daemon, kObj, kChassis));
        store->load(0, pattern(5, 1));
        lop.reset(new Hal::MkLopCmdDev<1040>());
        seeprom.reset(new Hal::UlvarethSeepromDev(*lop));
        svc.reset(new Hal::UlvarethStoreSvc(*lop, *seeprom));
    }
    // Objects are dropped in the reverse order of creation: the service and the SEEPROM reader
    // built from *lop go before the LOP device, and the simulated store goes last.
    void TearDown() override {
        svc.reset();
        seeprom.reset();
        lop.reset();
        store.reset();
    }

    // The LOP commands the daemon received, without its header.
    std::vector<Bytes> sent(std::size_t n) {
        // Waits for n datagrams but returns every datagram received since the last clearReceived,
        // so callers check the count themselves.
        EXPECT_TRUE(daemonGot(n));
        std::vector<Bytes> out;
        for (const HalSim::SimLopDatagram& d : daemon.received()) {
            // The first 8 bytes of each datagram are the header; the rest is the command body
            // compared below.
            out.push_back(Bytes(d.bytes.begin() + 8, d.bytes.end()));
        }
        return out;
    }

    HalTest::LogLines log;
    std::unique_ptr<SimSaskelStore> store;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
    std::unique_ptr<Hal::UlvarethSeepromDev> seeprom;
    std::unique_ptr<Hal::UlvarethStoreSvc> svc;
};

TEST_F(UlvarethStore, SubBlocksOfObject0x21OnTheChassisNode) {
    EXPECT_STREQ("Ulvareth Server Storage", svc->getComponentName());
    daemon.clearReceived();
    Bytes v = {7};
    // Address 0x381C is offset 28 from the store's base at 0x3800. With 32-byte sub-blocks, that
    // is the last 4 bytes of sub-block 0 and the first 6 of sub-block 1, hence two GETs and a
    // result joined from two slices. The read replaces v's old contents rather than appending to
    // them.
    EXPECT_EQ(10, svc->read(v, 0x381C, 10));
    Bytes want = slice(pattern(5, 1), 28, 4);
    Bytes next = slice(pattern(5, 1), 32, 6);
    want.insert(want.end(), next.begin(), next.end());
    EXPECT_EQ(want, v);
    std::vector<Bytes> got = sent(2);
    ASSERT_EQ(2u, got.size());
    for (uint8_t n = 0; n < 2; ++n) {
        // Each GET carries command 1, the object, sub-block n and the same fixed request bytes,
        // zero-padded to a 42-byte body.
        Bytes get = {1, 0x21, 0x00, n, 0x10, 0, 0x20, 0, 0, 0};
        get.resize(42, 0);
        EXPECT_EQ(get, got[n]);
    }

    // A change is merged into the sub-block's old contents and set whole.
    daemon.clearReceived();
    Bytes data = text("new");
    // 0x3842 is offset 66, which is bytes 2 to 4 of sub-block 2. The first datagram reads that
    // sub-block back. The second (got[1]) sets its whole 32-byte image with the three new bytes in
    // place.
    EXPECT_EQ(3, svc->write(data, 0x3842));
    got = sent(2);
    ASSERT_EQ(2u, got.size());
    Bytes set = {2, 0x21, 0x00, 2, 0x10, 0, 0x20, 0, 0, 0};
    Bytes image = slice(pattern(5, 1), 64, 32);
    std::copy(data.begin(), data.end(), image.begin() + 2);
    set.insert(set.end(), image.begin(), image.end());
    EXPECT_EQ(set, got[1]);

    // The same bytes again: read, found unchanged, no set.
    store->clearCommands();
    EXPECT_EQ(3, svc->write(data, 0x3842));
    // Only the read of sub-block 2 reaches the store.
    EXPECT_EQ((Cmds{{kRead, 2}}), store->commands());

    // Below the store.
    v = {7};
    // 0x37FF is one byte below the store's base, so both calls return 0, leave v as it was and
    // warn once each.
    EXPECT_EQ(0, svc->read(v, 0x37FF, 4));
    EXPECT_EQ(0, svc->write(data, 0x37FF));
    EXPECT_EQ((Bytes{7}), v);
    EXPECT_EQ((std::vector<std::string>{"Invalid address: 0x37ff", "Invalid address: 0x37ff"}),
              log.with(Hal::LOG_LVL_WARNING));
}

// A sub-block that cannot be read in full ends a transfer with the bytes
// done (zeros in its place would read as stored data, and a zero-filled
// merge would erase the rest of it), and the store ends after sub-block 255
// (no wrap to sub-block 0).
TEST_F(UlvarethStore, TransfersStopAtAFailedSubBlockAndAtTheEndOfTheStore) {
    // One row per transfer. Each row starts from a freshly loaded store with no faults, recorded
    // commands or log lines.
    struct Case {
        const char* what;
        bool write;
        uint32_t address;
        std::size_t length;
        int readFault;  // sub-block whose reads fail, -1 none
        SimSaskelStore::Fault fault;
        ssize_t done;
        Cmds cmds;
        const char* warning;  // the last warning, nullptr for none
    };
    // Worked rows: 0x3810 for 40 bytes is offset 16, so sub-block 0 gives 16 bytes and sub-block 1
    // owes 24. Its 4-byte short reply is discarded and 16 are reported. 0x57F8 is offset 8184, 8
    // bytes before 256 × 32 = 8192, so only sub-block 255 is touched and 8 bytes move. 0x5800 is
    // the end itself and sends nothing.
    const Case cases[] = {
        {"read, sub-block 1 refused",
         false,
         0x3800,
         64,
         1,
         SimSaskelStore::coded(0x2E),
         32,
         {{kRead, 0}, {kRead, 1}},
         "UlvarethStoreSvc read incomplete (actual=0, intended=32) at 0x20"},
        {"read, sub-block 1 short",
         false,
         0x3810,
         40,
         1,
         SimSaskelStore::shortReply(4),
         16,
         {{kRead, 0}, {kRead, 1}},
         "UlvarethStoreSvc read incomplete (actual=4, intended=24) at 0x20"},
        {"read past the end", false, 0x57F8, 16, -1, {}, 8, {{kRead, 255}}, nullptr},
        {"read at the end", false, 0x5800, 4, -1, {}, 0, {}, nullptr},
        {"write, sub-block 1 unreadable",
         true,
         0x3800,
         64,
         1,
         SimSaskelStore::coded(0x2E),
         32,
         {{kRead, 0}, {kWrite, 0}, {kRead, 1}},
         "Write at 0x3800 failed"},
        {"write, sub-block 0 short",
         true,
         0x3805,
         4,
         0,
         SimSaskelStore::shortReply(31),
         0,
         {{kRead, 0}},
         "Write at 0x3805 failed"},
        {"write past the end", true, 0x57F8, 16, -1, {}, 8, {{kRead, 255}, {kWrite, 255}}, nullptr},
    };
    // In the write rows each sub-block is read before it is set. A failed read of sub-block 1
    // therefore stops after sub-block 0 was written (32 done). A short read of sub-block 0 stops
    // before any write (0 done).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store->load(0, pattern(5, 1));
        store->clearFaults();
        store->clearCommands();
        log.clear();
        if (c.readFault >= 0) {
            store->failReads(static_cast<uint8_t>(c.readFault), c.fault);
        }
        // Offset of the transfer within the store, whose first byte sits at address 0x3800.
        std::size_t off = c.address - 0x3800;
        Bytes v;
        if (c.write) {
            Bytes data(c.length, 0xA5);
            EXPECT_EQ(c.done, svc->write(data, c.address));
            Bytes want = pattern(5, 1);
            // Only the first `done` bytes of the written range may change; every byte past them
            // keeps the loaded pattern.
            std::fill(want.begin() + static_cast<std::ptrdiff_t>(off),
                      want.begin() + static_cast<std::ptrdiff_t>(off) + c.done, 0xA5);
            EXPECT_EQ(want, store->bytes());
        } else {
            EXPECT_EQ(c.done, svc->read(v, c.address, static_cast<ssize_t>(c.length)));
            EXPECT_EQ(slice(pattern(5, 1), off, static_cast<std::size_t>(c.done)), v);
        }
        EXPECT_EQ(c.cmds, store->commands());
        std::vector<std::string> warned = log.with(Hal::LOG_LVL_WARNING);
        if (c.warning == nullptr) {
            EXPECT_TRUE(warned.empty());
        } else {
            // Only the last warning line is compared.
            EXPECT_EQ(c.warning, warned.empty() ? std::string() : warned.back());
        }
    }
}

TEST_F(UlvarethStore, FailuresOtherThanTheLopsAreNamedForTheStore) {
    // With the daemon stopped, the LOP calls fail. The service reports each failure as false and
    // logs one warning prefixed with its own name.
    daemon.stop();
    Hal::ByteStream block(32, 1);
    Hal::ByteStream got;
    EXPECT_FALSE(svc->read_sub_block(got, 3));
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(svc->write_sub_block(block, 3));
    // An empty block is accepted without any warning, which is why exactly two lines are expected.
    EXPECT_TRUE(svc->write_sub_block(Hal::ByteStream(), 3));
    std::vector<std::string> warned = log.with(Hal::LOG_LVL_WARNING);
    ASSERT_EQ(2u, warned.size());
    EXPECT_EQ(0u, warned[0].find("UlvarethStoreSvc read exception: "));
    EXPECT_EQ(0u, warned[1].find("UlvarethStoreSvc write exception: "));
}

TEST_F(UlvarethStore, TheRecordHoldsOnlyTheChassisPartNumber) {
    const std::string longPart = "400-0217-03-ABCDEFGHIJ";
    struct Case {
        const char* what;
        HalSim::SimLopAnswer answer;
        std::string part;
        const char* logged;
    };
    const Case cases[] = {
        {"part number", {0, 0, text("400-0217-03")}, "400-0217-03", "Chassis part num:400-0217-03"},
        {"cut to 19",
         {0, 0, text(longPart)},
         longPart.substr(0, 19),
         "Chassis part num:400-0217-03-ABCDEFGHIJ"},
        {"not programmed", {1, 0x13, {}}, "", "unable to read part#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer to LOP command 104 on the chassis node supplies the part number text, or an
        // error reply for the unprogrammed row.
        daemon.setAnswer(104, kChassis, 0, c.answer);
        // A fresh SEEPROM reader: its texts are kept once read.
        Hal::UlvarethSeepromDev reader(*lop);
        Hal::UlvarethStoreSvc fresh(*lop, reader);
        log.clear();
        SysInfo info;
        // Filling with 0xAA shows that readSysInfo clears the whole record: every byte outside the
        // part number at offset 160 must come back 0.
        std::memset(&info, 0xAA, sizeof info);
        EXPECT_EQ(338, fresh.readSysInfo(info));
        Bytes want(sizeof info, 0);
        // The record keeps at most 19 characters of the part number, while the debug line shows it
        // whole, as the "cut to 19" row checks.
        std::copy(c.part.begin(), c.part.end(), want.begin() + 160);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&info);
        EXPECT_EQ(want, Bytes(p, p + sizeof info));
        EXPECT_EQ(std::vector<std::string>{c.logged}, log.with(Hal::LOG_LVL_DEBUG, c.logged));
    }
}

TEST_F(UlvarethStore, TakesUsbDisksForInitialConfiguration) {
    // The initial-configuration service handed out is a DiskInitialConfigSvc.
    EXPECT_NE(nullptr, dynamic_cast<Hal::DiskInitialConfigSvc*>(svc->getInitialConfigSvc()));
    const struct {
        const char* record;
        bool usb;
    } cases[] = {
        {"N: sdb1\nE: ID_BUS=usb\n", true},
        {"N: sda1\nE: ID_BUS=ata\n", false},
        {"N: sdc1\n", false},
    };
    // The recording runner stands in for the udev query, so each row's text is the device record
    // the service sees. Only a record with ID_BUS=usb is taken; one without an ID_BUS line is
    // refused.
    Hal::Cmd::ScopedRecordingRunner cmd;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        cmd.rec().setResult(0, c.record);
        Hal::UdevDevice dev;
        ASSERT_TRUE(dev.initializeFromDevPath("/dev/sdx1"));
        EXPECT_EQ(c.usb, svc->canLoadInitialConfigFromDevice(dev));
    }
}

}  // namespace
