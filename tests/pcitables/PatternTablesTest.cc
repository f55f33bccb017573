/*
 * Drives each pattern-matched and fixed-table PCI service class over a small hand-built bus and
 * compares the table it builds, entry by entry, with an expected list. Each Case names a maker, a
 * PMX count, the functions to place on the bus and the entries the service must produce. The test
 * fills a fresh Inventory from the Dev records, provisions 2 CPUs on one die and builds the
 * service from the inventory's source. It compares both sides through their printed form, then
 * requires verifyHw to pass with nothing logged. A second test checks how K76 names its tenth
 * coprocessor card and where that name sorts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Families.h"
#include "Inventory.h"
#include "LogLines.h"
#include "svc/pci/ChipsetPciSvcs.h"
#include "svc/pci/PatternPciSvcs.h"

namespace {

using Hal::PciDevInfo;
using HalTest::Inventory;
using namespace PciTables;

// Entries keyed by name; std::map iterates in name order, which the ten-card test below relies on
// when it collects names.
typedef std::map<std::string, PciDevInfo> Table;
// The signature of PciTables::make<T>, so each Case can hold the constructor of a different
// service class behind one pointer type.
typedef Hal::PciSvc* (*Maker)(Hal::PciSource const&);

// A function on the bus.
struct Dev {
    // The field order differs from Entry: vendor, devid, then class, with the revision last,
    // matching the argument order of fx.add.
    uint8_t bus, slot, func;
    uint16_t vendor, devid, devclass;
    uint8_t rev;
};

// An expected entry; every field not named is the default record's.
struct Entry {
    // The order is name, position, class, vendor, devid, revision, then devindex, owner and flags,
    // with the class first unlike Dev. For example kCard14 {1,4,0,C,0x0001,0x1000,3} is expected
    // as {"crypto01",1,4,0,0x1000,C,0x0001,3,...}.
    char const* name;
    uint32_t bus, slot, func;
    uint16_t devclass, vendor, devid, rev;
    uint8_t devindex;
    uint16_t owner;
    uint32_t flags;
};

// Renders each entry through PciDevInfo's stream operator plus its die and irq. Two tables then
// compare as maps of strings, and a gtest failure prints the differing records readably.
std::map<std::string, std::string> shown(Table const& t) {
    std::map<std::string, std::string> out;
    for (auto const& e : t) {
        PciDevInfo const& d = e.second;
        std::ostringstream os;
        os << d << " die(" << d.die << ")irq(" << d.irq << ")";
        out[e.first] = os.str();
    }
    return out;
}

// Builds a Table from expected entries and renders it as above. die and irq are never set here, so
// the service's entries must carry the default die and irq as well.
std::map<std::string, std::string> shown(std::vector<Entry> const& entries) {
    Table t;
    for (Entry const& e : entries) {
        PciDevInfo d;
        d.devclass = e.devclass;
        d.bus = e.bus;
        d.slot = e.slot;
        d.func = e.func;
        d.vendor = e.vendor;
        d.devid = e.devid;
        d.rev = e.rev;
        d.devindex = e.devindex;
        d.owner = e.owner;
        d.flags = e.flags;
        t[e.name] = d;
    }
    return shown(t);
}

// One scenario: the service to build, the PMX count written to the fixture, the functions on the
// bus and the table expected from them.
struct Case {
    char const* what;
    Maker maker;
    int pmxs;
    std::vector<Dev> devs;
    std::vector<Entry> table;
};

const uint16_t C = kCavium;
// Devices shared by several cases. Their revisions 3, 5, 6 and 7 reappear as the rev of the
// entries built from them, because the pattern tables take the revision from the device.
const Dev kCard14 = {1, 4, 0, C, 0x0001, 0x1000, 3};
const Dev kCard23 = {2, 3, 0, C, 0x0001, 0x1000, 5};
const Dev kAlt15 = {1, 5, 0, C, 0x0006, 0x1000, 6};
const Dev kComp22 = {2, 2, 0, 0x193F, 0x0001, 0x0b40, 7};

// In "Base1424, Cavium card" the device reports class 0x0b40 yet the entry has 0x1000: the class
// comes from the pattern, while revision 2 comes from the device. Where a card is shared, as in
// the Base5237 PMX 2 rows, one function yields two entries, devindex 0 with flags 1 and devindex 1
// with flags 2; unshared entries keep flags 0. K657 and Gv157 list their entries with revision 0
// even on an empty bus.
const Case kCases[] = {
    {"Base1424, Cavium card",
     PciTables::make<Hal::Base1424PciSvc>,
     2,
     {{1, 3, 0, C, 0x0001, 0x0b40, 2}},
     {{"crypto01", 1, 3, 0, 0x1000, C, 0x0001, 2, 0, 2, 0}}},
    {"Base1424, compression card",
     PciTables::make<Hal::Base1424PciSvc>,
     2,
     {{1, 3, 0, 0x193F, 0x0001, 0x1000, 2}},
     {{"compress01", 1, 3, 0, 0xFF00, 0x193F, 0x0001, 2, 0, 2, 0}}},
    {"Base1424, empty bus", PciTables::make<Hal::Base1424PciSvc>, 2, {}, {}},
    {"Base1424, card elsewhere", PciTables::make<Hal::Base1424PciSvc>, 2, {{1, 4, 0, C, 0x0001, 0x1000, 2}}, {}},

    {"Base5237, two crypto01 positions: the later wins",
     PciTables::make<Hal::Base5237PciSvc>,
     1,
     {{1, 1, 0, C, 0x0001, 0x1000, 1}, kCard14},
     {{"crypto01", 1, 4, 0, 0x1000, C, 0x0001, 3, 0, 2, 0}}},
    {"Base5237, PMX 2, crypto03 and crypto01 only: shared",
     PciTables::make<Hal::Base5237PciSvc>,
     2,
     {kCard14, kAlt15},
     {{"crypto01", 1, 4, 0, 0x1000, C, 0x0001, 3, 0, 2, 1},
      {"crypto03", 1, 5, 0, 0x1000, C, 0x0006, 6, 0, 1, 0},
      {"crypto04", 1, 4, 0, 0x1000, C, 0x0001, 3, 1, 2, 2}}},
    {"Base5237, PMX 2, crypto03 and crypto02 only: shared",
     PciTables::make<Hal::Base5237PciSvc>,
     2,
     {kCard23, kAlt15},
     {{"crypto02", 2, 3, 0, 0x1000, C, 0x0001, 5, 0, 2, 1},
      {"crypto03", 1, 5, 0, 0x1000, C, 0x0006, 6, 0, 1, 0},
      {"crypto04", 2, 3, 0, 0x1000, C, 0x0001, 5, 1, 2, 2}}},
    {"Base5237, PMX 2, both crypto cards: not shared",
     PciTables::make<Hal::Base5237PciSvc>,
     2,
     {kCard14, kCard23, kAlt15},
     {{"crypto01", 1, 4, 0, 0x1000, C, 0x0001, 3, 0, 2, 0},
      {"crypto02", 2, 3, 0, 0x1000, C, 0x0001, 5, 1, 2, 0},
      {"crypto03", 1, 5, 0, 0x1000, C, 0x0006, 6, 0, 1, 0}}},
    {"Base5237, PMX 2, no crypto03: not shared",
     PciTables::make<Hal::Base5237PciSvc>,
     2,
     {kCard23},
     {{"crypto02", 2, 3, 0, 0x1000, C, 0x0001, 5, 1, 2, 0}}},
    {"Base5237, PMX 2, compression card: two shares",
     PciTables::make<Hal::Base5237PciSvc>,
     2,
     {kComp22},
     {{"compress01", 2, 2, 0, 0xFF00, 0x193F, 0x0001, 7, 0, 2, 1},
      {"compress02", 2, 2, 0, 0xFF00, 0x193F, 0x0001, 7, 1, 2, 2}}},
    {"Base5237, PMX 1: no second shares",
     PciTables::make<Hal::Base5237PciSvc>,
     1,
     {kComp22, kCard14, kAlt15},
     {{"compress01", 2, 2, 0, 0xFF00, 0x193F, 0x0001, 7, 0, 2, 1},
      {"crypto01", 1, 4, 0, 0x1000, C, 0x0001, 3, 0, 2, 0},
      {"crypto03", 1, 5, 0, 0x1000, C, 0x0006, 6, 0, 1, 0}}},
    {"Base5237, PMX 3: no second shares",
     PciTables::make<Hal::Base5237PciSvc>,
     3,
     {kComp22, kCard14, kAlt15},
     {{"compress01", 2, 2, 0, 0xFF00, 0x193F, 0x0001, 7, 0, 2, 1},
      {"crypto01", 1, 4, 0, 0x1000, C, 0x0001, 3, 0, 2, 0},
      {"crypto03", 1, 5, 0, 0x1000, C, 0x0006, 6, 0, 1, 0}}},
    {"Base5237, device 0x0004 at 1:5",
     PciTables::make<Hal::Base5237PciSvc>,
     1,
     {{1, 5, 0, C, 0x0004, 0x1000, 1}},
     {{"crypto03", 1, 5, 0, 0x0580, C, 0x0004, 1, 0, 1, 0}}},

    {"Base9523, device 0x0004 at 3:1",
     PciTables::make<Hal::Base9523PciSvc>,
     2,
     {{3, 1, 0, C, 0x0004, 0x0580, 1}},
     {{"npu01", 3, 1, 0, 0x1000, C, 0x0004, 1, 0, 2, 0}}},
    {"Base9523, device 0x0004 at 2:1",
     PciTables::make<Hal::Base9523PciSvc>,
     2,
     {{2, 1, 0, C, 0x0004, 0x1000, 1}},
     {{"crypto05", 2, 1, 0, 0x0580, C, 0x0004, 1, 0, 1, 0}}},
    {"Base9523, crypto and compression positions",
     PciTables::make<Hal::Base9523PciSvc>,
     2,
     {{5, 1, 0, C, 0x0001, 0x1000, 1}, {9, 1, 0, C, 0x0001, 0x1000, 1}, {3, 1, 0, 0x193F, 0x0001, 0xff00, 1}},
     {{"crypto01", 9, 1, 0, 0x1000, C, 0x0001, 1, 0, 2, 0},
      {"crypto04", 5, 1, 0, 0x1000, C, 0x0001, 1, 3, 2, 0},
      {"compress01", 3, 1, 0, 0xFF00, 0x193F, 0x0001, 1, 0, 2, 0}}},

    {"K637, PMX 2, only a 0x0003 card at 2:3",
     PciTables::make<Hal::K637PciSvc>,
     2,
     {{2, 3, 0, C, 0x0003, 0x1000, 1}},
     {{"crypto02", 2, 3, 0, 0x1000, C, 0x0003, 1, 0, 2, 0}}},
    {"K637, PMX 2, only a 0x0001 card at 2:3",
     PciTables::make<Hal::K637PciSvc>,
     2,
     {kCard23},
     {{"crypto02", 2, 3, 0, 0x1000, C, 0x0001, 5, 0, 2, 1},
      {"crypto04", 2, 3, 0, 0x1000, C, 0x0001, 5, 1, 2, 2}}},
    {"K637, PMX 3, only a 0x0001 card at 2:3",
     PciTables::make<Hal::K637PciSvc>,
     3,
     {kCard23},
     {{"crypto02", 2, 3, 0, 0x1000, C, 0x0001, 5, 0, 2, 1},
      {"crypto04", 2, 3, 0, 0x1000, C, 0x0001, 5, 1, 2, 2}}},
    {"K637, PMX 2, cards at 1:4 and 2:3",
     PciTables::make<Hal::K637PciSvc>,
     2,
     {kCard14, kCard23},
     {{"crypto01", 1, 4, 0, 0x1000, C, 0x0001, 3, 0, 2, 0},
      {"crypto02", 2, 3, 0, 0x1000, C, 0x0001, 5, 1, 2, 0}}},
    {"K637, PMX 1: as matched",
     PciTables::make<Hal::K637PciSvc>,
     1,
     {kCard23},
     {{"crypto02", 2, 3, 0, 0x1000, C, 0x0001, 5, 1, 2, 0}}},
    {"K637, PMX 2, device 0x0004 at 1:5 shared",
     PciTables::make<Hal::K637PciSvc>,
     2,
     {{1, 5, 0, C, 0x0004, 0x1000, 1}},
     {{"crypto01", 1, 5, 0, 0x0580, C, 0x0004, 1, 0, 1, 1},
      {"crypto04", 1, 5, 0, 0x0580, C, 0x0004, 1, 1, 1, 2}}},
    {"K637, PMX 2, device 0x0006 at 1:5 alone",
     PciTables::make<Hal::K637PciSvc>,
     2,
     {kAlt15},
     {{"crypto03", 1, 5, 0, 0x0580, C, 0x0006, 6, 0, 1, 0}}},

    {"K55, two candidates: the later in inventory order",
     PciTables::make<Hal::K55PciSvc>,
     2,
     {{4, 3, 0, C, 0x0003, 0x1000, 1}, {6, 5, 0, C, 0x0004, 0x0580, 2}},
     {{"crypto01", 4, 3, 0, 0x1000, C, 0x0003, 1, 0, 2, 0}}},
    {"K55, only the 0x0004 device",
     PciTables::make<Hal::K55PciSvc>,
     2,
     {{6, 5, 0, C, 0x0004, 0x0580, 2}},
     {{"crypto01", 6, 5, 0, 0x0580, C, 0x0004, 2, 0, 1, 0}}},
    {"K55a, 0x0001 card at 1:1",
     PciTables::make<Hal::K55aPciSvc>,
     2,
     {{1, 1, 0, C, 0x0001, 0x0b40, 1}},
     {{"crypto01", 1, 1, 0, 0x1000, C, 0x0001, 1, 0, 2, 0}}},
    {"K55a, 0x0003 card at 1:1",
     PciTables::make<Hal::K55aPciSvc>,
     2,
     {{1, 1, 0, C, 0x0003, 0x1000, 1}},
     {{"crypto01", 1, 1, 0, 0x1000, C, 0x0003, 1, 0, 2, 0}}},

    {"K657, empty bus",
     PciTables::make<Hal::K657PciSvc>,
     2,
     {},
     {{"crypto01", 3, 1, 0, 0x1000, C, 0x0001, 0, 0, 2, 0},
      {"crypto02", 3, 2, 0, 0x1000, C, 0x0001, 0, 1, 2, 0},
      {"crypto03", 6, 1, 0, 0x1000, C, 0x0001, 0, 2, 2, 0},
      {"crypto04", 6, 2, 0, 0x1000, C, 0x0001, 0, 3, 2, 0}}},
    {"K657P3, a card of another revision on the bus",
     PciTables::make<Hal::K657P3PciSvc>,
     2,
     {{3, 1, 0, C, 0x0001, 0x1000, 9}},
     {{"crypto01", 2, 1, 0, 0x1000, C, 0x0001, 0, 0, 2, 0},
      {"crypto02", 3, 1, 0, 0x1000, C, 0x0001, 0, 1, 2, 0},
      {"crypto03", 6, 1, 0, 0x1000, C, 0x0001, 0, 2, 2, 0},
      {"crypto04", 7, 1, 0, 0x1000, C, 0x0001, 0, 3, 2, 0}}},

    {"K76, revision 2 skipped without a number",
     PciTables::make<Hal::K76PciSvc>,
     2,
     {{2, 0, 0, 0x14E4, 0x5820, 0x0b40, 2},
      {3, 0, 1, 0x14E4, 0x5821, 0x0b40, 1},
      {4, 0, 0, 0x14E4, 0x5820, 0x0b40, 1}},
     {{"coproc01", 3, 0, 0, 0x0B40, 0x14E4, 0x5821, 1, 0, 2, 0},
      {"coproc02", 4, 0, 0, 0x0B40, 0x14E4, 0x5820, 1, 0, 2, 0}}},
    {"K76, another class never considered",
     PciTables::make<Hal::K76PciSvc>,
     2,
     {{3, 0, 0, 0x14E4, 0x5821, 0x0b30, 1}},
     {}},
    {"virtual appliance, card passed through",
     PciTables::make<Hal::VirtPciSvc>,
     2,
     {{3, 0, 0, 0x14E4, 0x5821, 0x0b40, 1}, {2, 0, 0, 0x14E4, 0x5820, 0x0b40, 1}},
     {{"coproc01", 2, 0, 0, 0x0B40, 0x14E4, 0x5820, 1, 0, 2, 0},
      {"coproc02", 3, 0, 0, 0x0B40, 0x14E4, 0x5821, 1, 0, 2, 0}}},
    {"virtual appliance, nothing passed through", PciTables::make<Hal::VirtPciSvc>, 2, {}, {}},

    {"Gv867, whatever the bus holds",
     PciTables::make<Hal::Gv867PciSvc>,
     2,
     {{0, 31, 0, 0x8086, 0x25A1, 0x0601, 3}},
     {{"bypass01", 0, 31, 0, 0x0601, 0x8086, 0x2640, 0, 0, 2, 0}}},
    {"Gv157",
     PciTables::make<Hal::Gv157PciSvc>,
     2,
     {},
     {{"bypass01", 0, 29, 4, 0x0880, 0x8086, 0x25AB, 0, 0, 2, 0},
      {"bypass02", 0, 31, 0, 0x0601, 0x8086, 0x25A1, 0, 0, 2, 0}}},
    {"Gv279",
     PciTables::make<Hal::Gv279PciSvc>,
     2,
     {{0, 29, 4, 0x8086, 0x25AB, 0x0880, 1}},
     {{"bypass01", 0, 29, 4, 0x0880, 0x8086, 0x25AB, 0, 0, 2, 0},
      {"bypass02", 0, 31, 0, 0x0601, 0x8086, 0x25A1, 0, 0, 2, 0}}},
};

TEST(PatternTables, EachClassOnItsFixtures) {
    for (Case const& c : kCases) {
        // A fresh inventory per case, so no device from an earlier case stays on the bus.
        Inventory inv;
        for (Dev const& d : c.devs) {
            // The revision is set explicitly because the expected entries take their rev from the
            // device.
            inv.fx.add(d.bus, d.slot, d.func, d.vendor, d.devid, d.devclass).rev(d.rev);
        }
        // Only the PMX count varies per case; the processor list is 2 CPUs on 1 die throughout.
        provision(inv, c.pmxs, 2, 1);
        Hal::PciSource source = inv.source();
        // Created before the service, so anything logged while the table is built or during
        // verifyHw falls within its lifetime.
        HalTest::LogLines log;  // the service itself logs nothing
        // unique_ptr takes ownership of the object that make<T> allocated with new.
        std::unique_ptr<Hal::PciSvc> svc(c.maker(source));
        // Compared as rendered strings so that a mismatch shows both full records, tagged with the
        // case's description.
        EXPECT_EQ(shown(svc->pci()), shown(c.table)) << c.what;
        // Starts true, so the check proves verifyHw cleared it rather than leaving it untouched.
        bool fail = true;
        svc->verifyHw(fail);
        EXPECT_FALSE(fail) << c.what;
        EXPECT_TRUE(log.all().empty()) << c.what;
    }
}

TEST(PatternTables, TenCoprocessorCardsNumberedUnpadded) {
    // Ten identical K76 cards, one per bus from 1 to 10. All are revision 1, so none is skipped
    // the way a revision-2 card is in the case table.
    Inventory inv;
    for (uint8_t bus = 1; bus <= 10; ++bus) {
        inv.fx.add(bus, 0, 0, 0x14E4, 0x5820, 0x0b40).rev(1);
    }
    Hal::K76PciSvc svc(inv.source());
    std::vector<std::string> names;
    // Names are gathered in map order, which is lexicographic. The tenth card is named
    // "coproc010", a 0 followed by 10, so it sorts straight after "coproc01" instead of last.
    for (auto const& e : svc.pci()) {
        names.push_back(e.first);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"coproc01", "coproc010", "coproc02", "coproc03", "coproc04",
                                               "coproc05", "coproc06", "coproc07", "coproc08", "coproc09"}));
    // Confirms that "coproc010" belongs to the card on bus 10.
    EXPECT_EQ(svc.pci().at("coproc010").bus, 10u);
}

}  // namespace
