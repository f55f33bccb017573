#include "svc/sw/rseries/R612SwSvc.h"

#include "svc/sw/SwModelRows.h"
#include "svc/sw/rseries/RSeriesSteps.h"

namespace Hal {

namespace {

// Columns of the interface table: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (3 switch), role (1 port,
// 3 uplink), zivo, zivoAccel, comboPort, frontPanel, portFlag. The front
// ports' link modes jump from 1 to 8 at "1.3"; their chip ports do not.
constexpr IfRow k5695_1[] = {
    {"1.1", "4.1", "5695_1", 0, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"1.2", "4.1", "5695_1", 1, 0, 0, 1, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"1.3", "4.1", "5695_1", 2, 0, 0, 8, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"1.4", "4.1", "5695_1", 3, 0, 0, 9, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"1.5", "4.1", "5695_1", 4, 0, 0, 10, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"1.6", "4.1", "5695_1", 5, 0, 0, 11, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"1.7", "4.1", "5695_1", 6, 0, 0, 12, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"1.8", "4.1", "5695_1", 7, 0, 0, 13, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"1.9", "4.1", "5695_1", 8, 0, 0, 14, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"1.10", "4.1", "5695_1", 9, 0, 0, 15, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"4.1", "0.1", "5695_1", 10, 1, 1, 0, 1, 3, 3, 3, 0, 0, 0, 0, 0},
};

// The uplink names switch 3 and the PMX edge switch 25; the model stores
// neither.
constexpr EdgeRow kEdges[] = {
    // localIf, localSw, remoteIf, remoteSw, type
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
    {"4.1", SW_5695, "0.1", SW_3, SwSvc::EDGE_LINK},
};

constexpr NicRow kChipNic =
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"5695_1", 0, 15, 0, 0x0200, 0x14e4, 0x5695, 0x11, 0, 3};

}  // namespace

// The management switch comes last; its keys are disjoint from the others'.
R612SwSvc::R612SwSvc() {
    addPmx();
    addEdges();
    add5695_1();
    addPci();
    addMgmt();
}

R612SwSvc::~R612SwSvc() = default;

void R612SwSvc::addPmx() {
    putRSeriesPmx(switches);
}

void R612SwSvc::addEdges() {
    putEdges(edges, kEdges);
}

void R612SwSvc::add5695_1() {
    putSwitch(switches, {SW_5695, 0, 0, k5695_1});
}

void R612SwSvc::addPci() {
    putRSeriesHostNics(nics);
    putNic(nics, kChipNic);
}

}  // namespace Hal
