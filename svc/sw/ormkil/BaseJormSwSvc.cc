#include "svc/sw/ormkil/BaseJormSwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (2 PMX, 3 switch), role
// (1 port), zivo, zivoAccel, comboPort, frontPanel, portFlag.

constexpr IfRow kPmx[] = {
    {"0.1", "4.1", "nic0.1", 0, 1, 1, 0, 2, 3, 2, 1, 0, 0, 0, 0, 0},
};

constexpr IfRow k5693_1[] = {
    {"1.1", "4.1", "5693_1", 4, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.2", "4.1", "5693_1", 5, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.3", "4.1", "5693_1", 6, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.4", "4.1", "5693_1", 7, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.1", "4.1", "5693_1", 8, 0, 0, 1, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.2", "4.1", "5693_1", 9, 0, 0, 2, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"4.1", "0.1", "5693_1", 10, 1, 1, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
};

constexpr EdgeRow kEdges[] = {
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
};

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 0, 19, 0, 0x0200, 0x100b, 0x0020, 0, 0, 1},
    {"nic4.0", 0, 20, 0, 0x0200, 0x100b, 0x0020, 0, 0, 1},
    {"5693_1", 0, 15, 0, 0x0200, 0x14e4, 0x5693, 2, 0, 3},
};

}  // namespace

BaseJormSwSvc::BaseJormSwSvc() {
    addMgmt();
    addPmx();
    add5693_1();
    addEdges();
    addPci();
}

BaseJormSwSvc::~BaseJormSwSvc() = default;

void BaseJormSwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void BaseJormSwSvc::add5693_1() {
    putSwitch(switches, {SW_5693_1, 0, 0, k5693_1});
}

void BaseJormSwSvc::addEdges() {
    putEdges(edges, kEdges);
}

void BaseJormSwSvc::addPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
