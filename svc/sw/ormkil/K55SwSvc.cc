#include "svc/sw/ormkil/K55SwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (2 PMX, 3 switch), role
// (1 port), zivo, zivoAccel, comboPort, frontPanel, portFlag.

// Each names itself as its peer, where the base's "0.1" named "4.1".
constexpr IfRow kPmx[] = {
    {"0.1", "0.1", "nic0.1", 0, 1, 1, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
    {"0.2", "0.2", "nic0.2", 0, 1, 0, 0, 2, 3, 2, 1, 1, 0, 0, 0, 0},
};

// The base's edge "0.1" stays beside these.
constexpr EdgeRow kEdges[] = {
    {"0.2", SW_PMX, "4.2", SW_ZIVO},
    {"4.1", SW_5693_1, "0.1", SW_PMX, SwSvc::EDGE_LINK},
    {"4.2", SW_5693_1, "0.2", SW_PMX},
};

constexpr IfRow k5693_1[] = {
    {"4.2", "0.2", "5693_1", 11, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
};

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 1, 1, 0, 0x0200, 0x8086, 0x1229, 0, 0, 1},
    {"nic0.1", 7, 1, 0, 0x0200, 0x14e4, 0x1648, 0, 0, 2},
    {"nic0.2", 7, 1, 1, 0x0200, 0x14e4, 0x1648, 0, 1, 2},
};

}  // namespace

K55SwSvc::K55SwSvc() {
    addPmx();
    modEdges();
    mod5693_1();
    modPci();
}

K55SwSvc::~K55SwSvc() = default;

void K55SwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void K55SwSvc::modEdges() {
    putEdges(edges, kEdges);
}

void K55SwSvc::mod5693_1() {
    putIntfcs(switches, SW_5693_1, k5693_1);
}

void K55SwSvc::modPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
