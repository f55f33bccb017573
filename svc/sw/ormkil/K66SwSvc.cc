#include "svc/sw/ormkil/K66SwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (2 PMX, 3 switch), role
// (1 port), zivo, zivoAccel, comboPort, frontPanel, portFlag.

constexpr IfRow kPmx[] = {
    {"0.1", "0.1", "nic0.1", 0, 1, 1, 0, 2, 3, 2, 1, 1, 1, 0, 0, 0},
    {"0.2", "0.2", "nic0.2", 0, 1, 0, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
    {"0.3", "0.3", "nic0.3", 0, 1, 0, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
    {"0.4", "0.4", "nic0.4", 0, 1, 0, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
};

// Only the PMX side; the host ports "4.3" and "4.4" have no edges here.
constexpr EdgeRow kEdges[] = {
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
    {"0.2", SW_PMX, "4.2", SW_ZIVO},
    {"0.3", SW_PMX, "4.3", SW_ZIVO},
    {"0.4", SW_PMX, "4.4", SW_ZIVO},
};

constexpr IfRow k5692_4[] = {
    {"4.3", "0.3", "5692_4", 5, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.4", "0.4", "5692_4", 4, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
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

K66SwSvc::K66SwSvc() {
    addPmx();
    modEdges();
    mod5692_4();
    addNics();
}

K66SwSvc::~K66SwSvc() = default;

void K66SwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void K66SwSvc::modEdges() {
    putEdges(edges, kEdges);
}

void K66SwSvc::mod5692_4() {
    putIntfcs(switches, SW_5692_4, k5692_4);
}

void K66SwSvc::addNics() {
    putNics(nics, kNics);
}

}  // namespace Hal
