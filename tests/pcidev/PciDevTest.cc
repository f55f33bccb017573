/*
 * Checks the PCI inventory class against fixture files under a test root: a devices list with one
 * line per function, plus configuration files for each function. Construction parses the list,
 * reads each function's configuration to find bridges and their secondary buses, and builds a tree
 * of root, bus nodes and functions, where functions behind a bridge hang under it. Lookups return
 * sorted ranges by class, vendor, or vendor and device, or node lists in tree order. Static
 * helpers parse list lines, read configuration bytes and walk the capability list; a failed
 * configuration read during construction makes the constructor throw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "LogLines.h"
#include "PciFixture.h"
#include "TestFiles.h"
#include "core/LogSvc.h"
#include "dev/pci/PciDev.h"

namespace {

using Hal::PciDev;
using HalTest::LogLines;
using Hal::PciDevInfo;
using Hal::PciDevNode;
using HalTest::FixtureRoot;
using HalTest::PciFixture;

struct Loc {
    unsigned bus, slot, func;
};

// Reduces a lookup range to bus, slot and function triples so that whole results compare with one
// EXPECT_EQ.
std::vector<Loc> locations(PciDev::Range r) {
    std::vector<Loc> out;
    for (auto it = r.first; it != r.second; ++it) {
        out.push_back({it->bus, it->slot, it->func});
    }
    return out;
}

bool operator==(Loc const& a, Loc const& b) {
    return a.bus == b.bus && a.slot == b.slot && a.func == b.func;
}

// gtest finds this printer through argument-dependent lookup and prints a failing Loc as
// bus:slot.func.
void PrintTo(Loc const& l, std::ostream* os) {
    *os << l.bus << ":" << l.slot << "." << l.func;
}

// Returns what() of a thrown DevErr, or "(no error)" when f returns normally; other exceptions
// pass through.
std::string messageOf(std::function<void()> const& f) {
    try {
        f();
    } catch (Hal::DevErr const& e) {
        return e.what();
    }
    return "(no error)";
}

// kIoErr and kNotFound end in a space and are compared whole, so a match means no detail text
// followed.
const char kIoErr[] = "Pci Device: PCI I/O Error ";
const char kNotFound[] = "Pci Device: PCI device not found ";
const char kNoCapList[] = "Pci Device: PCI I/O Error No cap list support";
const char kNoPcieCap[] = "Pci Device: PCI I/O Error Unable to get PCIe capability";

// Expects exactly one match and returns nullptr when there is none, so the caller's ASSERT stops
// the test.
PciDevNode* onlyNode(PciDev const& pci, uint16_t vendor, uint16_t devid) {
    std::list<PciDevNode*> nodes;
    pci.lkupbyVendorDevid(nodes, vendor, devid);
    EXPECT_EQ(nodes.size(), 1u);
    return nodes.empty() ? nullptr : nodes.front();
}

TEST(PciTree, BridgeChildrenNestUnderTheBridge) {
    FixtureRoot root;
    PciFixture fx(root);
    fx.add(0x00, 0x00, 0, 0x8086, 0x0001, 0x0600);
    // Secondary bus 5 makes the bus-5 function a child of this bridge.
    fx.add(0x00, 0x1e, 0, 0x8086, 0x0002, 0x0604).bridgeTo(5);
    fx.add(0x05, 0x00, 0, 0x8086, 0x0003, 0x0200);
    fx.write();
    LogLines log;
    PciDev pci;

    std::string dump;
    pci.dumpPciDeviceTree(dump, nullptr);
    // Each depth adds four spaces; the bus-5 function sits one level under its bridge.
    EXPECT_EQ(dump, "00:00:00\n00:1e:00\n    05:00:00\n");
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.all()[0].level, Hal::LOG_LVL_DEBUG);
    // Building the dump logs it once at debug level, with an extra trailing newline.
    EXPECT_EQ(log.all()[0].text, dump + "\n");

    PciDevNode* bridge = onlyNode(pci, 0x8086, 0x0002);
    PciDevNode* leaf = onlyNode(pci, 0x8086, 0x0003);
    PciDevNode* host = onlyNode(pci, 0x8086, 0x0001);
    ASSERT_TRUE(bridge && leaf && host);
    EXPECT_EQ(bridge->secondaryBus, 5);
    // Not a bridge, so its secondary bus is -1.
    EXPECT_EQ(host->secondaryBus, -1);
    EXPECT_EQ(leaf->parent, bridge);
    EXPECT_TRUE(PciDev::descendsFrom(leaf, bridge));
    EXPECT_TRUE(PciDev::descendsFrom(leaf, pci.root()));
    // descendsFrom is strict: a node does not descend from itself, and the root counts as an
    // ancestor of every function.
    EXPECT_FALSE(PciDev::descendsFrom(leaf, leaf));
    EXPECT_FALSE(PciDev::descendsFrom(leaf, host));
    EXPECT_FALSE(PciDev::descendsFrom(bridge, leaf));
    // The list form is true when any listed node is an ancestor; an empty list gives false.
    EXPECT_TRUE(PciDev::descendsFrom(leaf, std::list<PciDevNode*>{host, bridge}));
    EXPECT_FALSE(PciDev::descendsFrom(leaf, std::list<PciDevNode*>{host, leaf}));
    EXPECT_FALSE(PciDev::descendsFrom(leaf, std::list<PciDevNode*>{}));

    // Root, one bus node for bus 0, the three functions beneath it.
    ASSERT_EQ(pci.root()->kind, PciDevNode::ROOT);
    ASSERT_EQ(pci.root()->children.size(), 1u);
    PciDevNode* bus0 = pci.root()->children.front();
    EXPECT_EQ(bus0->kind, PciDevNode::BUS);
    EXPECT_EQ(bus0->secondaryBus, 0);
    // Bus 5 gets no top-level bus node; only bus 0 hangs under the root.
    EXPECT_EQ(bus0->children, (std::list<PciDevNode*>{host, bridge}));

    std::string sub;
    pci.dumpPciDeviceTree(sub, bridge);
    // Dumping from a given node starts at that node without indentation.
    EXPECT_EQ(sub, "00:1e:00\n    05:00:00\n");
}

// Functions: bus, slot, secondary bus of a bridge (-1 for none).
TEST(PciTree, ShapesFollowTheBusNumbering) {
    struct Fn {
        uint8_t bus, slot;
        int secondary;
    };
    struct {
        const char* what;
        std::vector<Fn> fns;
        const char* dump;
        size_t topBuses;
    } const cases[] = {
        {"nested bridges",
         {{0, 1, 1}, {1, 0, 2}, {2, 0, -1}, {0, 2, -1}},
         "00:01:00\n    01:00:00\n        02:00:00\n00:02:00\n",
         1},
        {"a bridge's bus placed before it is reached",
         {{0, 1, 2}, {0, 2, 1}, {1, 0, -1}, {2, 0, -1}},
         "00:01:00\n00:02:00\n    01:00:00\n02:00:00\n",
         2},
        {"a bus no bridge names", {{0, 0, -1}, {7, 0, -1}, {7, 1, -1}}, "00:00:00\n07:00:00\n07:01:00\n", 2},
        {"a bridge naming its own bus", {{0, 3, 0}, {0, 4, -1}}, "00:03:00\n00:04:00\n", 1},
    };
    // In the second case bus 1 nests under 00:02.0, but bus 2 becomes its own top-level bus
    // although 00:01.0 names it. A bus that no bridge names is top-level, and a bridge naming its
    // own bus does not nest under itself.
    for (auto const& c : cases) {
        FixtureRoot root;
        PciFixture fx(root);
        // Distinct device ids keep the functions apart in lookups.
        uint16_t id = 1;
        for (Fn const& f : c.fns) {
            auto& fn = fx.add(f.bus, f.slot, 0, 0x1234, id++, 0x0200);
            if (f.secondary >= 0) {
                fn.bridgeTo(static_cast<uint8_t>(f.secondary));
            }
        }
        fx.write();
        PciDev pci;
        std::string dump;
        pci.dumpPciDeviceTree(dump, nullptr);
        EXPECT_EQ(dump, c.dump) << c.what;
        EXPECT_EQ(pci.root()->children.size(), c.topBuses) << c.what;
    }
}

TEST(PciLookup, RangesAreSortedAndBounded) {
    FixtureRoot root;
    PciFixture fx(root);
    fx.add(0x03, 0x00, 0, 0x8086, 0x10fb, 0x0200);
    fx.add(0x01, 0x00, 1, 0x8086, 0x10fb, 0x0200);
    fx.add(0x01, 0x00, 0, 0x8086, 0x10fb, 0x0200);
    fx.add(0x00, 0x1f, 2, 0x8086, 0x2922, 0x0106).rev(0x02);
    fx.add(0x00, 0x02, 0, 0x8086, 0x10fb, 0x0300);
    fx.add(0x02, 0x00, 0, 0x1af4, 0x1000, 0x0200);
    fx.write();
    PciDev pci;

    // The vendor and device range is not in bus order: 00:02.0, the class 0x0300 function, comes
    // after the three class 0x0200 ones. The class range is in bus order and includes the other
    // vendor's 02:00.0.
    EXPECT_EQ(locations(pci.lkupbyVendorDevid(0x8086, 0x10fb)),
              (std::vector<Loc>{{1, 0, 0}, {1, 0, 1}, {3, 0, 0}, {0, 2, 0}}));
    EXPECT_EQ(locations(pci.lkup(0x0200)), (std::vector<Loc>{{1, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 0}}));
    EXPECT_EQ(locations(pci.lkupbyVendor(0x8086)),
              (std::vector<Loc>{{1, 0, 0}, {1, 0, 1}, {3, 0, 0}, {0, 2, 0}, {0, 0x1f, 2}}));
    auto sata = pci.lkup(0x0106);
    ASSERT_EQ(std::distance(sata.first, sata.second), 1);
    EXPECT_EQ(sata.first->rev, 0x02);
    EXPECT_EQ(sata.first->vendor, 0x8086);
    EXPECT_EQ(sata.first->devid, 0x2922);
    // Absent ids, including neighbours of present ones, give empty ranges.
    for (auto r : {pci.lkup(0x0C03), pci.lkupbyVendor(0x10de), pci.lkupbyVendorDevid(0x8086, 0x10fc),
                   pci.lkupbyVendorDevid(0x1af4, 0x1001)}) {
        EXPECT_EQ(r.first, r.second);
    }

    // The node form follows the tree (bus by bus); the add form appends.
    std::list<PciDevNode*> nodes{nullptr};
    pci.lkupbyVendorDevid(nodes, 0x8086, 0x10fb);
    std::vector<Loc> got;
    for (PciDevNode* n : nodes) {
        got.push_back({n->info.bus, n->info.slot, n->info.func});
    }
    EXPECT_EQ(got, (std::vector<Loc>{{0, 2, 0}, {1, 0, 0}, {1, 0, 1}, {3, 0, 0}}));
    pci.addByVendorDevid(nodes, 0x1af4, 0x1000);
    EXPECT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes.back()->info.bus, 2u);
}

TEST(PciLookup, NoFunctionListGivesAnEmptyInventory) {
    FixtureRoot root;
    PciDev pci;
    // Without a devices file the root still exists, with no children.
    ASSERT_NE(pci.root(), nullptr);
    EXPECT_TRUE(pci.root()->children.empty());
    std::string dump;
    pci.dumpPciDeviceTree(dump, nullptr);
    EXPECT_EQ(dump, "");
    for (auto r : {pci.lkup(0), pci.lkupbyVendor(0), pci.lkupbyVendorDevid(0, 0)}) {
        EXPECT_EQ(r.first, r.second);
    }
    std::list<PciDevNode*> nodes;
    pci.lkupbyVendorDevid(nodes, 0, 0);
    EXPECT_TRUE(nodes.empty());
}

TEST(PciLookup, ThrowIfNamesTheIds) {
    EXPECT_NO_THROW(PciDev::throwIf(false, 1, 2));
    // Two spaces come before the vendor, and ids are printed in lowercase hex.
    EXPECT_EQ(messageOf([] { PciDev::throwIf(true, 0x8086, 0x10FB); }),
              "Pci Device: PCI device not found  vendor:0x8086 devid:0x10fb");
}

TEST(PciDevicesLine, FieldsLandInTheirPlaces) {
    HalTest::PciFunction f;
    f.bus = 0x0a;
    f.slot = 0x1f;
    f.func = 3;
    f.set16(0, 0x8086).set16(2, 0x1234);
    f.irq = 0x2b;
    // Low flag bits are cleared from base addresses: 0xfebf000c becomes 0xfebf0000 and 0xe001
    // becomes 0xe000, while the ROM address keeps its low bit.
    f.base[0] = 0xfebf000c;
    f.base[1] = 0x4000000004;
    f.base[2] = 0xe001;
    f.rom = 0xfeb80001;
    f.size[0] = 0x4000;
    f.size[1] = 0x80000;
    f.size[5] = 0x20;
    f.driver = "e1000e";
    PciDevInfo r;
    ASSERT_TRUE(PciDev::parseDevicesLine(f.devicesLine(), r));
    EXPECT_EQ(r.bus, 0x0au);
    EXPECT_EQ(r.slot, 0x1fu);
    EXPECT_EQ(r.func, 3u);
    EXPECT_EQ(r.vendor, 0x8086);
    EXPECT_EQ(r.devid, 0x1234);
    EXPECT_EQ(r.irq, 0x2bu);
    EXPECT_EQ(r.baseAddr[0], 0xfebf0000u);
    EXPECT_EQ(r.baseAddr[1], 0u);  // low 32 bits of 0x4000000004, flags cleared
    EXPECT_EQ(r.baseAddr[2], 0xe000u);
    EXPECT_EQ(r.romAddr, 0xfeb80001u);
    EXPECT_EQ(r.size[0], 0x4000u);
    EXPECT_EQ(r.size[1], 0x80000u);
    EXPECT_EQ(r.size[5], 0x20u);

    // A short line leaves what it does not reach as the line before left it.
    ASSERT_TRUE(PciDev::parseDevicesLine("0010\t1af41000\t5", r));
    EXPECT_EQ(r.slot, 2u);
    EXPECT_EQ(r.func, 0u);
    EXPECT_EQ(r.vendor, 0x1af4);
    EXPECT_EQ(r.irq, 5u);
    EXPECT_EQ(r.size[1], 0x80000u);

    // Without a location and ids the line is not a function.
    for (const char* bad : {"", "\t", "zz 1234", "0010", "0010\t-"}) {
        PciDevInfo untouched;
        untouched.irq = 9;
        EXPECT_FALSE(PciDev::parseDevicesLine(bad, untouched)) << bad;
        EXPECT_EQ(untouched.irq, 9u);
    }
}

TEST(PciDevicesLine, WideBaseAddressKeepsTheFieldsAfterIt) {
    FixtureRoot root;
    PciFixture fx(root);
    auto& f = fx.add(0x00, 0x01, 0, 0x1af4, 0x1045, 0x00ff);
    f.irq = 0x0b;
    // A 64-bit base in the line must not shift the irq, class or later sizes.
    f.base[1] = 0x4000000004;
    f.size[1] = 0x4000;
    f.size[4] = 0x80000;
    fx.add(0x00, 0x02, 0, 0x1af4, 0x1042, 0x0100);  // irq, bases and sizes 0
    fx.write();
    PciDev pci;
    auto r = pci.lkupbyVendorDevid(0x1af4, 0x1045);
    ASSERT_NE(r.first, r.second);
    EXPECT_EQ(r.first->devclass, 0x00ff);
    EXPECT_EQ(r.first->irq, 0x0bu);
    EXPECT_EQ(r.first->size[1], 0x4000u);
    EXPECT_EQ(r.first->size[4], 0x80000u);
    auto next = pci.lkupbyVendorDevid(0x1af4, 0x1042);
    ASSERT_NE(next.first, next.second);
    // The next function's zeros come through, so nothing carries over from the wide line.
    EXPECT_EQ(next.first->irq, 0u);
    EXPECT_EQ(next.first->size[1], 0u);
}

TEST(PciConfig, ReadsAndTheirFailures) {
    FixtureRoot root;
    PciFixture fx(root);
    fx.add(0x02, 0x03, 1, 0x8086, 0x10fb, 0x0200).set32(0x40, 0x44332211).set8(0xff, 0x99);
    fx.write();
    PciDevInfo dev;
    dev.bus = 2;
    dev.slot = 3;
    dev.func = 1;
    // Offset 0 holds the vendor in the low half and the device in the high half.
    EXPECT_EQ(PciDev::read32(2, 3, 1, 0), 0x10fb8086u);
    // Unaligned read: bytes 0x41-0x44 are 22 33 44 00, read little-endian as 0x00443322.
    EXPECT_EQ(PciDev::read32(dev, 0x41), 0x00443322u);
    EXPECT_EQ(PciDev::read8(dev, 0xff), 0x99);
    // 0xfd + 4 passes 0x100, and read8 at 0x100 is past the end, so both are I/O errors; an absent
    // function file gives not-found instead.
    EXPECT_EQ(messageOf([] { PciDev::read32(2, 3, 1, 0xfd); }), kIoErr);
    EXPECT_EQ(messageOf([&] { PciDev::read8(dev, 0x100); }), kIoErr);
    EXPECT_EQ(messageOf([] { PciDev::read32(2, 3, 2, 0); }), kNotFound);

    // Bus and slot are two hex digits, and the function is one digit.
    EXPECT_EQ(PciDev::fmtDevPath(0x0a, 0x1f, 3), "/proc/bus/pci/0a/1f.3");
    EXPECT_EQ(PciDev::fmtDevPath(0, 0x1f, 2), "/proc/bus/pci/00/1f.2");
}

TEST(PciConfig, PcieCapabilityWalk) {
    using Setup = std::function<void(HalTest::PciFunction&)>;
    struct {
        const char* what;
        Setup setup;
        const char* error;  // null: the read succeeds
    } const cases[] = {
        {"found after one entry",
         [](HalTest::PciFunction& f) {
             f.caps({{0x40, 0x01}, {0x50, 0x10}});
         },
         nullptr},
        {"pointer's low bits ignored",
         [](HalTest::PciFunction& f) {
             // A start pointer of 0x43 still reaches 0x40, because the low bits are masked.
             f.caps({{0x40, 0x01}, {0x50, 0x10}}).set8(0x34, 0x43);
         },
         nullptr},
        {"no list",
         [](HalTest::PciFunction& f) {
             // Clearing the status byte at 0x06 removes the capability-list flag.
             f.caps({{0x40, 0x01}, {0x50, 0x10}}).set8(0x06, 0);
         },
         kNoCapList},
        {"list ends first",
         [](HalTest::PciFunction& f) {
             f.caps({{0x40, 0x01}, {0x60, 0x05}});
         },
         kNotFound},
        {"loop",
         [](HalTest::PciFunction& f) {
             // Entry 0x50's next pointer leads back to 0x40, a cycle the walk must break.
             f.caps({{0x40, 0x01}, {0x50, 0x05}}).set8(0x51, 0x40);
         },
         kNoPcieCap},
        {"pointer into the header",
         [](HalTest::PciFunction& f) {
             // A pointer below 0x40 lands in the standard header and ends the walk with an error.
             f.caps({{0x40, 0x01}}).set8(0x34, 0x3c);
         },
         kNoPcieCap},
        {"next into the header",
         [](HalTest::PciFunction& f) {
             f.caps({{0x40, 0x01}}).set8(0x41, 0x20);
         },
         kNoPcieCap},
        {"invalid id",
         [](HalTest::PciFunction& f) {
             // An id of 0xff stops the walk even though a matching entry follows it.
             f.caps({{0x40, 0xff}, {0x50, 0x10}});
         },
         kNoPcieCap},
    };
    for (auto const& c : cases) {
        FixtureRoot root;
        PciFixture fx(root);
        // The value sits at 0x5c, so a walk that finds the capability at 0x50 and adds the 0x0c
        // offset returns it.
        auto& f = fx.add(0x04, 0x00, 0, 0x8086, 0x10fb, 0x0200).set32(0x5c, 0xcafef00d);
        c.setup(f);
        fx.write();
        if (c.error == nullptr) {
            EXPECT_EQ(PciDev::readPcieCapEntry(4, 0, 0, 0x0c), 0xcafef00du) << c.what;
        } else {
            EXPECT_EQ(messageOf([] { PciDev::readPcieCapEntry(4, 0, 0, 0x0c); }), c.error) << c.what;
        }
    }
}

TEST(PciProbe, UnreadableConfigurationLeavesNoObject) {
    using Setup = std::function<void(FixtureRoot&, PciFixture&)>;
    struct {
        const char* what;
        Setup setup;
        const char* error;
    } const cases[] = {
        {"listed function without a file",
         [](FixtureRoot&, PciFixture& fx) { fx.add(0x00, 0x05, 0, 1, 2, 0x0200).noConfig(); }, kNotFound},
        // The class is readable, the secondary bus is not: the tree is half
        // built when it fails.
        {"bridge with a short file",
         [](FixtureRoot& root, PciFixture& fx) {
             fx.add(0x00, 0x06, 0, 1, 3, 0x0604).noConfig();
             root.write("/proc/bus/pci/00/06.0", std::string("\x01\0\x03\0\0\0\0\0\0\0\x04\x06", 12));
         },
         kIoErr},
    };
    for (auto const& c : cases) {
        FixtureRoot root;
        PciFixture fx(root);
        fx.add(0x00, 0x00, 0, 0x8086, 0x0001, 0x0600);
        fx.add(0x01, 0x00, 0, 0x8086, 0x0002, 0x0200);
        c.setup(root, fx);
        fx.write();
        // The constructor's error reaches the caller with its exact text.
        EXPECT_EQ(messageOf([] { PciDev pci; }), c.error) << c.what;
    }
}

// The host's own inventory, read-only: every listed function is in the tree.
TEST(PciHost, ParsesTheHostsFunctionList) {
    // The check only holds for the host's own files, so a redirected root skips it.
    char const* saved = std::getenv("HAL_ROOT");
    if (saved != nullptr) {
        GTEST_SKIP() << "HAL_ROOT is set; the host's files are not in view";
    }
    std::ifstream list("/proc/bus/pci/devices");
    if (!list) {
        GTEST_SKIP() << "no /proc/bus/pci/devices on this host";
    }
    size_t lines = 0;
    for (std::string l; std::getline(list, l);) {
        ++lines;
    }
    // instance() returns the same shared object on each call.
    PciDev& pci = PciDev::instance();
    EXPECT_EQ(&pci, &PciDev::instance());
    std::string dump;
    pci.dumpPciDeviceTree(dump, nullptr);
    // One dump line per listed function: the newline count matches the list's line count.
    EXPECT_EQ(static_cast<size_t>(std::count(dump.begin(), dump.end(), '\n')), lines);
}

}  // namespace
