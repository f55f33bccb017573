#include "svc/sw/ormkil/K78SwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

constexpr IfRow kPmx[] = {
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    {"0.1", "0.1", "nic0.1", 0, 1, 1, 0, 2, 3, 2, 3, 1, 1, 0, 0, 0},
    {"0.2", "0.2", "nic0.2", 0, 1, 0, 0, 2, 3, 2, 3, 1, 0, 0, 0, 0},
};

constexpr EdgeRow kEdges[] = {
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
    {"0.2", SW_PMX, "4.2", SW_ZIVO},
};

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 1, 1, 0, 0x0200, 0x8086, 0x1229, 0x10, 0, 1},
    {"nic0.1", 7, 1, 0, 0x0200, 0x8086, 0x1010, 1, 0, 2},
    {"nic0.2", 7, 1, 1, 0x0200, 0x8086, 0x1010, 1, 1, 2},
};

}  // namespace

K78SwSvc::K78SwSvc() {
    addPmx();
    modEdges();
    modPci();
}

K78SwSvc::~K78SwSvc() = default;

void K78SwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void K78SwSvc::modEdges() {
    putEdges(edges, kEdges);
}

void K78SwSvc::modPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
