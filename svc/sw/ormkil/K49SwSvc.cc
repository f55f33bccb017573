#include "svc/sw/ormkil/K49SwSvc.h"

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
    {"nic0.0", 3, 8, 0, 0x0200, 0x8086, 0x1229, 0, 0, 1},
    // The two functions of one device, in the opposite order to K78's.
    {"nic0.1", 2, 9, 1, 0x0200, 0x14e4, 0x1648, 3, 0, 2},
    {"nic0.2", 2, 9, 0, 0x0200, 0x14e4, 0x1648, 3, 1, 2},
};

}  // namespace

K49SwSvc::K49SwSvc() {
    addPmx();
    modEdges();
    modPci();
}

K49SwSvc::~K49SwSvc() = default;

void K49SwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void K49SwSvc::modEdges() {
    putEdges(edges, kEdges);
}

void K49SwSvc::modPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
