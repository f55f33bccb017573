/*
 * Exercises DiskInfo, which files SATA disks into numbered bays and slots, and DiskDeviceDetail,
 * which reads a drive's identify text and SMART tables. Each test lays out a fake tree under
 * FixtureRoot. The tree holds /sys/block/sdX/device links naming a SCSI host under the controller,
 * /dev nodes the simulated backend answers drive commands for, and sometimes the controller's proc
 * file. Bays are filled by a key pass over the links and by a pass over the proc file, and
 * hdDiskGetInfo reports Shelf records in bay and slot order. LogLines captures the log so warning
 * and error texts can be compared word for word.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LogLines.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimDrive.h"
#include "dev/disk/DiskDeviceDetail.h"
#include "dev/disk/DiskInfo.h"
#include "dev/disk/DiskInfoErr.h"

namespace fs = std::filesystem;
using Hal::DiskInfo;
using Hal::Hw::SimDrive;

namespace {

// The character right after this text in a device link picks the bay, so a link that lacks it, or
// has no digit there, files nothing.
const char kKey[] = "0000:00:1f.2/host";
const char kControllerFile[] = "/proc/driver/marvell_hba_sdinfo";
// Both error texts end in a space; the exceptions' what() and the logged errors match them
// exactly.
const char kOpenErr[] = "Disk Info: failed to open disk ";
const char kIoErr[] = "Disk Info: failed to access disk command ";

// A device under SCSI host `host` of the SATA controller, as sysfs links it.
std::string underHost(int host) {
    std::string h = std::to_string(host);
    // For example underHost(1) gives .../0000:00:1f.2/host1/target1:0:0/1:0:0:0, so the host digit
    // and the SCSI ID 1:0:0:0 both follow from the one number.
    return "../../devices/pci0000:00/0000:00:1f.2/host" + h + "/target" + h + ":0:0/" + h + ":0:0:0";
}

// Attribute 9 alone: a rotating disk.
const std::vector<SimDrive::Attr> kHdd = {{9, 0x32, 100, 100, 1234}};

class DiskInfoTest : public ::testing::Test {
protected:
    // sdX whose sysfs device link points at `target`.
    void link(char letter, std::string const& target) {
        fs::path dir = root.file(std::string("/sys/block/sd") + letter);
        fs::create_directories(dir);
        fs::create_symlink(target, dir / "device");
    }
    // /dev/sdX answering drive commands.
    void disk(char letter, std::string const& model, std::vector<SimDrive::Attr> const& attrs = kHdd,
              std::vector<SimDrive::Threshold> const& thresholds = {}) {
        std::string node = std::string("/dev/sd") + letter;
        // The node must exist as a file before the query can open it; addDisk ties the drive's
        // answers to that path, with the serial SN-<letter>.
        root.write(node, "");
        drives().addDisk(root.file(node), model, std::string("SN-") + letter, attrs, thresholds);
    }
    SimDrive& drives() { return hw.sim().drives(); }

    HalTest::FixtureRoot root;
    Hal::Hw::ScopedSimBackend hw;
    HalTest::LogLines log;
    std::vector<std::string> keys{kKey};
};

TEST_F(DiskInfoTest, KeyPassDerivesTheBayFromTheCharacterAfterTheKey) {
    struct Case {
        bool ascending;
        int bays;
        int slots;
        std::string target;
        int bay;  // 0: nothing filed
    };
    const std::string ctl = "../../devices/pci0000:00/0000:00:1f.2/";
    // Traced with 4 bays: descending, host1 goes to bay 3 and host0 to bay 4; ascending, host1
    // goes to bay 2 and host3 to bay 4; host4 in descending order also ends in bay 4. Nothing is
    // filed when no digit follows the key, when the link is under another controller, or when
    // there are no bays or no slots.
    const Case cases[] = {
        {false, 4, 2, underHost(1), 3},
        {true, 4, 2, underHost(1), 2},
        {false, 4, 2, underHost(0), 4},
        {false, 4, 2, underHost(4), 4},
        {true, 4, 2, underHost(3), 4},
        {false, 4, 2, ctl + "host/1:0:0:0", 0},
        {true, 4, 2, ctl + "host/1:0:0:0", 0},
        {false, 4, 2, ctl + "host", 0},
        {false, 4, 2, "../../devices/pci0000:00/0000:00:1e.0/host1/1:0:0:0", 0},
        {false, 4, 0, underHost(1), 0},
        {false, 0, 2, underHost(1), 0},
        {true, 0, 2, underHost(1), 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.target + (c.ascending ? " ascending" : " descending"));
        DiskInfo info(c.ascending, c.bays, c.slots);
        // saveSdGeneric files one device from one link target; the key pass sets no SCSI ID, so
        // scsiId stays empty.
        info.saveSdGeneric(c.target, kKey, "sda");
        if (c.bay == 0) {
            EXPECT_TRUE(info.bays().empty());
            continue;
        }
        ASSERT_EQ(info.bays().size(), 1u);
        auto const& slots = info.bays().at(c.bay).slots_;
        ASSERT_EQ(slots.size(), 1u);
        EXPECT_EQ(slots.at(0).devName, "sda");
        EXPECT_EQ(slots.at(0).scsiId, "");
    }
}

TEST_F(DiskInfoTest, KeyPassFillsFreeSlotsAndDropsWhatDoesNotFit) {
    // sda, sdc and sdd all sit under host1, which descending order puts in bay 3; with 2 slots,
    // sda and sdc take them in letter order and sdd is dropped, while sdf under host2 fills bay 2.
    link('a', underHost(1));
    link('c', underHost(1));
    link('d', underHost(1));
    link('f', underHost(2));
    DiskInfo info(false, 4, 2);
    info.hdGetScsiPhySDMapGeneric(keys);

    ASSERT_EQ(info.bays().size(), 2u);
    auto const& bay3 = info.bays().at(3).slots_;
    ASSERT_EQ(bay3.size(), 2u);
    EXPECT_EQ(bay3.at(0).devName, "sda");
    EXPECT_EQ(bay3.at(1).devName, "sdc");
    EXPECT_EQ(info.bays().at(2).slots_.at(0).devName, "sdf");
}

TEST_F(DiskInfoTest, ControllerFileNamesTheSlotAndTheLinkCompletesIt) {
    // Tokens past the SCSI ID are ignored, and the PHY 7 line files nothing, without a warning.
    root.write(kControllerFile,
               "PHY: 1 Port: 0 SCSI ID: 2:0:0:0 extra tokens\n"
               "PHY: 7 Port: 0 SCSI ID: 5:0:0:0\n");
    link('a', underHost(0));
    link('b', underHost(2));
    DiskInfo info(false, 4, 2);
    // PHY 1 lands in bay 3, slot 0; its SCSI ID 2:0:0:0 is matched to the link under host2, giving
    // sdb, while sda under host0 is not named by the file and stays unfiled.
    info.hdGetScsiPhySDMapMarvell();

    ASSERT_EQ(info.bays().size(), 1u);
    auto const& slots = info.bays().at(3).slots_;
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots.at(0).scsiId, "2:0:0:0");
    EXPECT_EQ(slots.at(0).devName, "sdb");
    EXPECT_TRUE(log.with(Hal::LOG_LVL_WARNING).empty());

    // The key pass files the same disk again, in the next slot.
    info.hdGetScsiPhySDMapGeneric(keys);
    // Descending with 4 bays, host2 is bay 2 and host0 bay 4, so the key pass adds both bays
    // beside bay 3.
    EXPECT_EQ(info.bays().at(2).slots_.at(0).devName, "sdb");
    EXPECT_EQ(info.bays().at(4).slots_.at(0).devName, "sda");
}

TEST_F(DiskInfoTest, MalformedControllerLinesAreSkippedWithOneWarningEach) {
    // Each line breaks the expected layout once: a misspelt keyword, a missing SCSI ID value, a
    // PHY that is not a number, and an empty line.
    const std::string lines[] = {
        "PHY: 1 Prot: 0 SCSI ID: 2:0:0:0",
        "PHY: 1 Port: 0 SCSI ID:",
        "PHY: x Port: 0 SCSI ID: 2:0:0:0",
        "",
    };
    for (std::string const& line : lines) {
        SCOPED_TRACE(line);
        HalTest::LogLines lineLog;
        root.write(kControllerFile, line + "\n");
        DiskInfo info(false, 4, 2);
        info.hdGetScsiPhySDMapMarvell();
        EXPECT_TRUE(info.bays().empty());
        EXPECT_EQ(lineLog.with(Hal::LOG_LVL_WARNING),
                  std::vector<std::string>{"DiskInfo::hdGetScsiPhySDMapMarvell: unexpected entry=" + line +
                                           " read from /proc/driver/marvell_hba_sdinfo"});
    }
    // With the controller file gone the pass files nothing and throws nothing.
    fs::remove(root.file(kControllerFile));
    DiskInfo info(false, 4, 2);
    info.hdGetScsiPhySDMapMarvell();
    EXPECT_TRUE(info.bays().empty());
}

TEST_F(DiskInfoTest, QueryReturnsOneBayOrAllInBayAndSlotOrder) {
    // sda and sdb share host2, giving bay 2 with shelves A and B; sdc under host3 is bay 1.
    link('a', underHost(2));
    link('b', underHost(2));
    link('c', underHost(3));
    disk('a', "Disk A");
    disk('b', "Disk B");
    disk('c', "Disk C");

    // out starts with one entry; the query appends after it instead of clearing, so bay 2's two
    // disks land at indexes 1 and 2.
    std::vector<DiskInfo::Shelf> out(1);
    DiskInfo(false, 4, 2).hdDiskGetInfo(out, keys, 2);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].bay, 2);
    EXPECT_EQ(out[1].shelf, "A");
    EXPECT_EQ(out[1].name, "sda");
    EXPECT_EQ(out[1].model, "Disk A");
    EXPECT_EQ(out[1].serial, "SN-a");
    EXPECT_EQ(out[2].bay, 2);
    EXPECT_EQ(out[2].shelf, "B");
    EXPECT_EQ(out[2].name, "sdb");

    out.clear();
    // Bay 0 asks for every bay, reported from bay 1 up and, within a bay, by slot.
    DiskInfo(false, 4, 2).hdDiskGetInfo(out, keys, 0);
    std::vector<std::string> order;
    for (DiskInfo::Shelf const& s : out) {
        order.push_back(std::to_string(s.bay) + s.shelf + s.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1Asdc", "2Asda", "2Bsdb"}));

    // With 4 bays, -1 and 5 are out of range: the query throws before mapping anything and leaves
    // out untouched.
    for (int bay : {-1, 5}) {
        DiskInfo info(false, 4, 2);
        out.clear();
        try {
            info.hdDiskGetInfo(out, keys, bay);
            ADD_FAILURE() << "no error for bay " << bay;
        } catch (Hal::DiskInfoIoErr const& e) {
            EXPECT_STREQ(e.what(), kIoErr);
        }
        EXPECT_TRUE(info.bays().empty());
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(DiskInfoTest, ADiskThatCannotBeReadEndsItsBayAndFailsTheQuery) {
    struct Case {
        const char* what;
        std::string errText;
    };
    // A read fails in one of three ways: the drive refuses commands, the /dev node is missing, or
    // a controller-file slot has no device. Only the missing node logs the open error text, yet
    // each case throws DiskInfoIoErr.
    const Case cases[] = {{"command", kIoErr}, {"node", kOpenErr}, {"unmatched", kIoErr}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own root and backend, so its links and disks start from nothing.
        HalTest::FixtureRoot fresh;
        Hal::Hw::ScopedSimBackend sim;
        HalTest::LogLines caseLog;
        auto put = [&](char letter, int host, bool node) {
            fs::path dir = fresh.file(std::string("/sys/block/sd") + letter);
            fs::create_directories(dir);
            fs::create_symlink(underHost(host), dir / "device");
            if (node) {
                std::string n = std::string("/dev/sd") + letter;
                fresh.write(n, "");
                sim.sim().drives().addDisk(fresh.file(n), "M", "S", kHdd);
            }
        };
        put('a', 3, true);  // bay 1
        put('b', 2, true);  // bay 2, slot 0
        std::string c0 = c.what;
        if (c0 == "command") {
            put('c', 2, true);
            sim.sim().drives().failCommands(fresh.file("/dev/sdc"), EIO);
        } else if (c0 == "node") {
            put('c', 2, false);
        } else {
            // Slot 0 of bay 1 named by the controller file, with no device found.
            fresh.write(kControllerFile, "PHY: 3 Port: 0 SCSI ID: 9:0:0:0\n");
        }

        std::vector<DiskInfo::Shelf> out;
        DiskInfo info(false, 4, 2);
        // The query stops at the first bay that fails. In the command and node cases, bay 1's sda
        // and bay 2's sdb, read before sdc, are kept; in the unmatched case bay 1 fails first, so
        // nothing is reported.
        EXPECT_THROW(info.hdDiskGetInfo(out, keys, 0), Hal::DiskInfoIoErr);
        std::vector<std::string> names;
        for (DiskInfo::Shelf const& s : out) {
            names.push_back(s.name);
        }
        // The logged bay is the failing one: bay 1 when its controller slot has no device, else
        // bay 2 where sdc sits.
        int bay = c0 == "unmatched" ? 1 : 2;
        std::vector<std::string> kept = {"sda", "sdb"};
        if (c0 == "unmatched") {
            kept.clear();
        }
        EXPECT_EQ(names, kept);
        EXPECT_EQ(caseLog.with(Hal::LOG_LVL_ERR),
                  std::vector<std::string>{"DiskInfo::hdDiskGetOneBayInfo: Error reading devname for bay=" +
                                           std::to_string(bay) + " " + c.errText});
    }
}

TEST_F(DiskInfoTest, IdentifyTextIsWordSwappedAndTrimmed) {
    struct Case {
        std::string model;  // as the drive holds it, blank-padded to 40
        std::string serial;
        std::string wantModel;
        std::string wantSerial;
    };
    // Blanks and tabs are trimmed at both ends; an odd-length model and a full 20-character serial
    // come back whole, and an empty model comes back as its 40 blanks.
    const Case cases[] = {
        {"   Solid 2000 X  ", "  ABC123", "Solid 2000 X", "ABC123"},
        {"", "\tS1\t", std::string(40, ' '), "S1"},
        {"ODD", "12345678901234567890", "ODD", "12345678901234567890"},
    };
    root.write("/dev/sda", "");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.wantModel);
        drives().addDisk(root.file("/dev/sda"), c.model, c.serial, kHdd);
        std::string model, serial;
        Hal::DiskDeviceDetail("/dev/sda").getDetailsAta(model, serial);
        EXPECT_EQ(model, c.wantModel);
        EXPECT_EQ(serial, c.wantSerial);
    }
}

TEST_F(DiskInfoTest, SmartTablesGiveHoursAndWearOfSolidStateDisksOnly) {
    struct Case {
        const char* what;
        std::vector<SimDrive::Attr> attrs;
        bool ssd;
        uint64_t hours;
        DiskInfo::WearoutInfo wear, space;
    };
    // The thresholds sit at the index of their attribute; their ids are left
    // out, as some drives do, so only the index finds them.
    const std::vector<SimDrive::Threshold> limits = {{1, 50}, {0, 3}, {0, 10}, {0, 5}};
    // In the ssd case, attribute 232 at index 2 takes threshold 10 and becomes available_space;
    // 233 at index 3 takes 5 and becomes wear_indicator. The hours raw value 0x10000002A is
    // 4294967296 + 42 = 4294967338, so it is kept past 32 bits. Without both 232 and 233 the disk
    // is not solid-state and reads as 0 hours with {100, 100, 0} for wear and space, even though
    // attribute 9 is present.
    const Case cases[] = {
        {"ssd",
         {{1, 0x0B, 100, 100, 0},
          {9, 0x32, 100, 100, 0x10000002AULL},
          {232, 0x33, 99, 98, 0},
          {233, 0x32, 97, 96, 0}},
         true,
         4294967338ULL,
         {97, 96, 5},
         {99, 98, 10}},
        {"no 232",
         {{1, 0x0B, 100, 100, 0}, {9, 0x32, 100, 100, 77}, {233, 0x32, 97, 96, 0}},
         false,
         0,
         {100, 100, 0},
         {100, 100, 0}},
        {"no 233",
         {{1, 0x0B, 100, 100, 0}, {9, 0x32, 100, 100, 77}, {232, 0x32, 97, 96, 0}},
         false,
         0,
         {100, 100, 0},
         {100, 100, 0}},
    };
    link('a', underHost(3));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        HalTest::LogLines caseLog;
        disk('a', "M", c.attrs, limits);
        std::vector<DiskInfo::Shelf> out;
        DiskInfo(false, 4, 2).hdDiskGetInfo(out, keys, 1);
        ASSERT_EQ(out.size(), 1u);
        DiskInfo::Shelf const& s = out[0];
        EXPECT_EQ(s.is_ssd, c.ssd);
        EXPECT_EQ(s.power_on_hours, c.hours);
        auto same = [](DiskInfo::WearoutInfo a, DiskInfo::WearoutInfo b) {
            return a.current == b.current && a.worst == b.worst && a.threshold == b.threshold;
        };
        EXPECT_TRUE(same(s.wear_indicator, c.wear));
        EXPECT_TRUE(same(s.available_space, c.space));
        if (c.ssd) {
            // The debug log gives one summary line with every value and one line per attribute,
            // checked here for 232.
            EXPECT_EQ(caseLog.with(Hal::LOG_LVL_DEBUG, "All wearout"),
                      std::vector<std::string>{
                          "All wearout info found: power_on_hours=4294967338,wear_indicator.current=97,"
                          "wear_indicator.worst=96,wear_indicator.threshold=5,available_space.current=99,"
                          "available_space.worst=98,available_space.threshold=10"});
            EXPECT_EQ(caseLog.with(Hal::LOG_LVL_DEBUG, "  id: 232"),
                      std::vector<std::string>{"  id: 232, flags: 0x33, current: 99, worst: 98"});
        }
    }

    // Every disk reports its power-on hours; one that does not is unreadable.
    disk('a', "M", {{232, 0x33, 99, 98, 0}, {233, 0x32, 97, 96, 0}});
    uint64_t hours = 0;
    DiskInfo::WearoutInfo wear, space;
    // Called directly, getDetailsSsd throws when attribute 9 is absent, even with 232 and 233
    // present.
    EXPECT_THROW(Hal::DiskDeviceDetail("/dev/sda").getDetailsSsd(hours, wear, space), Hal::DiskInfoIoErr);
}

TEST_F(DiskInfoTest, DriveCommandsRefusedBeforeTheyReachTheDisk) {
    disk('a', "M");
    Hal::DiskDeviceDetail dev("/dev/sda");
    // Command 0x12 is refused with any buffer and 0xEC with a 100-byte one; neither reaches the
    // drive, as the zero command count shows, while 0xD1 with 516 bytes is sent and returns 0.
    std::vector<unsigned char> buf(516, 0);
    EXPECT_EQ(dev.hdDiskGetData(buf, 0x12), -1);
    std::vector<unsigned char> small(100, 0);
    EXPECT_EQ(dev.hdDiskGetData(small, 0xEC), -1);
    EXPECT_EQ(drives().commands(root.file("/dev/sda")), 0);
    EXPECT_EQ(dev.hdDiskGetData(buf, 0xD1), 0);

    EXPECT_EQ(dev.findSmartAttribute(nullptr, 9), -1);
    EXPECT_EQ(log.with(Hal::LOG_LVL_ERR), std::vector<std::string>{"Invalid SMART values"});

    root.write("/dev/plain", "");
    Hal::DiskDeviceDetail plain("/dev/plain");
    EXPECT_EQ(plain.hdDiskGetData(buf, 0xEC), -1);
    try {
        // The constructor opens the node at once, so a missing node throws DiskInfoOpenErr before
        // any command.
        Hal::DiskDeviceDetail missing("/dev/sdz");
        ADD_FAILURE() << "opened a missing node";
    } catch (Hal::DiskInfoOpenErr const& e) {
        EXPECT_STREQ(e.what(), kOpenErr);
    }
}

}  // namespace
