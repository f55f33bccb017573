#include "svc/sw/ormkil/K49aSwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (2 PMX, 3 switch), role
// (1 port, 3 uplink), zivo, zivoAccel, comboPort, frontPanel, portFlag.

constexpr IfRow kPmx[] = {
    {"0.1", "0.1", "nic0.1", 0, 1, 1, 0, 2, 3, 2, 3, 1, 1, 0, 0, 0},
    {"0.2", "0.2", "nic0.2", 0, 1, 0, 0, 2, 3, 2, 3, 1, 0, 0, 0, 0},
};

// The link between the chips is plain from the first and a link from the
// second; the host ports start from the first chip.
constexpr EdgeRow kEdges[] = {
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
    {"0.2", SW_PMX, "4.2", SW_ZIVO},
    {"3.1", SW_5692_1, "3.2", SW_5692_2},
    {"3.2", SW_5692_2, "3.1", SW_5692_1, SwSvc::EDGE_LINK},
    {"4.1", SW_5692_1, "0.1", SW_3, SwSvc::EDGE_LINK},
    {"4.2", SW_5692_1, "0.2", SW_3},
};

// On both chips unit 1 takes chip ports 0 to 7 in swapped pairs, unit 2
// ports 8 and 9, the host ports 10 and 11, the link between the chips 12.
// Every front port names the port through which it reaches the host.
constexpr IfRow k5692_1[] = {
    {"1.9", "4.1", "5692_1", 1, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.10", "4.1", "5692_1", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.11", "4.1", "5692_1", 3, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.12", "4.1", "5692_1", 2, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.13", "4.1", "5692_1", 5, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.14", "4.1", "5692_1", 4, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.15", "4.1", "5692_1", 7, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.16", "4.1", "5692_1", 6, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.1", "4.1", "5692_1", 8, 0, 0, 1, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.2", "4.1", "5692_1", 9, 0, 0, 2, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"4.1", "0.1", "5692_1", 10, 1, 1, 0, 1, 3, 3, 3, 0, 0, 0, 0, 0},
    {"4.2", "0.2", "5692_1", 11, 1, 0, 0, 1, 3, 3, 3, 0, 0, 0, 0, 0},
    {"3.1", "4.1", "5692_1", 12, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
};

constexpr IfRow k5692_2[] = {
    {"1.1", "3.2", "5692_2", 1, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.2", "3.2", "5692_2", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.3", "3.2", "5692_2", 3, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.4", "3.2", "5692_2", 2, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.5", "3.2", "5692_2", 5, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.6", "3.2", "5692_2", 4, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.7", "3.2", "5692_2", 7, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"1.8", "3.2", "5692_2", 6, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.3", "3.2", "5692_2", 8, 0, 0, 3, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"2.4", "3.2", "5692_2", 9, 0, 0, 4, 0, 3, 3, 1, 0, 0, 0, 1, 1},
    {"3.2", "3.1", "5692_2", 12, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
};

// No records for the chips.
constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 3, 8, 0, 0x0200, 0x8086, 0x1229, 0, 0, 1},
    {"nic0.1", 2, 9, 1, 0x0200, 0x14e4, 0x1648, 0, 0, 2},
    {"nic0.2", 2, 9, 0, 0x0200, 0x14e4, 0x1648, 0, 1, 2},
};

}  // namespace

K49aSwSvc::K49aSwSvc() {
    addMgmt();
    addPmx();
    addEdges();
    add5692_1();
    add5692_2();
    addNics();
}

K49aSwSvc::~K49aSwSvc() = default;

void K49aSwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void K49aSwSvc::addEdges() {
    putEdges(edges, kEdges);
}

void K49aSwSvc::add5692_1() {
    putSwitch(switches, {SW_5692_1, 0, 0, k5692_1});
}

void K49aSwSvc::add5692_2() {
    putSwitch(switches, {SW_5692_2, 0, 1, k5692_2});
}

void K49aSwSvc::addNics() {
    putNics(nics, kNics);
}

}  // namespace Hal
