/*
 * Checks the M637 and Caldrix store services, whose store is a board SEEPROM reached over a
 * simulated I2C bus through a multiplexer, with a system-information record at offset 128. kKinds
 * runs the shared tests on both kinds, building each either with its own SEEPROM or with an
 * injected TKVSeeprom. The shared tests cover raw reads and writes, the record, errors from the
 * bus, the USB-only filter for initial configuration, and a SEEPROM that returns too few bytes.
 * Further tests cover Caldrix's disk defaults, M637's wear-based life estimate, its margins and
 * physical-disk table, and M637's disk records rebuilt from simulated drives in the bays.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "I2cFixture.h"
#include "SimDiskKit.h"
#include "base/CommandRunner.h"
#include "base/SimDrive.h"
#include "core/SvcErr.h"
#include "dev/i2c/TKVSeeprom.h"
#include "dev/udev/UdevDevice.h"
#include "svc/store/CaldrixStoreSvc.h"
#include "svc/store/DiskInitialConfigSvc.h"
#include "svc/store/M637StoreSvc.h"

namespace I2cTest {
namespace {

namespace fs = std::filesystem;
using Hal::DiskInfo;
using Hal::Hw::SimDrive;
typedef Hal::StoreSvc::_appliance_sysinfo_t SysInfo;

// The value diskRemainingLife returns when it gives no estimate.
const uint64_t kNoEstimate = std::numeric_limits<uint64_t>::max();

// The board SEEPROM behind channel 4 of the multiplexer at 0x70, with a
// system-information record at 128.
class SeepromStore : public I2cFixture {
protected:
    // The multiplexer sits at 0x70 on bus 0, and the SEEPROM at 0x50 behind its channel 4. The
    // record is loaded at offset 128 before any store is built.
    SeepromStore() {
        bus0.attach(0x70, &mux);
        mux.attach(4, 0x50, &eeprom);
        eeprom.load(128, record());
    }

    // Each record byte is a letter cycling A to Z, so any offset can be checked. For example,
    // bytes 130 to 135 are record bytes 2 to 7.
    static Bytes record() {
        Bytes b(sizeof(SysInfo));
        for (std::size_t i = 0; i < b.size(); ++i) {
            b[i] = static_cast<uint8_t>('A' + i % 26);
        }
        return b;
    }

    Hal::Hw::SimI2cMux mux;
    Hal::Hw::SimI2cEeprom eeprom;
};

struct Kind {
    const char* name;
    // make builds a service with its own SEEPROM, while with hands it a SEEPROM to use instead.
    // Both return a new object that the caller owns.
    std::function<Hal::StoreSvc*()> make;
    std::function<Hal::StoreSvc*(std::unique_ptr<Hal::TKVSeeprom>)> with;
};

const Kind kKinds[] = {
    {"M637 Server Storage", [] { return new Hal::M637StoreSvc; },
     [](std::unique_ptr<Hal::TKVSeeprom> s) { return new Hal::M637StoreSvc(std::move(s)); }},
    {"Caldrix Server Storage", [] { return new Hal::CaldrixStoreSvc; },
     [](std::unique_ptr<Hal::TKVSeeprom> s) { return new Hal::CaldrixStoreSvc(std::move(s)); }},
};

TEST_F(SeepromStore, BothStoresAreTheBoardSeepromWithTheRecordAt128) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Hal::StoreSvc> store(k.make());
        EXPECT_STREQ(k.name, store->getComponentName());
        EXPECT_NE(nullptr, dynamic_cast<Hal::DiskInitialConfigSvc*>(store->getInitialConfigSvc()));

        Bytes v;
        EXPECT_EQ(6, store->read(v, 130, 6));
        const Bytes rec = record();
        EXPECT_EQ(Bytes(rec.begin() + 2, rec.begin() + 8), v);
        Bytes data = {1, 2, 3};
        // The write at 0x600 lands in the SEEPROM unchanged: its second byte appears at 0x601.
        EXPECT_EQ(3, store->write(data, 0x600));
        EXPECT_EQ(2, eeprom.at(0x601));

        SysInfo info;
        std::memset(&info, 0, sizeof info);
        EXPECT_EQ(338, store->readSysInfo(info));
        EXPECT_EQ(0, std::memcmp(rec.data(), &info, sizeof info));

        // The device's errors are the caller's.
        bus0.failTransfers(0x50, 1000);
        EXPECT_THROW(store->read(v, 0, 4), Hal::TKVSeepromRdErr);
        EXPECT_THROW(store->readSysInfo(info), Hal::TKVSeepromRdErr);
        EXPECT_THROW(store->write(data, 0x600), Hal::TKVSeepromWrErr);
        bus0.failTransfers(0x50, 0);
        // A negative length throws the read error even with the bus working.
        EXPECT_THROW(store->read(v, 0, -1), Hal::TKVSeepromRdErr);
    }
}

TEST_F(SeepromStore, BothStoresTakeUsbDisksOnly) {
    const struct {
        const char* record;
        bool usb;
    } cases[] = {
        {"N: sdb1\nE: ID_BUS=usb\n", true},
        {"N: sda1\nE: ID_BUS=ata\n", false},
        {"N: sdc1\n", false},
    };
    Hal::Cmd::ScopedRecordingRunner cmd;
    for (const Kind& k : kKinds) {
        std::unique_ptr<Hal::StoreSvc> store(k.make());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + " " + c.record);
            cmd.rec().setResult(0, c.record);
            Hal::UdevDevice dev;
            ASSERT_TRUE(dev.initializeFromDevPath("/dev/sdx1"));
            EXPECT_EQ(c.usb, store->canLoadInitialConfigFromDevice(dev));
        }
    }
}

// A SEEPROM that delivers less of the record than asked for: a count one
// short, or the full count with a byte missing.
class ShortSeeprom : public Hal::TKVSeeprom {
public:
    ShortSeeprom(bool countShort) : Hal::TKVSeeprom(0x70), countShort(countShort) {}
    // Drops the last byte of whatever the base read returned. With countShort the reported count
    // also drops by one; without it, the count no longer matches the bytes.
    int read(std::vector<unsigned char>& out, unsigned offset, int length) override {
        int n = Hal::TKVSeeprom::read(out, offset, length);
        out.resize(out.size() - 1);
        return countShort ? n - 1 : n;
    }
    bool countShort;
};

TEST_F(SeepromStore, AShortRecordReadGivesNoRecordAndLeavesTheCallersUntouched) {
    for (const Kind& k : kKinds) {
        for (bool countShort : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (countShort ? " count" : " bytes"));
            std::unique_ptr<Hal::StoreSvc> store(
                k.with(std::unique_ptr<Hal::TKVSeeprom>(new ShortSeeprom(countShort))));
            SysInfo info;
            std::memset(&info, 0x5A, sizeof info);
            // In both cases readSysInfo returns 0 and leaves every byte of info as it was, unlike
            // the Saskel store, which zeroes the record.
            EXPECT_EQ(0, store->readSysInfo(info));
            EXPECT_EQ(std::string(sizeof info, '\x5A'),
                      std::string(reinterpret_cast<char*>(&info), sizeof info));
        }
    }
}

TEST_F(SeepromStore, CaldrixKeepsTheDiskDefaults) {
    Hal::CaldrixStoreSvc store;
    std::vector<DiskInfo::Shelf> disks(2);
    // The vector is emptied, so the list of disks is always empty rather than left as it was
    // passed in.
    store.getDiskInfo(disks);
    EXPECT_TRUE(disks.empty());
    try {
        store.updateDiskInfo();
        ADD_FAILURE() << "nothing thrown";
    } catch (const Hal::NoSuchSvcErr& e) {
        // The message names the base StoreSvc method, so Caldrix does not supply its own
        // updateDiskInfo.
        EXPECT_STREQ("virtual void Hal::StoreSvc::updateDiskInfo()", e.what());
    }
    DiskInfo::Shelf shelf;
    shelf.name = "kept";
    EXPECT_FALSE(store.getDiskShelf("S1", shelf));
    EXPECT_EQ("kept", shelf.name);
    store.addPhysicalDisk("disk1", "sda");
    std::string dev = "kept";
    store.findPhysicalDisk("disk1", dev);
    EXPECT_EQ("kept", dev);
    store.setSsdMwiMargin(30);
    store.setSsdSpaceMargin(30);
    // The margins set above are ignored, and both read back as 0.
    EXPECT_EQ(0, store.ssdMwiMargin());
    EXPECT_EQ(0, store.ssdSpaceMargin());
    EXPECT_EQ(kNoEstimate, store.diskRemainingLife(1000, 50));
}

TEST_F(SeepromStore, M637EstimatesTheLifeLeftFromTheWearIndicator) {
    const struct {
        uint64_t hours;
        uint8_t wear;
        uint64_t left;
    } cases[] = {
        {1000, 50, 1000},         {1000, 98, 49000},    {1000, 0, 0},  {1000, 99, kNoEstimate},
        {1000, 100, kNoEstimate}, {0, 50, kNoEstimate}, {10, 97, 323}, {1ULL << 48, 98, 49ULL << 48},
    };
    Hal::M637StoreSvc store;
    for (const auto& c : cases) {
        EXPECT_EQ(c.left, store.diskRemainingLife(c.hours, c.wear)) << c.hours << " h, " << int(c.wear);
    }
}

TEST_F(SeepromStore, M637KeepsMarginsAndAPhysicalDiskTable) {
    Hal::M637StoreSvc store;
    // Both margins start at 20, and values outside 0 to 100 are kept as given.
    EXPECT_EQ(20, store.ssdMwiMargin());
    EXPECT_EQ(20, store.ssdSpaceMargin());
    store.setSsdMwiMargin(150);
    store.setSsdSpaceMargin(5);
    EXPECT_EQ(150, store.ssdMwiMargin());
    EXPECT_EQ(5, store.ssdSpaceMargin());

    std::string dev;
    store.addPhysicalDisk("pd0", "sdb");
    // A second entry for the same name wins the lookup. Deleting with a device that does not match
    // leaves the entry, and deleting with the matching device removes it.
    store.addPhysicalDisk("pd0", "sda");
    store.findPhysicalDisk("pd0", dev);
    EXPECT_EQ("sda", dev);
    store.delPhysicalDisk("pd0", "sdb");
    store.findPhysicalDisk("pd0", dev);
    EXPECT_EQ("sda", dev);
    store.delPhysicalDisk("pd0", "sda");
    store.findPhysicalDisk("pd0", dev);
    EXPECT_EQ("", dev);
    // A disk found to be no SSD is dropped by name alone.
    store.addPhysicalDisk("pd1", "sdc");
    store.delPhysicalDisk("pd1", "");
    store.findPhysicalDisk("pd1", dev);
    EXPECT_EQ("", dev);
    dev = "stale";
    // A null name finds nothing and clears dev. The null calls after this must not throw or crash;
    // nothing else about them is checked.
    store.findPhysicalDisk(nullptr, dev);
    EXPECT_EQ("", dev);
    store.addPhysicalDisk(nullptr, "sda");
    store.delPhysicalDisk("pd0", nullptr);
}

// Disks in the bays of the controller at 0000:01:0f.0.
class M637Disks : public SeepromStore {
protected:
    // Adds a disk in the bays under the test root, with the given serial number and the drive
    // attributes it reports.
    void disk(char letter, int host, const std::string& serial, const std::vector<SimDrive::Attr>& attrs) {
        HalTest::addBayDisk(root, hw.sim(), letter, host, serial, attrs);
    }
    static std::vector<SimDrive::Attr> ssd(uint64_t hours, uint8_t wear) {
        return HalTest::ssdAttrs(hours, wear);
    }

    // disks starts with one element, so an empty result shows that getDiskInfo replaces the
    // caller's contents.
    std::vector<std::string> names(Hal::M637StoreSvc& store) {
        std::vector<DiskInfo::Shelf> disks(1);
        store.getDiskInfo(disks);
        std::vector<std::string> out;
        for (const DiskInfo::Shelf& s : disks) {
            out.push_back(s.name);
        }
        return out;
    }
};

TEST_F(M637Disks, DiskRecordsAreRebuiltAndFoundBySerialAmongTheSsds) {
    const std::vector<SimDrive::Attr> hdd = {{9, 0x32, 100, 100, 1234}};
    // Listed bay by bay: the hard disk (bay 2) comes first.
    disk('a', 2, "DUP", hdd);
    disk('b', 1, "DUP", ssd(500, 90));
    disk('c', 0, "DUP", ssd(700, 80));
    Hal::M637StoreSvc store;
    // Nothing is listed before the first updateDiskInfo call; the records are built only there.
    EXPECT_TRUE(names(store).empty());
    store.updateDiskInfo();
    std::vector<std::string> all = names(store);
    ASSERT_EQ((std::vector<std::string>{"sda", "sdb", "sdc"}), all);
    EXPECT_EQ(std::vector<std::string>{"Disk info retrieved for 3 disk(s)"},
              log.with(Hal::LOG_LVL_DEBUG, "Disk info retrieved"));

    // The hard disk with that serial number is passed over; the first SSD is taken.
    std::vector<DiskInfo::Shelf> disks;
    store.getDiskInfo(disks);
    const DiskInfo::Shelf* firstSsd = nullptr;
    for (const DiskInfo::Shelf& s : disks) {
        if (s.is_ssd && firstSsd == nullptr) {
            firstSsd = &s;
        }
    }
    ASSERT_NE(nullptr, firstSsd);
    DiskInfo::Shelf found;
    // All three disks share the serial number DUP. The lookup skips the hard disk and returns the
    // first SSD in the list, which is sdb, with its full record.
    ASSERT_TRUE(store.getDiskShelf("DUP", found));
    EXPECT_EQ("sdb", found.name);
    EXPECT_EQ(firstSsd->name, found.name);
    EXPECT_EQ(firstSsd->bay, found.bay);
    EXPECT_EQ(firstSsd->power_on_hours, found.power_on_hours);
    EXPECT_EQ(firstSsd->wear_indicator.current, found.wear_indicator.current);
    EXPECT_TRUE(found.is_ssd);

    found.name = "kept";
    // An unknown or null serial number gives false and leaves the caller's record as it was.
    EXPECT_FALSE(store.getDiskShelf("OTHER", found));
    EXPECT_FALSE(store.getDiskShelf(nullptr, found));
    EXPECT_EQ("kept", found.name);

    // A disk taken out is gone at the next rebuild.
    fs::remove_all(root.file("/sys/block/sdc"));
    store.updateDiskInfo();
    EXPECT_EQ(2u, names(store).size());
}

TEST_F(M637Disks, AFailingDiskCommandIsLoggedNotThrown) {
    disk('a', 0, "S1", ssd(500, 90));
    // Every command sent to the only disk fails with EIO. updateDiskInfo catches this, logs one
    // error naming Disk Info, and records no disks.
    hw.sim().drives().failCommands(root.file("/dev/sda"), EIO);
    Hal::M637StoreSvc store;
    EXPECT_NO_THROW(store.updateDiskInfo());
    EXPECT_TRUE(names(store).empty());
    std::vector<std::string> errors = log.with(Hal::LOG_LVL_ERR, "M637StoreSvc::getDiskInfo: Error ");
    ASSERT_EQ(1u, errors.size());
    EXPECT_NE(std::string::npos, errors[0].find("Disk Info"));
}

}  // namespace
}  // namespace I2cTest
