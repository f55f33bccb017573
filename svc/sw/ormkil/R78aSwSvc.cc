#include "svc/sw/ormkil/R78aSwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (2 PMX, 3 switch), role
// (3 uplink), zivo, zivoAccel, comboPort, frontPanel, portFlag.

constexpr IfRow kPmx[] = {
    {"0.1", "0.1", "nic0.1", 0, 1, 1, 0, 2, 3, 2, 3, 1, 1, 0, 0, 0},
};

constexpr EdgeRow kEdges[] = {
    {"4.1", SW_5693_1, "0.1", SW_3, SwSvc::EDGE_LINK},
};

constexpr IfRow k5693_1[] = {
    {"4.1", "0.1", "5693_1", 10, 1, 1, 0, 1, 3, 3, 3, 0, 0, 0, 0, 0},
};

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 0, 8, 0, 0x0200, 0x8086, 0x1229, 0x10, 0, 1},
    {"nic0.1", 2, 7, 0, 0x0200, 0x8086, 0x100f, 1, 0, 2},
};

}  // namespace

R78aSwSvc::R78aSwSvc() {
    addPmx();
    modEdges();
    mod5693_1();
    modPci();
}

R78aSwSvc::~R78aSwSvc() = default;

void R78aSwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void R78aSwSvc::modEdges() {
    putEdges(edges, kEdges);
}

void R78aSwSvc::mod5693_1() {
    putIntfcs(switches, SW_5693_1, k5693_1);
}

void R78aSwSvc::modPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
