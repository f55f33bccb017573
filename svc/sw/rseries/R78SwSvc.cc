#include "svc/sw/rseries/R78SwSvc.h"

#include "svc/sw/SwModelRows.h"
#include "svc/sw/rseries/RSeriesSteps.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (3 switch), role (1 port,
// 3 uplink), zivo, zivoAccel, comboPort, frontPanel, portFlag.

// The copper ports are wired in swapped pairs: each odd port sits on the
// chip port above its even neighbour.
constexpr IfRow k5692_1[] = {
    {"1.1", "3.1", "5692_1", 1, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.2", "3.1", "5692_1", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.3", "3.1", "5692_1", 3, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.4", "3.1", "5692_1", 2, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.5", "3.1", "5692_1", 5, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.6", "3.1", "5692_1", 4, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.7", "3.1", "5692_1", 7, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.8", "3.1", "5692_1", 6, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.1", "3.1", "5692_1", 8, 0, 0, 1, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.2", "3.1", "5692_1", 9, 0, 0, 2, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"3.1", "3.2", "5692_1", 12, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
};

constexpr IfRow k5692_2[] = {
    {"4.1", "0.1", "5692_2", 10, 1, 1, 0, 1, 3, 3, 3, 0, 0, 0, 0, 0},
    {"3.2", "4.1", "5692_2", 12, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
};

// The uplink names switch 3 and the PMX edge switch 25; the model stores
// neither.
constexpr EdgeRow kEdges[] = {
    // localIf, localSw, remoteIf, remoteSw, type
    {"3.1", SW_5692_1, "3.2", SW_5692_2, SwSvc::EDGE_LINK},
    {"3.2", SW_5692_2, "3.1", SW_5692_1},
    {"4.1", SW_5692_2, "0.1", SW_3, SwSvc::EDGE_LINK},
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
};

constexpr NicRow kChipNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"5692_1", 0, 15, 0, 0x0200, 0x14e4, 0x5692, 0x03, 0, 3},
    {"5692_2", 0, 16, 0, 0x0200, 0x14e4, 0x5692, 0x03, 0, 3},
};

}  // namespace

R78SwSvc::R78SwSvc() {
    addMgmt();
    addPmx();
    addEdges();
    add5692_1();
    add5692_2();
    addPci();
}

R78SwSvc::~R78SwSvc() = default;

void R78SwSvc::addPmx() {
    putRSeriesPmx(switches);
}

void R78SwSvc::addEdges() {
    putEdges(edges, kEdges);
}

void R78SwSvc::add5692_1() {
    putSwitch(switches, {SW_5692_1, 0, 0, k5692_1});
}

void R78SwSvc::add5692_2() {
    putSwitch(switches, {SW_5692_2, 0, 1, k5692_2});
}

void R78SwSvc::addPci() {
    putRSeriesHostNics(nics);
    putNics(nics, kChipNics);
}

}  // namespace Hal
