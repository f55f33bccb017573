#include "svc/sw/appliance/PendraxSwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (1 management switch, 2 PMX,
// 5 host), role (1 port), zivo, zivoAccel, comboPort, frontPanel, portFlag.

constexpr IfRow kMgmt[] = {
    {"0.0", "0.0", "nic0.0", 0, 1, 0, 0, 2, 3, 1, 1, 0, 0, 0, 0, 0},
    {"mgmt", "mgmt", "nicmgmt", 0, 0, 0, 0, 2, 3, 5, 1, 0, 0, 0, 0, 0},
    {"4.0", "4.0", "nic4.0", 0, 1, 0, 0, 1, 2, 5, 1, 0, 0, 0, 0, 0},
};

constexpr IfRow kPmx[] = {
    {"0.1", "0.1", "nic0.1", 0, 1, 1, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
    {"0.2", "0.2", "nic0.2", 0, 1, 0, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
};

constexpr EdgeRow kEdges[] = {
    // localIf, localSw, remoteIf, remoteSw, type
    {"4.1", SW_5695, "0.1", SW_PMX, SwSvc::EDGE_LINK},
    {"4.2", SW_5695, "0.2", SW_PMX},
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
    {"0.2", SW_PMX, "4.2", SW_ZIVO},
};

// Stored by both addMgmt and addPci, with the same values.
constexpr NicRow kNic00 =
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 1, 1, 0, 0x0200, 0x14e4, 0x169c, 0x3, 0, 1};

// The management and host NICs are recorded without class, location or ids.
constexpr NicRow kMgmtNics[] = {
    {"nicmgmt", 0, 0, 0, 0, 0, 0, 0x3, 0, 1},
    {"nic4.0", 0, 0, 0, 0, 0, 0, 0x3, 0, 1},
};

constexpr NicRow kNics[] = {
    {"nic0.1", 4, 4, 0, 0x0200, 0x14e4, 0x1679, 0xa3, 0, 2},
    {"nic0.2", 4, 4, 1, 0x0200, 0x14e4, 0x1679, 0xa3, 1, 2},
    {"5695", 1, 2, 0, 0x0200, 0x14e4, 0x5695, 0x11, 0, 3},
};

}  // namespace

PendraxSwSvc::PendraxSwSvc() = default;

PendraxSwSvc::~PendraxSwSvc() = default;

void PendraxSwSvc::addMgmt() {
    putNic(nics, kNic00);
    putNics(nics, kMgmtNics);
    putSwitch(switches, {SW_MGMT, 0, 0, kMgmt});
}

void PendraxSwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void PendraxSwSvc::addEdges() {
    putEdges(edges, kEdges);
}

void PendraxSwSvc::addPci() {
    putNic(nics, kNic00);
    putNics(nics, kNics);
}

}  // namespace Hal
