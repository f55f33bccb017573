/*
 * Builds the base Quov model from constant tables: a management switch, a PMX switch with two NIC
 * ports, the 5600 front-panel chip, the 5680 chip, the links between them and the PCI records of
 * the five devices. The constructor runs one add step per part. Each step hands a table to
 * putSwitch, putEdges or putNics together with one of the protected maps that the accessors
 * return. A derived model such as K72 edits those maps in its own constructor, which runs after
 * every step here.
 */
#include "svc/sw/appliance/BaseQuovSwSvc.h"

#include "svc/sw/MgmtNicRow.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (2 PMX, 3 switch), role
// (1 port), zivo, zivoAccel, comboPort, frontPanel, portFlag.

constexpr IfRow kMgmt[] = {mgmtNicRow(3, 2)};

// Both PMX ports are hidden, only "0.1" is primary, and each names itself as its peer.
constexpr IfRow kPmx[] = {
    {"0.1", "0.1", "nic0.1", 0, 1, 1, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
    {"0.2", "0.2", "nic0.2", 0, 1, 0, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
};

// The front ports swap their chip ports in pairs; "1.25" and "1.26" are
// cabled to the 5680.
constexpr IfRow k5600[] = {
    {"1.1", "1.25", "5600", 17, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.2", "1.25", "5600", 16, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.3", "1.25", "5600", 19, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.4", "1.25", "5600", 18, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.5", "1.25", "5600", 21, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.6", "1.25", "5600", 20, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.7", "1.25", "5600", 23, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.8", "1.25", "5600", 22, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.9", "1.25", "5600", 9, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.10", "1.25", "5600", 8, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.11", "1.25", "5600", 11, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.12", "1.25", "5600", 10, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.13", "1.25", "5600", 13, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.14", "1.25", "5600", 12, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.15", "1.25", "5600", 15, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.16", "1.25", "5600", 14, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.25", "2.6", "5600", 24, 1, 1, 0, 1, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.26", "2.5", "5600", 25, 1, 0, 0, 1, 3, 3, 1, 0, 0, 0, 0, 0},
};

// Every port names "2.7" as its peer, the one facing "0.1".
constexpr IfRow k5680[] = {
    {"2.1", "2.7", "5680", 1, 0, 0, 0, 5, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.2", "2.7", "5680", 0, 0, 0, 0, 5, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.5", "2.7", "5680", 4, 1, 0, 0, 1, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.6", "2.7", "5680", 5, 1, 1, 0, 1, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.7", "0.1", "5680", 6, 1, 1, 0, 1, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.8", "0.2", "5680", 7, 1, 0, 0, 1, 3, 3, 1, 0, 0, 0, 0, 0},
};

// Each link appears twice, once under each local interface. Only the first row of a pair gives a
// type; the other rows leave the type to EdgeRow's default.
constexpr EdgeRow kEdges[] = {
    // localIf, localSw, remoteIf, remoteSw, type
    {"1.25", SW_5600, "2.6", SW_5680, SwSvc::EDGE_LINK},
    {"2.6", SW_5680, "1.25", SW_5600},
    {"1.26", SW_5600, "2.5", SW_5680},
    {"2.5", SW_5680, "1.26", SW_5600},
    {"2.7", SW_5680, "0.1", SW_PMX, SwSvc::EDGE_LINK},
    {"0.1", SW_PMX, "2.7", SW_ZIVO},
    {"2.8", SW_5680, "0.2", SW_PMX},
    {"0.2", SW_PMX, "2.8", SW_ZIVO},
};

// The names match the device column of the interface tables, which ties each interface to its PCI
// record. The owner column is 1 for management, 2 for PMX and 3 for the switch chips.
constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 0, 7, 0, 0x0200, 0x8086, 0x1229, 0, 0, 1},
    {"nic0.1", 1, 0, 0, 0x0200, 0x8086, 0x1001, 0, 0, 2},
    {"nic0.2", 2, 1, 0, 0x0200, 0x8086, 0x1001, 0, 0, 2},
    {"5600", 0, 3, 0, 0x0200, 0x14e4, 0x5600, 0, 0, 3},
    {"5680", 0, 11, 0, 0x0200, 0x14e4, 0x5680, 0, 0, 3},
};

}  // namespace

BaseQuovSwSvc::BaseQuovSwSvc() {
    addMgmt();
    addPmx();
    add5600();
    add5680();
    addEdges();
    addPci();
}

BaseQuovSwSvc::~BaseQuovSwSvc() = default;

void BaseQuovSwSvc::addMgmt() {
    putSwitch(switches, {SW_MGMT, 0, 0, kMgmt});
}

void BaseQuovSwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void BaseQuovSwSvc::add5600() {
    putSwitch(switches, {SW_5600, 0, 0, k5600});
}

void BaseQuovSwSvc::add5680() {
    putSwitch(switches, {SW_5680, 0, 0, k5680});
}

void BaseQuovSwSvc::addEdges() {
    putEdges(edges, kEdges);
}

void BaseQuovSwSvc::addPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
