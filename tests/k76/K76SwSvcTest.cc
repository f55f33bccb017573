/*
 * Checks how the K76 switch service names the network interfaces it finds on simulated PCI buses.
 * Each case lays out devices in a PciFixture, builds the service through buildK76 while LogLines
 * captures the log, and compares the PMX switch's interface names and the logged lines. A second
 * test pins the order in which box A's functions are examined and found. A third calls
 * findAvailIfc directly through a subclass that makes it public.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "K76Boxes.h"
#include "LogLines.h"
#include "svc/sw/appliance/K76SwSvc.h"

namespace {

using HalTest::PciFixture;

// Re-declares findAvailIfc with public access and inherits the constructors, so the test can build
// the service from an inventory source and call the lookup directly.
struct OpenK76 : Hal::K76SwSvc {
    using Hal::K76SwSvc::findAvailIfc;
    using Hal::K76SwSvc::K76SwSvc;
};

// The interface names of the PMX switch, "1.1" included.
std::vector<std::string> pmxNames(const Hal::SwSvc& sw) {
    std::vector<std::string> out;
    // Names are collected in the order the PMX interface map yields them, and the expected lists
    // follow that order.
    for (const auto& i : sw.swmap().at(Hal::SW_PMX).intfcs) {
        out.push_back(i.first);
    }
    return out;
}

std::string printed(uint32_t bus, uint32_t slot, uint32_t func, const char* ids) {
    char buf[128];
    // Renders a PCI address the way the service logs it: bus, slot and function in hex, then the
    // ids text; the tests append the rest of the record.
    std::snprintf(buf, sizeof buf, "devclass(200):bus(%x):slot(%x):func(%x):%s", bus, slot, func, ids);
    return buf;
}

TEST(K76SwSvc, CardNicsAreNamedBySlotAndPort) {
    struct Case {
        const char* name;
        std::function<void(PciFixture&)> box;
        std::vector<std::string> names;
        std::vector<std::pair<Hal::LogLevel, std::string>> lines;  // each must be logged
    } cases[] = {
        {"box A", HalTest::addK76BoxA, {"1.1", "2.1", "2.2", "3.1", "3.2", "3.3", "3.4"}, {}},
        {"on-board functions of any number are the fixed pair",
         [](PciFixture& fx) {
             // Functions 1 and 3 on slots 4 and 5 still give only 1.1 on the PMX, plus the single
             // management interface checked below.
             HalTest::addK76Bridges(fx);
             fx.add(0, 4, 1, 0x8086, 0x1229, 0x0200);
             fx.add(0, 5, 3, 0x8086, 0x1229, 0x0200);
         },
         {"1.1"},
         {}},
        {"a bus no bridge leads to",
         [](PciFixture& fx) {
             HalTest::addK76Bridges(fx);
             // Bus 9 is reached by no bridge, so the device is dropped with the
             // bridged-translation warning; rev(5) appears in the logged record.
             fx.add(9, 0, 0, 0x8086, 0x1076, 0x0200).rev(5);
         },
         {"1.1"},
         {{Hal::LOG_LVL_WARNING, "Failed to translate PCI bridged device: " +
                                     printed(9, 0, 0, "vendor(8086):devid(1076):rev(5)") +
                                     ":devindex(0)owner(0)flags(0)bandwidth_factor(1)\n"}}},
        {"a position without a unit",
         [](PciFixture& fx) {
             HalTest::addK76Bridges(fx);
             // Device 3 on the IO bus is a position with no unit, so translation fails with the
             // plain warning.
             fx.add(1, 3, 0, 0x8086, 0x1076, 0x0200);
         },
         {"1.1"},
         {{Hal::LOG_LVL_WARNING, "Failed to translate PCI device: " +
                                     printed(1, 3, 0, "vendor(8086):devid(1076):rev(0)") +
                                     ":devindex(0)owner(0)flags(0)bandwidth_factor(1)\n"}}},
        // On the IO bus the device number is the position: 2 is unit 4.
        {"unlisted models take the lowest free ports",
         [](PciFixture& fx) {
             HalTest::addK76Bridges(fx);
             fx.add(1, 2, 0, 0x14e4, 0x1648, 0x0200);
             fx.add(1, 2, 1, 0x14e4, 0x1648, 0x0200);
         },
         {"1.1", "4.1", "4.2"},
         {{Hal::LOG_LVL_DEBUG, "Found [4.1]\n"}, {Hal::LOG_LVL_DEBUG, "Found [4.2]\n"}}},
        // Both functions of device 1 compute port 2; the first keeps it.
        {"a contested name goes to the first in bus order",
         [](PciFixture& fx) {
             HalTest::addK76Bridges(fx);
             // Function 0 logs "found" for its computed port 2.2, and function 1 falls back with
             // "Found", the lowest-free-port message, getting 2.1.
             fx.add(3, 1, 0, 0x8086, 0x1076, 0x0200);
             fx.add(3, 1, 1, 0x8086, 0x1076, 0x0200);
         },
         {"1.1", "2.1", "2.2"},
         {{Hal::LOG_LVL_DEBUG, "found [2.2]\n"}, {Hal::LOG_LVL_DEBUG, "Found [2.1]\n"}}},
        // Without a host bridge the IO bus is 0.
        {"no host bridge",
         [](PciFixture& fx) { fx.add(0, 2, 0, 0x8086, 0x1076, 0x0200); },
         {"1.1", "4.1"},
         {}},
        {"a unit of 32 taken names",
         [](PciFixture& fx) {
             HalTest::addK76Bridges(fx);
             // The bridge at position 2 of the IO bus leads to bus 4, so all 33 functions behind
             // it are unit 4: 32 fill ports 4.1 to 4.32, and the 33rd finds no free port and is
             // skipped.
             fx.add(1, 2, 0, 0x1011, 0x0026, 0x0604).bridgeTo(4);
             for (uint8_t d = 0; d < 32; ++d) {
                 fx.add(4, d, 0, 0x14e4, 0x1648, 0x0200);
             }
             fx.add(4, 31, 1, 0x14e4, 0x1648, 0x0200);
         },
         {},
         {{Hal::LOG_LVL_DEBUG, "interface not found \n"},
          {Hal::LOG_LVL_INFO, "skipping unknown NIC:  " + printed(4, 31, 1, "vendor(14e4):devid(1648):rev(0)") +
                                  ":devindex(0)owner(0)flags(0)bandwidth_factor(1)\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HalTest::LogLines log;
        std::unique_ptr<Hal::SwSvc> sw = HalTest::buildK76(c.box);
        if (!c.names.empty()) {
            EXPECT_EQ(c.names, pmxNames(*sw));
        } else {
            // With no names listed, the count is checked instead: 1.1 plus the 32 ports of unit 4.
            EXPECT_EQ(33u, sw->swmap().at(Hal::SW_PMX).intfcs.size());
        }
        for (const auto& l : c.lines) {
            EXPECT_TRUE(log.has(l.first, l.second)) << l.second;
        }
        // In every case there are no switch edges and the management switch has exactly one
        // interface.
        EXPECT_TRUE(sw->swedges().empty());
        EXPECT_EQ(1u, sw->swmap().at(Hal::SW_MGMT).intfcs.size());
        // Discovered records are the list's own, owned by the PMX.
        for (const auto& n : sw->pci()) {
            EXPECT_EQ(n.first == "nicmgmt" ? 1 : 2, n.second.owner) << n.first;
        }
        EXPECT_EQ(0x8, sw->pci().at("nicmgmt").rev);
        EXPECT_EQ(0x8, sw->pci().at("nic1.1").rev);
    }
}

TEST(K76SwSvc, EachFunctionIsLoggedAsItIsExamined) {
    HalTest::LogLines log;
    std::unique_ptr<Hal::SwSvc> sw = HalTest::k76BoxA();
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "addNics()\n"));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "xlating: " + printed(2, 4, 0, "vendor(9004):devid(6915):rev(1)") +
                                                ":devindex(0)owner(0)flags(0)bandwidth_factor(1)\n"));
    // Only INFO lines beginning with Examining are compared, in logged order: bus 0's on-board
    // slots first, then buses 2 and 3.
    std::vector<std::string> examined = log.with(Hal::LOG_LVL_INFO, "Examining");
    EXPECT_EQ((std::vector<std::string>{"Examining NIC on bus(0)/slot(4)", "Examining NIC on bus(0)/slot(5)",
                                        "Examining NIC on bus(2)/slot(4)", "Examining NIC on bus(2)/slot(5)",
                                        "Examining NIC on bus(2)/slot(6)", "Examining NIC on bus(2)/slot(7)",
                                        "Examining NIC on bus(3)/slot(0)", "Examining NIC on bus(3)/slot(1)"}),
              examined);
    // Bus 2 slots 4 to 7 are found as 3.4 down to 3.1, opposite to slot order, while bus 3 slots 0
    // and 1 become 2.1 and 2.2.
    EXPECT_EQ((std::vector<std::string>{"found [3.4]", "found [3.3]", "found [3.2]", "found [3.1]", "found [2.1]",
                                        "found [2.2]"}),
              log.with(Hal::LOG_LVL_DEBUG, "found"));
    EXPECT_TRUE(log.with(Hal::LOG_LVL_WARNING).empty());
}

TEST(K76SwSvc, FindAvailIfcPrefersItsOwnPort) {
    HalTest::Inventory inv;
    HalTest::addK76BoxB(inv.fx);
    OpenK76 k76(inv.source());
    Hal::Switch sw;
    // Ports 2.1, 2.2 and 2.4 are taken. A free requested port is returned as given (2.3, 2.33,
    // 12.7). A taken port or port 0 falls back to the unit's lowest free port, 2.3 or 3.1.
    for (const char* n : {"2.1", "2.2", "2.4"}) {
        sw.intfcs[n].name = n;
    }
    struct Case {
        uint32_t unit, port;
        const char* name;
    } cases[] = {{2, 3, "2.3"}, {2, 2, "2.3"}, {2, 0, "2.3"}, {2, 33, "2.33"}, {3, 0, "3.1"}, {12, 7, "12.7"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, k76.findAvailIfc(sw, c.unit, c.port)) << c.unit << " " << c.port;
    }
    for (uint32_t p = 1; p <= 32; ++p) {
        // operator[] creates entries 5.1 to 5.32; being present in the map is enough for a port to
        // count as taken.
        sw.intfcs["5." + std::to_string(p)];
    }
    // With ports 1 to 32 all taken the fallback yields an empty name, yet an explicit free port 33
    // is still given.
    EXPECT_EQ("", k76.findAvailIfc(sw, 5, 0));
    EXPECT_EQ("5.33", k76.findAvailIfc(sw, 5, 33));
}

}  // namespace
