#include "svc/sw/ormkil/K23SwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (2 PMX, 3 switch), role
// (1 port, 3 uplink), zivo, zivoAccel, comboPort, frontPanel, portFlag.

constexpr IfRow kPmx[] = {
    {"0.1", "0.1", "nic0.1", 0, 1, 1, 0, 2, 3, 2, 3, 1, 1, 0, 0, 0},
    {"0.2", "0.2", "nic0.2", 0, 1, 0, 0, 2, 3, 2, 3, 1, 0, 0, 0, 0},
    {"0.3", "0.3", "nic0.3", 0, 1, 0, 0, 2, 3, 2, 3, 1, 0, 0, 0, 0},
    {"0.4", "0.4", "nic0.4", 0, 1, 0, 0, 2, 3, 2, 3, 1, 0, 0, 0, 0},
};

constexpr EdgeRow kEdges[] = {
    // localIf, localSw, remoteIf, remoteSw
    {"0.1", SW_PMX, "4.1", SW_ZIVO}, {"0.2", SW_PMX, "4.2", SW_ZIVO},   {"0.3", SW_PMX, "4.3", SW_ZIVO},
    {"0.4", SW_PMX, "4.4", SW_ZIVO}, {"4.3", SW_5692_4, "0.3", SW_PMX}, {"4.4", SW_5692_4, "0.4", SW_PMX},
};

// The base's front-panel chip but for the chip ports of "2.1" and "2.2".
constexpr IfRow k5692_3[] = {
    {"2.1", "3.3", "5692_3", 10, 0, 0, 1, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.2", "3.3", "5692_3", 11, 0, 0, 2, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.3", "3.3", "5692_3", 2, 0, 0, 3, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.4", "3.3", "5692_3", 3, 0, 0, 4, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.5", "3.3", "5692_3", 4, 0, 0, 5, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.6", "3.3", "5692_3", 5, 0, 0, 6, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.7", "3.3", "5692_3", 6, 0, 0, 7, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.8", "3.3", "5692_3", 7, 0, 0, 8, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"3.3", "6.3", "5692_3", 12, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
};

constexpr IfRow k5692_4[] = {
    {"4.3", "0.3", "5692_4", 5, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.4", "0.4", "5692_4", 4, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
};

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 1, 1, 0, 0x0200, 0x8086, 0x1229, 0, 0, 1},
    {"nic0.1", 3, 1, 0, 0x0200, 0x8086, 0x1010, 0, 0, 2},
    {"nic0.2", 3, 1, 1, 0x0200, 0x8086, 0x1010, 0, 0, 2},
    {"nic0.3", 7, 1, 0, 0x0200, 0x8086, 0x1010, 0, 0, 2},
    {"nic0.4", 7, 1, 1, 0x0200, 0x8086, 0x1010, 0, 0, 2},
};

}  // namespace

K23SwSvc::K23SwSvc() {
    addPmx();
    modEdges();
    add5692_3();
    mod5692_4();
    addNics();
}

K23SwSvc::~K23SwSvc() = default;

void K23SwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void K23SwSvc::modEdges() {
    putEdges(edges, kEdges);
}

void K23SwSvc::add5692_3() {
    putSwitch(switches, {SW_5692_3, 0, 3, k5692_3});
}

void K23SwSvc::mod5692_4() {
    putIntfcs(switches, SW_5692_4, k5692_4);
}

void K23SwSvc::addNics() {
    putNics(nics, kNics);
}

}  // namespace Hal
