#include "svc/sw/ormkil/BaseHeskSwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (3 switch), role (1 port,
// 3 uplink), zivo, zivoAccel, comboPort, frontPanel, portFlag.
// On both chips unit 1 takes chip ports 0 to 7 in swapped pairs, unit 2
// ports 8 and 9, the host ports 10 and 11, the link between the chips 12.

constexpr IfRow k5692_1[] = {
    {"1.9", "3.1", "5692_1", 1, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.10", "3.1", "5692_1", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.11", "3.1", "5692_1", 3, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.12", "3.1", "5692_1", 2, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.13", "3.1", "5692_1", 5, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.14", "3.1", "5692_1", 4, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.15", "3.1", "5692_1", 7, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.16", "3.1", "5692_1", 6, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.1", "3.1", "5692_1", 8, 0, 0, 1, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.2", "3.1", "5692_1", 9, 0, 0, 2, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"3.1", "3.2", "5692_1", 12, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
};

constexpr IfRow k5692_2[] = {
    {"1.1", "4.1", "5692_2", 1, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.2", "4.1", "5692_2", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.3", "4.1", "5692_2", 3, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.4", "4.1", "5692_2", 2, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.5", "4.1", "5692_2", 5, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.6", "4.1", "5692_2", 4, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.7", "4.1", "5692_2", 7, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.8", "4.1", "5692_2", 6, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.3", "4.1", "5692_2", 8, 0, 0, 3, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.4", "4.1", "5692_2", 9, 0, 0, 4, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"4.1", "0.1", "5692_2", 10, 1, 1, 0, 1, 3, 3, 3, 0, 0, 0, 0, 0},
    {"4.2", "0.2", "5692_2", 11, 1, 0, 0, 1, 3, 3, 3, 0, 0, 0, 0, 0},
    {"3.2", "4.1", "5692_2", 12, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
};

constexpr EdgeRow kEdges[] = {
    {"3.1", SW_5692_1, "3.2", SW_5692_2, SwSvc::EDGE_LINK},
    {"3.2", SW_5692_2, "3.1", SW_5692_1},
    {"4.1", SW_5692_2, "0.1", SW_3, SwSvc::EDGE_LINK},
    {"4.2", SW_5692_2, "0.2", SW_3},
};

// The chips' records are named "5693_1" and "5693_2", not after their
// switches, yet carry the 5692's device id.
constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 0, 19, 0, 0x0200, 0x100b, 0x0020, 0, 0, 1},
    {"nic4.0", 0, 20, 0, 0x0200, 0x100b, 0x0020, 0, 0, 1},
    {"5693_1", 0, 15, 0, 0x0200, 0x14e4, 0x5692, 2, 0, 3},
    {"5693_2", 0, 16, 0, 0x0200, 0x14e4, 0x5692, 2, 0, 3},
};

}  // namespace

BaseHeskSwSvc::BaseHeskSwSvc() {
    addMgmt();
    add5692_1();
    add5692_2();
    addEdges();
    addPci();
}

BaseHeskSwSvc::~BaseHeskSwSvc() = default;

void BaseHeskSwSvc::add5692_1() {
    putSwitch(switches, {SW_5692_1, 0, 0, k5692_1});
}

void BaseHeskSwSvc::add5692_2() {
    putSwitch(switches, {SW_5692_2, 0, 1, k5692_2});
}

void BaseHeskSwSvc::addEdges() {
    putEdges(edges, kEdges);
}

void BaseHeskSwSvc::addPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
