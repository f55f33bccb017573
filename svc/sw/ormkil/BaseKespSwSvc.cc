#include "svc/sw/ormkil/BaseKespSwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Unit 1 in swapped pairs on chip ports 0 to 7, the front panel on 8 and 9.
constexpr IfRow k5693_1[] = {
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    {"1.1", "4.1", "5693_1", 1, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.2", "4.1", "5693_1", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.3", "4.1", "5693_1", 3, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.4", "4.1", "5693_1", 2, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.5", "4.1", "5693_1", 5, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.6", "4.1", "5693_1", 4, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.7", "4.1", "5693_1", 7, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.8", "4.1", "5693_1", 6, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.1", "4.1", "5693_1", 8, 0, 0, 1, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.2", "4.1", "5693_1", 9, 0, 0, 2, 0, 3, 3, 1, 0, 0, 0, 1, 1},
};

constexpr EdgeRow kEdges[] = {
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
};

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 0, 19, 0, 0x0200, 0x100b, 0x0020, 0, 0, 1},
    {"nic4.0", 0, 20, 0, 0x0200, 0x100b, 0x0020, 0, 0, 1},
    {"5693_1", 0, 15, 0, 0x0200, 0x14e4, 0x5693, 3, 0, 3},
};

}  // namespace

BaseKespSwSvc::BaseKespSwSvc() {
    addMgmt();
    add5693_1();
    addEdges();
    addPci();
}

BaseKespSwSvc::~BaseKespSwSvc() = default;

void BaseKespSwSvc::add5693_1() {
    putSwitch(switches, {SW_5693_1, 0, 0, k5693_1});
}

void BaseKespSwSvc::addEdges() {
    putEdges(edges, kEdges);
}

void BaseKespSwSvc::addPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
