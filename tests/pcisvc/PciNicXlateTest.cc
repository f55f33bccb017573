/*
 * Tests of PciNicXlate, built over a fake PCI inventory, check three results. They check which
 * secondary bus maps back to a slot through a class 0x0604 function, which IO bus a host bridge
 * selects through one config byte, and which port xlateNic gives a card in each orientation.
 * LogLines is created before PciNicXlate, so it catches the lines logged while that object is
 * built or used. The tests check each such line's level, text and source unit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Inventory.h"
#include "LogLines.h"
#include "svc/pci/PciNicXlate.h"

namespace {

using Hal::PciNicXlate;
using HalTest::Inventory;
using HalTest::LogLines;

// Returns the message of a BusNotFnd thrown by xlateSlot, read through a SvcErr reference so the
// text checked is what the base what() yields. Any other exception type propagates, and "(no
// error)" marks a call that returned normally.
std::string busNotFound(PciNicXlate const& x, uint32_t bus) {
    try {
        x.xlateSlot(bus);
    } catch (Hal::BusNotFnd const& e) {
        Hal::SvcErr const& base = e;
        return base.what();
    }
    return "(no error)";
}

TEST(PciNicXlate, OnlyPositiveDecodeBridgesLeadToSlots) {
    Inventory inv;
    // 00:00.0 is class 0x0600 rather than 0x0604, so bus 0 stays unmapped and throws below.
    inv.fx.add(0x00, 0x00, 0, 0x8086, 0x0001, 0x0600);
    // Bridge at slot 0x1e leading to bus 5: xlateSlot(5) gives 30, and the log line shows it as
    // bus 0, slot 30 in decimal.
    inv.fx.add(0x00, 0x1e, 0, 0x8086, 0x0002, 0x0604).bridgeTo(5);
    // Setting byte 0x09 to 1 keeps this bridge out of the map, so bus 6 throws just like a bus no
    // bridge names.
    inv.fx.add(0x00, 0x1f, 0, 0x8086, 0x0003, 0x0604).bridgeTo(6).set8(0x09, 1);
    LogLines log;
    PciNicXlate x(inv.source());

    EXPECT_EQ(x.xlateSlot(5), 30u);
    EXPECT_EQ(busNotFound(x, 6), "Pci bus not found:6");
    EXPECT_EQ(busNotFound(x, 0), "Pci bus not found:0");
    // No host bridge in this inventory sets an IO bus, so it stays 0.
    EXPECT_EQ(x.ioBus(), 0u);
    EXPECT_EQ(log.with(Hal::LOG_LVL_INFO, "Found"),
              std::vector<std::string>{"Found PCI-PCI bridge at 5 = 0.30"});
    for (auto const& l : log.all()) {
        if (l.text.rfind("Found", 0) == 0) {
            EXPECT_EQ(l.source, "pci/PciNicXlate");
        }
    }
}

TEST(PciNicXlate, LaterBridgeToTheSameBusWins) {
    Inventory inv;
    // Both 00:06.0 and 01:09.0 lead to bus 2; the one added later wins, giving slot 9 even though
    // it sits on bus 1.
    inv.fx.add(0x00, 0x06, 0, 0x8086, 0x0002, 0x0604).bridgeTo(2);
    inv.fx.add(0x01, 0x09, 0, 0x8086, 0x0002, 0x0604).bridgeTo(2);
    inv.fx.add(0x00, 0x07, 0, 0x8086, 0x0002, 0x0604).bridgeTo(3);
    PciNicXlate x(inv.source());
    EXPECT_EQ(x.xlateSlot(2), 9u);
    EXPECT_EQ(x.xlateSlot(3), 7u);
}

TEST(PciNicXlate, HostBridgesSetTheIoBus) {
    struct Host {
        uint16_t vendor, devid;
        unsigned offset;
        uint8_t value;
    };
    struct Case {
        char const* what;
        std::vector<Host> hosts;  // at 00:00.0, 00:01.0 ... in that order
        uint32_t ioBus;
        char const* line;  // the level-6 line, or none
    };
    // Device ids 0x0006, 0x0008, 0x0009 and 0x0011 of vendor 0x1166 are read, 0x0007 is not. A
    // zero byte from such a host keeps an earlier bus, while a later nonzero one replaces it. An
    // 0x84C4 host writes its byte even when it is zero.
    const Case cases[] = {
        {"ServerWorks", {{0x1166, 0x0006, 0x44, 2}}, 2, "Found ServerWorks host bridge hosting IO bus 2"},
        {"ServerWorks, zero byte", {{0x1166, 0x0006, 0x44, 0}}, 0, nullptr},
        {"ServerWorks, other id", {{0x1166, 0x0007, 0x44, 2}}, 0, nullptr},
        {"zero keeps an earlier bus", {{0x1166, 0x0008, 0x44, 4}, {0x1166, 0x0011, 0x44, 0}}, 4, nullptr},
        {"last wins", {{0x1166, 0x0009, 0x44, 4}, {0x1166, 0x0011, 0x44, 7}}, 7, nullptr},
        {"I450", {{0x8086, 0x84C4, 0x4A, 3}}, 3, "Found Intel I450 host bridge hosting IO bus 3"},
        {"I450 zero overrides",
         {{0x1166, 0x0006, 0x44, 5}, {0x8086, 0x84C4, 0x4A, 0}},
         0,
         "Found Intel I450 host bridge hosting IO bus 0"},
        {"other Intel", {{0x8086, 0x84C5, 0x4A, 3}}, 0, nullptr},
    };
    for (Case const& c : cases) {
        Inventory inv;
        uint8_t slot = 0;
        for (Host const& h : c.hosts) {
            // Hosts go to 00:00.0, 00:01.0 and so on as class 0x0600 functions, with only the byte
            // at the case's offset set.
            inv.fx.add(0, slot++, 0, h.vendor, h.devid, 0x0600).set8(h.offset, h.value);
        }
        LogLines log;
        PciNicXlate x(inv.source());
        EXPECT_EQ(x.ioBus(), c.ioBus) << c.what;
        if (c.line != nullptr) {
            EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, c.line)) << c.what;
        } else if (c.hosts.size() == 1) {
            EXPECT_TRUE(log.with(Hal::LOG_LVL_INFO, "Found").empty()) << c.what;
        }
    }
}

TEST(PciNicXlate, PortNumbersByCardAndOrientation) {
    struct Case {
        uint16_t vendor, devid, rev;
        uint32_t slot, forward, reverse;
    };
    // Expected port per vendor, device id, revision and slot. Revision 0x0D swaps the pair for
    // 0x1229 at slot 4 (2/1 becomes 1/2), and rows such as vendor 0x14E4 or slot 3 expect 0 both
    // ways.
    const Case cases[] = {
        {0x9004, 0x6915, 0, 4, 1, 4},    {0x9004, 0x6915, 0, 5, 2, 3},    {0x9004, 0x6915, 0, 6, 3, 2},
        {0x9004, 0x6915, 0, 7, 4, 1},    {0x9004, 0x6915, 0, 8, 5, 0},    {0x9004, 0x6915, 0, 3, 0, 0},
        {0x9004, 0x1229, 0, 4, 0, 0},    {0x8086, 0x1013, 0, 0, 2, 1},    {0x8086, 0x107B, 0, 1, 1, 2},
        {0x8086, 0x1076, 0, 2, 0, 0},    {0x8086, 0x1229, 0, 4, 2, 1},    {0x8086, 0x2449, 0, 5, 1, 2},
        {0x8086, 0x1229, 0x0D, 4, 1, 2}, {0x8086, 0x1030, 0x0D, 5, 2, 1}, {0x8086, 0x1229, 0, 3, 0, 0},
        {0x8086, 0x1229, 0x0D, 3, 0, 0}, {0x8086, 0x1229, 0, 6, 0, 3},    {0x8086, 0x1000, 0, 4, 0, 0},
        {0x14E4, 0x1229, 0, 4, 0, 0},
    };
    // The inventory stays empty, so only the record fields set below can steer xlateNic.
    Inventory inv;
    PciNicXlate x(inv.source());
    for (Case const& c : cases) {
        Hal::PciDevInfo dev;
        dev.vendor = c.vendor;
        dev.devid = c.devid;
        dev.rev = c.rev;
        dev.slot = c.slot;
        std::string what =
            std::to_string(c.devid) + " rev " + std::to_string(c.rev) + " device " + std::to_string(c.slot);
        EXPECT_EQ(x.xlateNic(dev, PciNicXlate::ORIENTATION_FORWARD), c.forward) << what;
        EXPECT_EQ(x.xlateNic(dev, PciNicXlate::ORIENTATION_REVERSE), c.reverse) << what;
        // An orientation value of 2 is expected to behave as forward.
        EXPECT_EQ(x.xlateNic(dev, 2), c.forward) << what;
    }
}

}  // namespace
