#include "svc/sw/appliance/BaseZilpSwSvc.h"

#include "svc/sw/MgmtNicRow.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (3 switch), role (1 port),
// zivo, zivoAccel, comboPort, frontPanel, portFlag.

constexpr IfRow kMgmt[] = {mgmtNicRow(3, 2)};

constexpr IfRow k5615[] = {
    {"1.1", "1.25", "5615", 17, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.2", "1.25", "5615", 16, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.3", "1.25", "5615", 19, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.4", "1.25", "5615", 18, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.5", "1.25", "5615", 21, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.6", "1.25", "5615", 20, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.7", "1.25", "5615", 23, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.8", "1.25", "5615", 22, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.25", "2.6", "5615", 24, 1, 1, 0, 1, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.26", "2.5", "5615", 25, 1, 0, 0, 1, 3, 3, 1, 0, 0, 0, 0, 0},
};

// The ports name "2.7" as their peer, which this chip does not have.
constexpr IfRow k5680[] = {
    {"2.1", "2.7", "5680", 2, 0, 0, 0, 5, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.5", "2.7", "5680", 0, 1, 0, 0, 1, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.6", "2.7", "5680", 1, 1, 1, 0, 1, 3, 3, 1, 0, 0, 0, 0, 0},
};

constexpr EdgeRow kEdges[] = {
    // localIf, localSw, remoteIf, remoteSw, type
    {"1.25", SW_5615, "2.6", SW_5680, SwSvc::EDGE_LINK},
    {"2.6", SW_5680, "1.25", SW_5615},
    {"1.26", SW_5615, "2.5", SW_5680},
    {"2.5", SW_5680, "1.26", SW_5615},
};

// "nic0.1" carries the PMX owner although the model has no PMX switch.
constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"5615", 0, 11, 0, 0x0200, 0x14e4, 0x5615, 0, 0, 3},
    {"5680", 0, 3, 0, 0x0200, 0x14e4, 0x5680, 0, 0, 3},
    {"nic0.1", 1, 0, 0, 0x0200, 0x14e4, 0x1644, 0x22, 0, 2},
    {"nicmgmt", 0, 7, 0, 0x0200, 0x8086, 0x1229, 0, 0, 1},
};

}  // namespace

BaseZilpSwSvc::BaseZilpSwSvc() {
    addMgmt();
    add5615();
    add5680();
    addEdges();
    addPci();
}

BaseZilpSwSvc::~BaseZilpSwSvc() = default;

void BaseZilpSwSvc::addMgmt() {
    putSwitch(switches, {SW_MGMT, 0, 0, kMgmt});
}

void BaseZilpSwSvc::add5615() {
    putSwitch(switches, {SW_5615, 0, 0, k5615});
}

void BaseZilpSwSvc::add5680() {
    putSwitch(switches, {SW_5680, 0, 0, k5680});
}

void BaseZilpSwSvc::addEdges() {
    putEdges(edges, kEdges);
}

void BaseZilpSwSvc::addPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
