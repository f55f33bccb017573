/*
 * Builds the fixed switch model of the board with five switch chips from constant tables: the PMX
 * switch and the five chips, each stored whole from its interface table, then the edges, then the
 * NIC records. The constructor binds the PCI inventory first, then fills the switch, edge and NIC
 * maps in a fixed order, ending with addPci. addPci alone consults the inventory, to decide
 * whether "nic0.0" is recorded, and to copy the vendor, device id and revision it actually finds;
 * every other record comes straight from the tables.
 */
#include "svc/sw/ormkil/Base1025SwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (2 PMX, 3 switch), role
// (1 port, 3 uplink), zivo, zivoAccel, comboPort, frontPanel, portFlag.

constexpr IfRow kPmx[] = {
    {"0.1", "4.1", "nic0.1", 0, 1, 1, 0, 2, 3, 2, 1, 1, 1, 0, 0, 0},
    {"0.2", "4.2", "nic0.2", 0, 1, 0, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
    {"0.3", "4.3", "nic0.3", 0, 1, 0, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
    {"0.4", "4.4", "nic0.4", 0, 1, 0, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
    {"0.5", "4.5", "nic0.5", 0, 1, 0, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
    {"0.6", "4.6", "nic0.6", 0, 1, 0, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
    {"0.7", "4.7", "nic0.7", 0, 1, 0, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
    {"0.8", "4.8", "nic0.8", 0, 1, 0, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
};

// The middle chip: its ports "6.1" to "6.3" all peer its own uplink "6.4" on chip port 8 (role 3),
// whose peer "3.4" is the second 5692's uplink.
constexpr IfRow k5671[] = {
    {"6.1", "6.4", "5671", 6, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
    {"6.2", "6.4", "5671", 1, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
    {"6.3", "6.4", "5671", 3, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
    {"6.4", "3.4", "5671", 8, 1, 0, 0, 1, 4, 3, 3, 0, 0, 0, 0, 0},
};

// One visible port, "1.1" with port index 1, and the hidden link "3.1" on chip port 1 that peers
// the middle chip's "6.1".
constexpr IfRow k5673_1[] = {
    {"1.1", "3.1", "5673_1", 0, 0, 0, 1, 0, 4, 3, 1, 0, 0, 0, 0, 0},
    {"3.1", "6.1", "5673_1", 1, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
};

// The same shape as the first 5673, with port index 2 and the hidden link "3.2" peering "6.2".
constexpr IfRow k5673_2[] = {
    {"1.2", "3.2", "5673_2", 0, 0, 0, 2, 0, 4, 3, 1, 0, 0, 0, 0, 0},
    {"3.2", "6.2", "5673_2", 1, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
};

// The front-panel ports sit on the chip in swapped pairs; their index is the
// chip port plus 5.
constexpr IfRow k5692_1[] = {
    {"2.1", "3.3", "5692_1", 1, 0, 0, 6, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"2.2", "3.3", "5692_1", 0, 0, 0, 5, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"2.3", "3.3", "5692_1", 3, 0, 0, 8, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"2.4", "3.3", "5692_1", 2, 0, 0, 7, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"2.5", "3.3", "5692_1", 5, 0, 0, 10, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"2.6", "3.3", "5692_1", 4, 0, 0, 9, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"2.7", "3.3", "5692_1", 7, 0, 0, 12, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"2.8", "3.3", "5692_1", 6, 0, 0, 11, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"2.9", "3.3", "5692_1", 9, 0, 0, 14, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"2.10", "3.3", "5692_1", 8, 0, 0, 13, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"2.11", "3.3", "5692_1", 11, 0, 0, 16, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"2.12", "3.3", "5692_1", 10, 0, 0, 15, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"3.3", "6.3", "5692_1", 12, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
};

// Hidden ports "4.1" to "4.8" on chip ports 0 to 7, each peering the PMX interface of the same
// number, so "4.3" faces "0.3"; "3.4" on chip port 12 is this chip's uplink.
constexpr IfRow k5692_2[] = {
    {"4.1", "0.1", "5692_2", 0, 1, 1, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.2", "0.2", "5692_2", 1, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.3", "0.3", "5692_2", 2, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.4", "0.4", "5692_2", 3, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.5", "0.5", "5692_2", 4, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.6", "0.6", "5692_2", 5, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.7", "0.7", "5692_2", 6, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.8", "0.8", "5692_2", 7, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"3.4", "4.1", "5692_2", 12, 1, 0, 0, 1, 4, 3, 3, 0, 0, 0, 0, 0},
};

// The uplinks of 5671 and of 5692_2 name SW_3, no switch of this model.
constexpr EdgeRow kEdges[] = {
    {"6.1", SW_5671, "6.4", SW_5673_1},
    {"6.2", SW_5671, "6.4", SW_5673_2},
    {"6.3", SW_5671, "6.4", SW_5692_1},
    {"6.4", SW_5671, "3.4", SW_3, SwSvc::EDGE_LINK},
    {"3.1", SW_5673_1, "6.1", SW_5671, SwSvc::EDGE_LINK},
    {"3.2", SW_5673_2, "6.2", SW_5671, SwSvc::EDGE_LINK},
    {"3.3", SW_5692_1, "6.3", SW_5671, SwSvc::EDGE_LINK},
    {"3.4", SW_5692_2, "4.1", SW_3},
    {"4.1", SW_5692_2, "0.1", SW_PMX, SwSvc::EDGE_LINK},
    {"4.2", SW_5692_2, "0.2", SW_PMX},
    {"4.3", SW_5692_2, "0.3", SW_PMX},
    {"4.4", SW_5692_2, "0.4", SW_PMX},
    {"4.5", SW_5692_2, "0.5", SW_PMX},
    {"4.6", SW_5692_2, "0.6", SW_PMX},
    {"4.7", SW_5692_2, "0.7", SW_PMX},
    {"4.8", SW_5692_2, "0.8", SW_PMX},
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
    {"0.2", SW_PMX, "4.2", SW_ZIVO},
    {"0.3", SW_PMX, "4.3", SW_ZIVO},
    {"0.4", SW_PMX, "4.4", SW_ZIVO},
    {"0.5", SW_PMX, "4.5", SW_ZIVO},
    {"0.6", SW_PMX, "4.6", SW_ZIVO},
    {"0.7", SW_PMX, "4.7", SW_ZIVO},
    {"0.8", SW_PMX, "4.8", SW_ZIVO},
};

// "nic0.0" may be either of two parts, always at 01:04.0. Only the
// class, index and owner are the model's; the rest is what the inventory
// found.
constexpr NicRow kNic00Probes[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 1, 4, 0, 0x0200, 0x8086, 0x1209, 0, 0, 1},
    {"nic0.0", 1, 4, 0, 0x0200, 0x8086, 0x1229, 0, 0, 1},
};

// Stored whatever the inventory holds. The eight PMX NICs are functions 0 and 1 of slot 2 on buses
// 9, 8, 6 and 5; function 0 takes device index 4 to 7 and function 1 takes 0 to 3, so "nic0.1"
// (bus 9, function 0) is index 4 and "nic0.2" (bus 9, function 1) is index 0.
constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.1", 9, 2, 0, 0x0200, 0x14e4, 0x1648, 0, 4, 2},
    {"nic0.2", 9, 2, 1, 0x0200, 0x14e4, 0x1648, 0, 0, 2},
    {"nic0.3", 8, 2, 0, 0x0200, 0x14e4, 0x1648, 0, 5, 2},
    {"nic0.4", 8, 2, 1, 0x0200, 0x14e4, 0x1648, 0, 1, 2},
    {"nic0.5", 6, 2, 0, 0x0200, 0x14e4, 0x1648, 0, 6, 2},
    {"nic0.6", 6, 2, 1, 0x0200, 0x14e4, 0x1648, 0, 2, 2},
    {"nic0.7", 5, 2, 0, 0x0200, 0x14e4, 0x1648, 0, 7, 2},
    {"nic0.8", 5, 2, 1, 0x0200, 0x14e4, 0x1648, 0, 3, 2},
    {"nicmgmt", 0, 19, 0, 0x0200, 0x100b, 0x0020, 0, 0, 1},
    {"nic4.0", 0, 20, 0, 0x0200, 0x100b, 0x0020, 0, 0, 1},
    {"5671", 0, 14, 0, 0x0200, 0x14e4, 0x5671, 1, 0, 3},
    {"5673_1", 0, 15, 0, 0x0200, 0x14e4, 0x5673, 1, 0, 3},
    {"5673_2", 0, 16, 0, 0x0200, 0x14e4, 0x5673, 1, 0, 3},
    {"5692_1", 0, 17, 0, 0x0200, 0x14e4, 0x5692, 2, 0, 3},
    {"5692_2", 0, 18, 0, 0x0200, 0x14e4, 0x5692, 2, 0, 3},
};

}  // namespace

// The inventory reference is bound in the initializer list, ahead of every call in the body; only
// addPci reads it, and it runs last.
Base1025SwSvc::Base1025SwSvc(PciSource const& pci) : inventory(takePci(pci)) {
    addMgmt();
    addPmx();
    add5671();
    add5673_1();
    add5673_2();
    add5692_1();
    add5692_2();
    addEdges();
    addPci();
}

Base1025SwSvc::~Base1025SwSvc() = default;

void Base1025SwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void Base1025SwSvc::add5671() {
    putSwitch(switches, {SW_5671, 0, 0, k5671});
}

void Base1025SwSvc::add5673_1() {
    putSwitch(switches, {SW_5673_1, 0, 1, k5673_1});
}

void Base1025SwSvc::add5673_2() {
    putSwitch(switches, {SW_5673_2, 0, 2, k5673_2});
}

void Base1025SwSvc::add5692_1() {
    putSwitch(switches, {SW_5692_1, 0, 3, k5692_1});
}

void Base1025SwSvc::add5692_2() {
    putSwitch(switches, {SW_5692_2, 0, 4, k5692_2});
}

void Base1025SwSvc::addEdges() {
    // The edge table names SW_3 twice, a switch this model never stores, so edges reach outside
    // the switch map.
    putEdges(edges, kEdges);
}

// Each probe row asks the inventory for its vendor and device id. A "nic0.0" record is put only
// for a match at bus 1, slot 4, function 0. When neither part is present at that address, no
// "nic0.0" record is stored at all.
void Base1025SwSvc::addPci() {
    for (NicRow const& probe : kNic00Probes) {
        PciDev::Range const found = inventory.lkupbyVendorDevid(probe.vendor, probe.devid);
        for (auto it = found.first; it != found.second; ++it) {
            // The lookup matches by part alone, so the same part found at any other address is not
            // "nic0.0" and is skipped.
            if (it->bus != probe.bus || it->slot != probe.slot || it->func != probe.func) {
                continue;
            }
            // Name, class, device index and owner come from the probe row; bus, slot, function,
            // vendor, device id and revision come from the inventory entry, so the record shows
            // the revision actually found instead of the row's 0.
            putNic(nics, {probe.name, it->bus, it->slot, it->func, probe.devclass, it->vendor, it->devid,
                          it->rev, probe.devindex, probe.owner});
        }
    }
    // No fixed row is named "nic0.0", so these rows never collide with the probed record.
    putNics(nics, kNics);
}

}  // namespace Hal
