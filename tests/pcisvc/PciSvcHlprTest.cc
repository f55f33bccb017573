/*
 * Tests PciSvcHlpr, which fills a name-keyed table of PciDevInfo entries from a built fake
 * inventory. It adds numbered PLX bridges, the TRQ, guest virtual devices, and entries kept from a
 * multimap of supported-device patterns. Each test compares whole tables through show, which also
 * prints fields an inventory function carries, such as irq and base address, so an entry that
 * copies more than expected fails. hlprLinesOf turns captured log lines into "level text" strings
 * and checks each line's source unit on the way. Expected records come from rec, which leaves
 * every field not passed at its default.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Inventory.h"
#include "LogLines.h"
#include "svc/pci/PciSvcHlprs.h"

namespace {

using Hal::PciDevInfo;
using Hal::PciSvcHlpr;
using HalTest::Inventory;
using HalTest::LogLines;

typedef PciSvcHlpr::Table Table;

// Fills only the listed fields; the rest keep PciDevInfo's defaults, which is what an entry that
// copies nothing else must print.
PciDevInfo rec(uint16_t devclass, uint32_t bus, uint32_t slot, uint32_t func, uint16_t vendor, uint16_t devid,
               uint16_t rev, uint8_t devindex, uint16_t owner, uint32_t flags = 0) {
    PciDevInfo d;
    d.devclass = devclass;
    d.bus = bus;
    d.slot = slot;
    d.func = func;
    d.vendor = vendor;
    d.devid = devid;
    d.rev = rev;
    d.devindex = devindex;
    d.owner = owner;
    d.flags = flags;
    return d;
}

// Every field an entry may carry, so that one copied from the inventory
// whole shows.
std::string show(PciDevInfo const& d) {
    std::ostringstream os;
    os << d << " modid(" << unsigned(d.modid) << ")die(" << d.die << ")irq(" << d.irq << ")base0("
       << d.baseAddr[0] << ")size0(" << d.size[0] << ")";
    return os.str();
}

// Keyed by entry name, so a failing comparison in gtest shows which entry and which printed field
// differ.
std::map<std::string, std::string> show(Table const& t) {
    std::map<std::string, std::string> out;
    for (auto const& e : t) {
        out[e.first] = show(e.second);
    }
    return out;
}

// Every line as "level text", line feed dropped; each from the helpers'
// unit unless it is the one line logged without a site.
std::vector<std::string> hlprLinesOf(LogLines const& log) {
    std::vector<std::string> out;
    for (auto const& l : log.all()) {
        std::string t = l.text;
        // A trailing line feed is dropped so expectations need not carry it.
        if (!t.empty() && t.back() == '\n') {
            t.pop_back();
        }
        // A LOG_LVL_EMERG line must carry an empty source; every other level must come from the
        // "PciSvcHlprs" unit.
        EXPECT_EQ(l.source, l.level == Hal::LOG_LVL_EMERG ? "" : "PciSvcHlprs") << t;
        out.push_back(std::to_string(l.level) + " " + t);
    }
    return out;
}

// An inventory function with fields that no entry may take over.
HalTest::PciFunction& addBusy(Inventory& inv, uint8_t bus, uint8_t slot, uint8_t func, uint16_t vendor,
                              uint16_t devid, uint16_t devclass) {
    // Revision 5, irq 11 and base/size 0 are set so expectations show what an entry copies. Only
    // addSupportedDevs keeps the revision, and no test expects irq, base or size to carry over.
    HalTest::PciFunction& f = inv.fx.add(bus, slot, func, vendor, devid, devclass).rev(5);
    f.irq = 11;
    f.base[0] = 0xfe000000;
    f.size[0] = 0x1000;
    return f;
}

TEST(PciSvcHlpr, PlxBridgesAreNumberedInInventoryOrder) {
    // Expected PLX entries have revision 1 and owner 2 whatever the inventory's revision, and a
    // devindex counting from 0.
    const PciDevInfo pex01 = rec(0x0604, 3, 0, 0, 0x10B5, 0x8114, 1, 0, 2);
    const PciDevInfo pex02 = rec(0x0604, 5, 0, 0, 0x10B5, 0x8114, 1, 1, 2);
    {
        Inventory inv;
        addBusy(inv, 5, 0, 0, 0x10B5, 0x8114, 0x0604);
        // Bus 5 is added before bus 3, yet pex01 is the bus 3 bridge, so numbering follows the
        // built inventory's order. The 0x8115 function on bus 4 is not taken.
        addBusy(inv, 3, 0, 0, 0x10B5, 0x8114, 0x0604);
        addBusy(inv, 4, 0, 0, 0x10B5, 0x8115, 0x0604);
        PciSvcHlpr h(&inv.build());
        LogLines log;
        Table t;
        h.addPCIBridge(t);
        EXPECT_EQ(show(t),
                  (std::map<std::string, std::string>{{"pex01", show(pex01)}, {"pex02", show(pex02)}}));
        // One level 5 summary line counts the bridges.
        EXPECT_EQ(hlprLinesOf(log), std::vector<std::string>{"5 Publish total 2 PLX PCI-E-to-PCI-X bridges."});
    }
    {
        // A bridge seen at function 1 is entered as the device's function 0.
        Inventory inv;
        // Found at function 1, yet the expected entry names function 0.
        addBusy(inv, 7, 2, 1, 0x10B5, 0x8114, 0x0604);
        PciSvcHlpr h(&inv.build());
        Table t;
        h.addPCIBridge(t);
        EXPECT_EQ(show(t), (std::map<std::string, std::string>{
                               {"pex01", show(rec(0x0604, 7, 2, 0, 0x10B5, 0x8114, 1, 0, 2))}}));
    }
    {
        Inventory inv;
        // Ten bridges show how names form: "pex0" plus the count, so the tenth is "pex010" and
        // sorts right after "pex01" in the map.
        for (uint8_t bus = 1; bus <= 10; ++bus) {
            inv.fx.add(bus, 0, 0, 0x10B5, 0x8114, 0x0604);
        }
        PciSvcHlpr h(&inv.build());
        LogLines log;
        Table t;
        h.addPCIBridge(t);
        std::vector<std::string> names;
        for (auto const& e : t) {
            names.push_back(e.first);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"pex01", "pex010", "pex02", "pex03", "pex04", "pex05",
                                                   "pex06", "pex07", "pex08", "pex09"}));
        EXPECT_EQ(t.at("pex010").bus, 10u);
        // devindex stays zero-based: the tenth bridge gets 9.
        EXPECT_EQ(t.at("pex010").devindex, 9u);
        EXPECT_EQ(hlprLinesOf(log), std::vector<std::string>{"5 Publish total 10 PLX PCI-E-to-PCI-X bridges."});
    }
    {
        Inventory inv;
        inv.fx.add(0, 0, 0, 0x8086, 0x0001, 0x0600);
        PciSvcHlpr h(&inv.build());
        LogLines log;
        // With no PLX bridge the table keeps its own entry and nothing is logged, not even a
        // zero-count summary.
        Table t{{"crypto01", pex01}};
        h.addPCIBridge(t);
        EXPECT_EQ(show(t), (std::map<std::string, std::string>{{"crypto01", show(pex01)}}));
        EXPECT_TRUE(log.all().empty());
    }
}

TEST(PciSvcHlpr, TrqIsTheLowestFpgaOrALoudAbsence) {
    {
        Inventory inv;
        // Only device id 0x0010 is present, so neither TRQ id asked for below is found.
        inv.fx.add(2, 0, 0, 0xB7B7, 0x0010, 0xff00);
        PciSvcHlpr h(&inv.build());
        LogLines log;
        Table t{{"npu01", PciDevInfo()}};
        h.addTRQ(t, 0xF110, 0xFF);
        // A missing TRQ leaves the table as it was.
        EXPECT_EQ(t.size(), 1u);
        EXPECT_EQ(hlprLinesOf(log), std::vector<std::string>{
                                    "0 Dataplane INOPERABLE - No TRQ (id:0xf110) found on this platform."});
        log.clear();
        Table none;
        // The id prints in lowercase hex without padding, so 0x0011 shows as 0x11.
        h.addTRQ(none, 0x0011, 0);
        EXPECT_EQ(hlprLinesOf(log), std::vector<std::string>{
                                    "0 Dataplane INOPERABLE - No TRQ (id:0x11) found on this platform."});
    }
    Inventory inv;
    // Two 0xF110 functions sit at 06:00.0 and 02:01.0; the expected entry is the 02:01.0 one, and
    // the 0xF111 function is ignored.
    addBusy(inv, 6, 0, 0, 0xB7B7, 0xF110, 0xff00);
    addBusy(inv, 2, 1, 0, 0xB7B7, 0xF110, 0xff00);
    addBusy(inv, 1, 0, 0, 0xB7B7, 0xF111, 0xff00);
    PciSvcHlpr h(&inv.build());
    LogLines log;
    Table t;
    h.addTRQ(t, 0xF110, 0xFF);
    // The entry takes the last argument as devindex, revision 0 and owner 2, and none of the busy
    // fields.
    EXPECT_EQ(show(t), (std::map<std::string, std::string>{
                           {"trq", show(rec(0xff00, 2, 1, 0, 0xB7B7, 0xF110, 0, 0xFF, 2))}}));
    EXPECT_EQ(hlprLinesOf(log), std::vector<std::string>{"5 Publish 1 TRQ PCI device."});

    // Calling again replaces the entry: it comes back with devindex 3 and default flags, not the
    // flags set here.
    t["trq"].flags = 7;
    t["trq"].bandwidth_factor = 9;
    h.addTRQ(t, 0xF110, 3);
    EXPECT_EQ(
        show(t),
        (std::map<std::string, std::string>{{"trq", show(rec(0xff00, 2, 1, 0, 0xB7B7, 0xF110, 0, 3, 2))}}));
}

TEST(PciSvcHlpr, VirtualDevicesOfTheGuest) {
    struct Case {
        char const* name;
        uint16_t devid;
        std::function<void(PciSvcHlpr&, Table&)> add;
    };
    // Each guest adder with the device id it looks for; the generic adder takes both id and table
    // name as arguments.
    const Case cases[] = {
        {"qbrx_vlbb", 0xF111, [](PciSvcHlpr& h, Table& t) { h.addVLBB(t); }},
        {"wlite_npu", 0xF141, [](PciSvcHlpr& h, Table& t) { h.addWorkerLiteCompression(t); }},
        {"wlite_crypto", 0xF140, [](PciSvcHlpr& h, Table& t) { h.addWorkerLiteCrypto(t); }},
        {"other", 0xF142, [](PciSvcHlpr& h, Table& t) { h.addVirtualPciDev(t, 0xF142, "other"); }},
    };
    for (Case const& c : cases) {
        Inventory inv;
        // Matching ids sit at 00:09.0 and 00:04.0, and devid + 0x100 at 00:05.0. The expected
        // entry is 00:04.0, the lowest matching slot, and the neighbouring id is ignored.
        addBusy(inv, 0, 9, 0, 0xB7B7, c.devid, 0xff00);
        addBusy(inv, 0, 4, 0, 0xB7B7, c.devid, 0xff00);
        addBusy(inv, 0, 5, 0, 0xB7B7, static_cast<uint16_t>(c.devid + 0x100), 0xff00);
        PciSvcHlpr h(&inv.build());
        LogLines log;
        Table t;
        c.add(h, t);
        EXPECT_EQ(show(t), (std::map<std::string, std::string>{
                               {c.name, show(rec(0xff00, 0, 4, 0, 0xB7B7, c.devid, 0, 0xFF, 2))}}))
            << c.name;
        // The publish line ends with a space after "device.".
        EXPECT_EQ(hlprLinesOf(log), std::vector<std::string>{std::string("5 Publish ") + c.name + " device. "});
    }
    // This inventory holds only 0xF110, which no case asks for, so every adder logs its absence at
    // level 7 and adds nothing.
    Inventory inv;
    addBusy(inv, 0, 4, 0, 0xB7B7, 0xF110, 0xff00);
    PciSvcHlpr h(&inv.build());
    for (Case const& c : cases) {
        LogLines log;
        Table t;
        c.add(h, t);
        EXPECT_TRUE(t.empty()) << c.name;
        EXPECT_EQ(hlprLinesOf(log), std::vector<std::string>{std::string("7 No ") + c.name + " device found."});
    }
}

TEST(PciSvcHlpr, SupportedDevsKeepPatternsWhoseDeviceIsThere) {
    // The pattern carries flags 0x40, bandwidth factor 7 and irq 3. The found entry keeps its
    // class, flags and devindex, takes revision 5 from the inventory, and still expects irq 0.
    PciDevInfo pattern = rec(0x1000, 1, 3, 0, 0x177D, 0x0001, 0, 4, 5, 0x40);
    pattern.bandwidth_factor = 7;
    pattern.irq = 3;
    const std::multimap<std::string, PciDevInfo> patterns{{"crypto01", pattern}};
    const PciDevInfo found = rec(0x1000, 1, 3, 0, 0x177D, 0x0001, 5, 4, 5, 0x40);
    {
        Inventory inv;
        // Same location and vendor but another device id, so the pattern finds nothing.
        addBusy(inv, 1, 3, 0, 0x177D, 0x0006, 0x0b40);
        PciSvcHlpr h(&inv.build());
        Table t;
        h.addSupportedDevs(patterns, t);
        EXPECT_TRUE(t.empty());
    }
    Inventory inv;
    addBusy(inv, 1, 3, 0, 0x177D, 0x0001, 0x0b40);
    // Function 1 with the same ids is not taken because the pattern names function 0. The
    // inventory's class 0x0b40 does not stop the match, and the entry keeps the pattern's 0x1000.
    addBusy(inv, 1, 3, 1, 0x177D, 0x0001, 0x0b40);
    PciSvcHlpr h(&inv.build());
    LogLines log;
    // An entry under another name survives the call.
    Table t{{"trq", PciDevInfo()}};
    h.addSupportedDevs(patterns, t);
    EXPECT_EQ(show(t),
              (std::map<std::string, std::string>{{"crypto01", show(found)}, {"trq", show(PciDevInfo())}}));
    EXPECT_TRUE(log.all().empty());

    Table before = t;
    // An empty pattern set, then an empty inventory, each leave the table unchanged.
    h.addSupportedDevs({}, t);
    EXPECT_EQ(show(t), show(before));
    Inventory empty;
    PciSvcHlpr(&empty.build()).addSupportedDevs(patterns, t);
    EXPECT_EQ(show(t), show(before));
}

TEST(PciSvcHlpr, SupportedDevsNameAtSeveralLocationsKeepsTheLastInInventoryOrder) {
    Inventory inv;
    // Class before location: 04:00.0 (class 0x0b40) sorts before 02:00.0.
    addBusy(inv, 2, 0, 0, 0x177D, 0x0050, 0x1000);
    addBusy(inv, 4, 0, 0, 0x177D, 0x0050, 0x0b40);
    addBusy(inv, 3, 0, 0, 0x177D, 0x0050, 0x1000);
    PciSvcHlpr h(&inv.build());
    // npu01 matches at bus 2 and bus 4, and the bus 2 entry, later in built order, is kept.
    // npu02's bus 9 is absent, so its bus 4 pattern stays. The bus 3 function matches no pattern.
    std::multimap<std::string, PciDevInfo> patterns{
        {"npu01", rec(0x0b40, 2, 0, 0, 0x177D, 0x0050, 0, 0, 2)},
        {"npu01", rec(0x0b40, 4, 0, 0, 0x177D, 0x0050, 0, 1, 2)},
        {"npu02", rec(0x0b40, 4, 0, 0, 0x177D, 0x0050, 0, 2, 2)},
        {"npu02", rec(0x0b40, 9, 0, 0, 0x177D, 0x0050, 0, 3, 2)},
    };
    Table t;
    h.addSupportedDevs(patterns, t);
    EXPECT_EQ(show(t), (std::map<std::string, std::string>{
                           {"npu01", show(rec(0x0b40, 2, 0, 0, 0x177D, 0x0050, 5, 0, 2))},
                           {"npu02", show(rec(0x0b40, 4, 0, 0, 0x177D, 0x0050, 5, 2, 2))},
                       }));
}

}  // namespace
