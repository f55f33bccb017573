/*
 * Checks SaskelStoreSvc, which reaches a lights-out processor's store through an MkLopCmdDev and a
 * SaskelSeepromDev, against a simulated store seeded with pattern(7, 3). The cases put the store
 * between 0x3800 and 0x5800, in sub-blocks of 32 bytes, so 256 of them. Each test checks the count
 * returned, the bytes moved, the sub-block commands the simulation saw and the warnings logged. A
 * read takes one command per sub-block it touches. A write reads each sub-block and writes it back
 * only if it changed. Both stop at the first failing sub-block or at the end of the store. System
 * information comes from the daemon's answers to requests 104 and 105.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "LogLines.h"
#include "LopFixture.h"
#include "LopStoreKit.h"
#include "SimSaskelSeeprom.h"
#include "SimSaskelStore.h"
#include "base/CommandRunner.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/SaskelSeepromDev.h"
#include "dev/udev/UdevDevice.h"
#include "svc/store/DiskInitialConfigSvc.h"
#include "svc/store/SaskelStoreSvc.h"

namespace {

using HalSim::SimSaskelStore;
using namespace LopStoreKit;

// The store's first address; the store offset of an address is address - kBase.
const uint32_t kBase = 0x3800;
const std::size_t kSize = SimSaskelStore::kSize;

class SaskelStore : public LopTest::Fixture {
protected:
    // The service is built on the seeprom device, which is built on lop, so the construction order
    // matters. The simulated store must exist and be loaded before any request can reach it.
    void SetUp() override {
        LopTest::Fixture::SetUp();
        HalSim::addSaskelSeepromObjects(daemon);
        store.reset(new SimSaskelStore(daemon));
        store->load(0, pattern(7, 3));
        lop.reset(new Hal::MkLopCmdDev<1040>());
        seeprom.reset(new Hal::SaskelSeepromDev(*lop));
        svc.reset(new Hal::SaskelStoreSvc(*lop, *seeprom));
    }
    // Releases objects in the reverse of construction order, so each object goes before the ones
    // it was built on.
    void TearDown() override {
        svc.reset();
        seeprom.reset();
        lop.reset();
        store.reset();
    }

    std::vector<std::string> warnings() const { return log.with(Hal::LOG_LVL_WARNING); }

    HalTest::LogLines log;
    std::unique_ptr<SimSaskelStore> store;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
    std::unique_ptr<Hal::SaskelSeepromDev> seeprom;
    std::unique_ptr<Hal::SaskelStoreSvc> svc;
};

TEST_F(SaskelStore, ReadsTakeOneCommandPerSubBlockAndEndWithTheStore) {
    struct Case {
        uint32_t address;
        ssize_t length;
        Cmds cmds;
        std::size_t from;  // the store offset the bytes come from
        std::size_t got;
    };
    // As a worked case, 0x3810 with length 40 starts at offset 0x10 in sub-block 0 and ends at
    // 0x37 in sub-block 1, so it takes two reads. 0x57F0 with length 40 is in sub-block 255, where
    // only 16 bytes remain.
    const Case cases[] = {
        {0x3810, 40, {{kRead, 0}, {kRead, 1}}, 0x10, 40},
        {0x3800, 0, {}, 0, 0},
        {0x3800, 64, {{kRead, 0}, {kRead, 1}}, 0, 64},
        {0x381F, 2, {{kRead, 0}, {kRead, 1}}, 0x1F, 2},
        // The last sub-block ends the store: no wrap to sub-block 0.
        {0x57F0, 40, {{kRead, 255}}, 0x1FF0, 16},
        {0x57FF, 1, {{kRead, 255}}, 0x1FFF, 1},
        {0x5800, 4, {}, 0, 0},
        {0x3800, -1, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        store->clearCommands();
        // v starts with three bytes of 0xEE, yet it must equal the slice afterwards. So an
        // in-range read, even an empty one or one at the end, replaces the caller's bytes.
        Bytes v(3, 0xEE);
        EXPECT_EQ(static_cast<ssize_t>(c.got), svc->read(v, c.address, c.length));
        EXPECT_EQ(slice(pattern(7, 3), c.from, c.got), v);
        EXPECT_EQ(c.cmds, store->commands());
    }
    EXPECT_TRUE(warnings().empty());

    // Below the store: refused, and the caller's bytes stay.
    Bytes v(3, 0xEE);
    EXPECT_EQ(0, svc->read(v, 0x37FF, 4));
    EXPECT_EQ(Bytes(3, 0xEE), v);
    EXPECT_EQ(std::vector<std::string>{"Invalid address: 0x37ff"}, warnings());
}

TEST_F(SaskelStore, AReadEndsAtTheFirstSubBlockThatFailsOrComesBackShort) {
    struct Case {
        const char* what;
        uint8_t subBlock;
        SimSaskelStore::Fault fault;
        std::size_t got;  // of a read of 0x3800, 64
    };
    // A read of 64 bytes from 0x3800 covers sub-blocks 0 and 1. A fault on 1 keeps the 32 bytes of
    // sub-block 0, and a fault on 0 gives nothing. Even 31 bytes of 32 count for nothing, so a
    // partial sub-block is never handed out.
    const Case cases[] = {
        {"coded error on 1", 1, SimSaskelStore::coded(0x2E), 32},
        {"short on 1", 1, SimSaskelStore::shortReply(16), 32},
        {"no data on 1", 1, SimSaskelStore::shortReply(0), 32},
        {"coded error on 0", 0, SimSaskelStore::coded(0x13), 0},
        {"31 bytes on 0", 0, SimSaskelStore::shortReply(31), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store->clearFaults();
        store->failReads(c.subBlock, c.fault);
        log.clear();
        Bytes v;
        EXPECT_EQ(static_cast<ssize_t>(c.got), svc->read(v, kBase, 64));
        EXPECT_EQ(slice(pattern(7, 3), 0, c.got), v);
        EXPECT_TRUE(warnings().empty());
    }
    // The coded error is told at debug level, with the sub-block.
    store->clearFaults();
    // A read of 96 bytes covers sub-blocks 0 to 2. A fault on 2 ends it at 64 bytes, and the
    // mismatch is reported at store offset 0x40, which is 2 * 32.
    store->failReads(2, SimSaskelStore::coded(0x2E));
    log.clear();
    Bytes v;
    EXPECT_EQ(64, svc->read(v, kBase, 96));
    std::vector<std::string> told = log.with(Hal::LOG_LVL_DEBUG, "sub object=0x2 read result : ");
    ASSERT_EQ(1u, told.size());
    EXPECT_NE(std::string::npos, told[0].find("(error code:0x2e)"));
    EXPECT_EQ(std::vector<std::string>{"Read length mismatch (actual=0, intended=32) at 0x40"},
              log.with(Hal::LOG_LVL_DEBUG, "Read length mismatch"));
}

TEST_F(SaskelStore, RequestsCarryTheWholeSubBlockOnTheWire) {
    // The first request reads a single byte at offset 0x45, in sub-block 2. The write of 9 bytes
    // at offset 0x40 reads the same sub-block and then writes it, so three datagrams are expected.
    daemon.clearReceived();
    Bytes v;
    ASSERT_EQ(1, svc->read(v, kBase + 0x45, 1));
    Bytes data = text("new bytes");
    ASSERT_EQ(9, svc->write(data, kBase + 0x40));
    // The daemon records a command once it has answered it.
    ASSERT_TRUE(daemonGot(3));
    std::vector<HalSim::SimLopDatagram> got = daemon.received();
    ASSERT_EQ(3u, got.size());
    // The first eight bytes of each datagram are skipped; the comparison starts after them.
    const std::size_t hdr = 8;
    Bytes readReq = {1, 0x73, 0x01, 2, 0xFF, 0, 32, 0, 0, 0};
    // A read request is the ten-byte header followed by 32 zero bytes, so it has the size of a
    // write that carries a whole sub-block.
    readReq.resize(42, 0);
    EXPECT_EQ(readReq, Bytes(got[0].bytes.begin() + hdr, got[0].bytes.end()));
    EXPECT_EQ(readReq, Bytes(got[1].bytes.begin() + hdr, got[1].bytes.end()));
    Bytes writeReq = {2, 0x73, 0x01, 2, 0xFF, 0, 32, 0, 0, 0};
    // A write carries the whole 32-byte sub-block: the old contents with the first nine bytes
    // replaced by the data.
    Bytes image = slice(pattern(7, 3), 0x40, 32);
    std::copy(data.begin(), data.end(), image.begin());
    writeReq.insert(writeReq.end(), image.begin(), image.end());
    EXPECT_EQ(writeReq, Bytes(got[2].bytes.begin() + hdr, got[2].bytes.end()));
}

TEST_F(SaskelStore, WritesSendOnlyChangedSubBlocksAndStopWithTheBytesDone) {
    struct Case {
        const char* what;
        uint32_t address;
        std::size_t size;
        bool sameBytes;  // the data equals what is stored
        int readFault;   // sub-block whose read fails, -1 none
        int writeFault;  // sub-block whose write fails, -1 none
        ssize_t done;
        Cmds cmds;
        const char* warning;  // nullptr: none
    };
    // As a worked case, 0x3820 with 33 bytes covers all of sub-block 1 and one byte of sub-block
    // 2. If the write of sub-block 2 fails, 32 bytes are done and the warning names the request's
    // address. When the data is the same as what is stored, no write is sent, so a failing write
    // on that sub-block is never met.
    const Case cases[] = {
        {"unchanged", 0x3805, 10, true, -1, -1, 10, {{kRead, 0}}, nullptr},
        {"two sub-blocks",
         0x3820,
         33,
         false,
         -1,
         -1,
         33,
         {{kRead, 1}, {kWrite, 1}, {kRead, 2}, {kWrite, 2}},
         nullptr},
        {"second write fails",
         0x3820,
         33,
         false,
         -1,
         2,
         32,
         {{kRead, 1}, {kWrite, 1}, {kRead, 2}, {kWrite, 2}},
         "Write at 0x3820 failed"},
        {"unreadable old contents",
         0x3800,
         64,
         false,
         1,
         -1,
         32,
         {{kRead, 0}, {kWrite, 0}, {kRead, 1}},
         "Write at 0x3800 failed"},
        {"unchanged over a failing write", 0x3820, 32, true, -1, 1, 32, {{kRead, 1}}, nullptr},
        // The end of the store ends the write: no wrap to sub-block 0.
        {"past the end", 0x57F0, 32, false, -1, -1, 16, {{kRead, 255}, {kWrite, 255}}, nullptr},
        {"at the end", 0x5800, 4, false, -1, -1, 0, {}, nullptr},
        {"nothing", 0x3800, 0, false, -1, -1, 0, {}, nullptr},
        {"below the store", 0x37FF, 4, false, -1, -1, 0, {}, "Invalid address: 0x37ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a freshly loaded store with no faults, no commands and an empty
        // log, so that cases do not affect one another.
        store->load(0, pattern(7, 3));
        store->clearFaults();
        store->clearCommands();
        log.clear();
        if (c.readFault >= 0) {
            store->failReads(static_cast<uint8_t>(c.readFault), SimSaskelStore::coded(0x2E));
        }
        if (c.writeFault >= 0) {
            store->failWrites(static_cast<uint8_t>(c.writeFault), SimSaskelStore::coded(0x2E));
        }
        // Addresses below the store count as offset 0. These cases do nothing, so want stays the
        // plain pattern.
        std::size_t off = c.address >= kBase ? c.address - kBase : 0;
        Bytes data(c.size);
        for (std::size_t i = 0; i < c.size; ++i) {
            // Unless sameBytes is set, the bytes 0xA0 ^ i are meant to differ from the stored
            // pattern, so every sub-block they reach counts as changed.
            data[i] = c.sameBytes ? pattern(7, 3)[off + i] : static_cast<uint8_t>(0xA0 ^ i);
        }
        EXPECT_EQ(c.done, svc->write(data, c.address));
        EXPECT_EQ(c.cmds, store->commands());
        Bytes want = pattern(7, 3);
        // Only the first done bytes may change. Sub-blocks after the one that failed must keep
        // their old contents.
        for (ssize_t i = 0; i < c.done; ++i) {
            want[off + static_cast<std::size_t>(i)] = data[static_cast<std::size_t>(i)];
        }
        EXPECT_EQ(want, store->bytes());
        std::vector<std::string> warned = warnings();
        if (c.warning == nullptr) {
            EXPECT_TRUE(warned.empty());
        } else {
            EXPECT_EQ(c.warning, warned.empty() ? std::string() : warned.back());
        }
    }
}

// Random transfers against a byte array of the whole store, with a
// sub-block now and then failing its reads or its writes.
TEST_F(SaskelStore, RandomTransfersAgreeWithAByteArray) {
    // The fixed seed makes the 300 rounds the same on every run. model carries the expected
    // contents across rounds, because the store is never reloaded.
    std::mt19937 rng(61);
    Bytes model = pattern(7, 3);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        store->clearFaults();
        // In about one round in ten each, a sub-block gets a read fault or a write fault. A short
        // reply is at most 31 bytes, so it always counts as a failed read.
        int readFault = pick(0, 9) == 0 ? pick(0, 255) : -1;
        int writeFault = pick(0, 9) == 0 ? pick(0, 255) : -1;
        if (readFault >= 0) {
            store->failReads(static_cast<uint8_t>(readFault), pick(0, 1)
                                                                  ? SimSaskelStore::coded(0x2E)
                                                                  : SimSaskelStore::shortReply(pick(0, 31)));
        }
        if (writeFault >= 0) {
            store->failWrites(static_cast<uint8_t>(writeFault), SimSaskelStore::coded(0x2E));
        }
        // Mostly near a few hot sub-blocks, so that faults are met.
        uint32_t address = pick(0, 3) == 0 ? static_cast<uint32_t>(pick(0x37F0, 0x5810))
                                           : kBase + static_cast<uint32_t>(pick(0, 3)) * 0x800 +
                                                 static_cast<uint32_t>(pick(0, 40));
        if (readFault >= 0 && pick(0, 1) == 0) {
            // This aims to start just before the faulty sub-block. With fault 0 it lands below the
            // store, where every transfer gives 0.
            address = kBase + static_cast<uint32_t>(readFault) * 32 - static_cast<uint32_t>(pick(0, 40));
        }
        std::size_t length = static_cast<std::size_t>(pick(0, 100));
        // off wraps around when address is below kBase, so it is only used once address >= kBase
        // has been checked.
        std::size_t off = address - kBase;
        if (pick(0, 1) == 0) {
            // What the model expects: up to the end of the store or the
            // start of the faulty sub-block, none of whose bytes count.
            std::size_t n = 0;
            if (address >= kBase) {
                while (n < length && off + n < kSize && static_cast<int>((off + n) / 32) != readFault) {
                    ++n;
                }
            }
            Bytes v;
            ssize_t got = svc->read(v, address, static_cast<ssize_t>(length));
            ASSERT_EQ(static_cast<ssize_t>(n), got);
            if (address >= kBase) {
                ASSERT_EQ(slice(model, off, n), v);
            }
        } else {
            Bytes data(length);
            for (uint8_t& b : data) {
                // Often the stored byte, so that unchanged sub-blocks occur.
                b = static_cast<uint8_t>(pick(0, 2) == 0 ? pick(0, 255) : 0);
            }
            std::size_t n = 0;
            if (address >= kBase) {
                // The model walks the data in chunks that each end at a sub-block boundary. For
                // example, offset 0x1E with length 10 gives chunks of 2 and 8. A read fault stops
                // the write before that sub-block, because the old contents are needed. A write
                // fault stops it only if the chunk differs from model.
                for (std::size_t i = 0; i < length && off + i < kSize;) {
                    std::size_t sub = (off + i) / 32;
                    std::size_t chunk = std::min(length - i, 32 - (off + i) % 32);
                    if (static_cast<int>(sub) == readFault) {
                        break;
                    }
                    bool same = std::equal(data.begin() + static_cast<std::ptrdiff_t>(i),
                                           data.begin() + static_cast<std::ptrdiff_t>(i + chunk),
                                           model.begin() + static_cast<std::ptrdiff_t>(off + i));
                    if (!same && static_cast<int>(sub) == writeFault) {
                        break;
                    }
                    std::copy(data.begin() + static_cast<std::ptrdiff_t>(i),
                              data.begin() + static_cast<std::ptrdiff_t>(i + chunk),
                              model.begin() + static_cast<std::ptrdiff_t>(off + i));
                    i += chunk;
                    // The count returned is the end of the last chunk written, so a failure
                    // mid-write leaves n at a sub-block boundary or at the start.
                    n = i;
                }
            }
            ASSERT_EQ(static_cast<ssize_t>(n), svc->write(data, address));
            ASSERT_EQ(model, store->bytes());
        }
    }
}

TEST_F(SaskelStore, SystemInformationIsTheChassisIdentityOrNothing) {
    struct Case {
        const char* what;
        HalSim::SimLopAnswer part;
        HalSim::SimLopAnswer serial;
        ssize_t result;
        std::string wantPart;
        std::string wantSerial;
    };
    // The long texts are cut to 19 and 39 characters, with the rest of each field zero.
    const std::string longPart = "400-0217-03-ABCDEFGHIJ";
    const std::string longSerial(45, 'S');
    const Case cases[] = {
        {"part refused", HalSim::seepromNotProgrammed(), {0, 0, text("CH1C40021")}, 0, "", ""},
        {"both", {0, 0, text("400-0217-03")}, {0, 0, text("CH1C40021")}, 338, "400-0217-03", "CH1C40021"},
        {"long texts cut",
         {0, 0, text(longPart)},
         {0, 0, text(longSerial)},
         338,
         longPart.substr(0, 19),
         longSerial.substr(0, 39)},
        {"serial refused", {0, 0, text("400-0217-03")}, HalSim::seepromNotProgrammed(), 0, "", ""},
        {"part absent", HalSim::seepromAbsent(), {0, 0, text("CH1C40021")}, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The part number is answered with c.part. The serial number goes through a handler, so
        // the test can count whether it was asked for at all.
        daemon.setAnswer(104, 0xFF, 0, c.part);
        // Counted as asked, before the answer goes out.
        int serialAsked = 0;
        daemon.setHandler(105, 0xFF, [&](uint8_t, uint8_t, const Bytes&) {
            ++serialAsked;
            return c.serial;
        });
        // A fresh SEEPROM reader: its texts are cached once read.
        Hal::SaskelSeepromDev reader(*lop);
        Hal::SaskelStoreSvc fresh(*lop, reader);
        log.clear();
        Hal::StoreSvc::_appliance_sysinfo_t info;
        std::memset(&info, 0xAA, sizeof info);
        // On any failure the whole record is zeroed, not left as it was, and the count is 0. The
        // CRIT line is logged exactly when the count is 0.
        EXPECT_EQ(c.result, fresh.readSysInfo(info));

        Hal::StoreSvc::_appliance_sysinfo_t want;
        std::memset(&want, 0, sizeof want);
        std::memcpy(want.partNumber, c.wantPart.data(), c.wantPart.size());
        std::memcpy(want.serialNumber, c.wantSerial.data(), c.wantSerial.size());
        EXPECT_EQ(0, std::memcmp(&want, &info, sizeof info));
        EXPECT_EQ(c.result == 0, log.has(Hal::LOG_LVL_CRIT, "unable to read chassis info"));
        if (std::string(c.what) == "part refused") {
            // The serial number is not asked for once the part number failed.
            EXPECT_EQ(0, serialAsked);
        }
        if (c.result != 0) {
            EXPECT_EQ(std::vector<std::string>{"Chassis part num:" + c.wantPart},
                      log.with(Hal::LOG_LVL_DEBUG, "Chassis part num:"));
        }
        // The handler captures this iteration's locals by reference, so it is removed before they
        // go out of scope.
        daemon.setHandler(105, 0xFF, nullptr);
    }
}

TEST_F(SaskelStore, NamesItselfAndTakesUsbDisksForInitialConfiguration) {
    EXPECT_STREQ("Saskel Server Storage", svc->getComponentName());
    EXPECT_NE(nullptr, dynamic_cast<Hal::DiskInitialConfigSvc*>(svc->getInitialConfigSvc()));
    struct Case {
        const char* record;
        bool usb;
    };
    // Only an ID_BUS of exactly usb qualifies. Upper case USB and a record with no ID_BUS are
    // refused.
    const Case cases[] = {
        {"N: sdb1\nE: ID_BUS=usb\n", true},
        {"N: sda1\nE: ID_BUS=ata\n", false},
        {"N: sdc1\nE: ID_BUS=USB\n", false},
        {"N: sdd1\n", false},
    };
    Hal::Cmd::ScopedRecordingRunner cmd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        // The device below is built from the output set here on the recording runner, with exit
        // status 0.
        cmd.rec().setResult(0, c.record);
        Hal::UdevDevice dev;
        ASSERT_TRUE(dev.initializeFromDevPath("/dev/sdx1"));
        EXPECT_EQ(c.usb, svc->canLoadInitialConfigFromDevice(dev));
    }
}

}  // namespace
