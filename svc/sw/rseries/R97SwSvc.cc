#include "svc/sw/rseries/R97SwSvc.h"

#include "svc/sw/SwModelRows.h"
#include "svc/sw/rseries/RSeriesSteps.h"

namespace Hal {

namespace {

// The host port, as the R42's base stores it.
constexpr IfRow k5693_1[] = {
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    {"4.1", "0.1", "5693_1", 10, 1, 1, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
};

// "nic0.1" has revision 0 here, 1 on the R612 and R78.
constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 0, 8, 0, 0x0200, 0x8086, 0x1229, 0x10, 0, 1},
    {"nic0.1", 2, 7, 0, 0x0200, 0x8086, 0x100f, 0x00, 0, 2},
};

}  // namespace

R97SwSvc::R97SwSvc() {
    addPmx();
    modEdges();
    mod5693_1();
    modPci();
}

R97SwSvc::~R97SwSvc() = default;

void R97SwSvc::addPmx() {
    putRSeriesPmx(switches);
}

void R97SwSvc::modEdges() {
    putRSeries5693Uplink(edges);
}

// The base's ten ports and the switch's own fields stay.
void R97SwSvc::mod5693_1() {
    putIntfcs(switches, SW_5693_1, k5693_1);
}

void R97SwSvc::modPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
