#include "svc/sw/blade/K657SwSvc.h"

#include <string>

#include "svc/sw/SwModelRows.h"
#include "svc/sw/blade/BladeHostNic.h"

namespace Hal {

namespace {

// The traffic NICs: functions of two-function devices, numbered in `devindex`.
constexpr NicRow trafficNic(char const* name, uint32_t bus, uint32_t slot, uint32_t func, uint8_t index) {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    return {name, bus, slot, func, 0x0200, 0x14e4, 0x16a8, 0x14, index, 2};
}

// The generations differ only in where the traffic NICs sit (P3: the second
// pair on device 3) and, on P2, in the name of the second management NIC,
// which follows the slot there.
// clang-format off
constexpr NicRow kP4Nics[] = {
    trafficNic("nic0.1", 2, 2, 1, 0), trafficNic("nic0.2", 2, 2, 0, 1), trafficNic("nic0.3", 7, 2, 1, 2),
    trafficNic("nic0.4", 7, 2, 0, 3), trafficNic("nic0.5", 3, 2, 1, 4), trafficNic("nic0.6", 3, 2, 0, 5),
    trafficNic("nic0.7", 6, 2, 1, 6), trafficNic("nic0.8", 6, 2, 0, 7),
    bladeHostNic("nicmgmt", 0), bladeHostNic("nic7.1", 1),
};

constexpr NicRow kP3Nics[] = {
    trafficNic("nic0.1", 2, 2, 1, 0), trafficNic("nic0.2", 2, 2, 0, 1), trafficNic("nic0.3", 7, 3, 1, 2),
    trafficNic("nic0.4", 7, 3, 0, 3), trafficNic("nic0.5", 3, 2, 1, 4), trafficNic("nic0.6", 3, 2, 0, 5),
    trafficNic("nic0.7", 6, 2, 1, 6), trafficNic("nic0.8", 6, 2, 0, 7),
    bladeHostNic("nicmgmt", 0), bladeHostNic("nic7.1", 1),
};

constexpr NicRow kP2Nics[] = {
    trafficNic("nic0.1", 2, 3, 0, 0), trafficNic("nic0.2", 2, 3, 1, 1), trafficNic("nic0.3", 7, 3, 0, 2),
    trafficNic("nic0.4", 7, 3, 1, 3), trafficNic("nic0.5", 2, 1, 0, 4), trafficNic("nic0.6", 2, 1, 1, 5),
    trafficNic("nic0.7", 7, 1, 0, 6), trafficNic("nic0.8", 7, 1, 1, 7),
    bladeHostNic("nicmgmt", 0),
};
// clang-format on

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (2 PMX, 3 switch chip), role,
// zivo, zivoAccel, comboPort, frontPanel, portFlag, mtu.

constexpr IfRow k5676[] = {
    {"10.1", "10.2", "5676", 1, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"10.2", "10.2", "5676", 6, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"8.1", "10.2", "5676", 8, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"8.2", "10.2", "5676", 3, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
};

constexpr IfRow k5675[] = {
    {"10.1", "10.2", "5675_3", 1, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"10.2", "10.2", "5675_3", 5, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"8.1", "10.2", "5675_3", 8, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"8.2", "10.2", "5675_3", 6, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
};

// Ports "4.1" to "4.8" face the PMX interfaces of the same number; "9.2"
// is the uplink to the fabric.
constexpr IfRow kGastrel5697[] = {
    {"4.1", "0.1", "5697_1", 0, 1, 1, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"4.2", "0.2", "5697_1", 1, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"4.3", "0.3", "5697_1", 2, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"4.4", "0.4", "5697_1", 3, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"4.5", "0.5", "5697_1", 4, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"4.6", "0.6", "5697_1", 5, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"4.7", "0.7", "5697_1", 6, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"4.8", "0.8", "5697_1", 7, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"9.2", "4.1", "5697_1", 12, 1, 0, 0, 1, 4, 3, 0, 0, 0, 0, 0, 0, 2048},
};

// Each PMX interface is carried by its own traffic NIC.
constexpr IfRow kPmx[] = {
    {"0.1", "0.1", "nic0.1", 0, 1, 1, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
    {"0.2", "0.2", "nic0.2", 1, 1, 0, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
    {"0.3", "0.3", "nic0.3", 2, 1, 0, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
    {"0.4", "0.4", "nic0.4", 3, 1, 0, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
    {"0.5", "0.5", "nic0.5", 4, 1, 0, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
    {"0.6", "0.6", "nic0.6", 5, 1, 0, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
    {"0.7", "0.7", "nic0.7", 6, 1, 0, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
    {"0.8", "0.8", "nic0.8", 7, 1, 0, 0, 1, 3, 2, 1, 0, 0, 0, 0, 0},
};

// Twelve copper front ports, numbered 1 to 12 in `portIndex`, and the uplink
// "9.1"; the chip ports are the board's wiring.
constexpr IfRow kExt5697[] = {
    {"1.1", "9.1", "5697_2", 10, 0, 0, 1, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"1.2", "9.1", "5697_2", 11, 0, 0, 2, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"1.3", "9.1", "5697_2", 8, 0, 0, 3, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"1.4", "9.1", "5697_2", 9, 0, 0, 4, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"1.5", "9.1", "5697_2", 6, 0, 0, 5, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"1.6", "9.1", "5697_2", 7, 0, 0, 6, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"1.7", "9.1", "5697_2", 4, 0, 0, 7, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"1.8", "9.1", "5697_2", 5, 0, 0, 8, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"1.9", "9.1", "5697_2", 2, 0, 0, 9, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"1.10", "9.1", "5697_2", 3, 0, 0, 10, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"1.11", "9.1", "5697_2", 0, 0, 0, 11, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"1.12", "9.1", "5697_2", 1, 0, 0, 12, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    {"9.1", "10.1", "5697_2", 12, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
};

// Columns of the edge tables: localIf, localSw, remoteIf, remoteSw, type,
// localSlot, remoteSlot, shadow. The fabric's "8.1" carries the shadow mark.
constexpr EdgeRow kWembril4W4Edges[] = {
    {"10.1", SW_5675_3, "9.1", SW_56503, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"8.1", SW_5675_3, "5.8", SW_5675_1, SwSvc::EDGE_LINK, 0, 0, 1},
    {"8.2", SW_5675_3, "6.8", SW_5675_2, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"10.5", SW_5675_3, "0.1", SW_QBRX, SwSvc::EDGE_LINK, 0, 0, 0},
    {"9.1", SW_56503, "10.1", SW_5675_3, SwSvc::EDGE_LINK, 0, 0, 0},
};

constexpr EdgeRow kWembrilEdges[] = {
    {"10.1", SW_5675_3, "9.1", SW_56503, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"10.2", SW_5675_3, "9.2", SW_5697_1, SwSvc::EDGE_LINK, 0, 0, 0},
    {"8.1", SW_5675_3, "5.8", SW_5675_1, SwSvc::EDGE_LINK, 0, 0, 1},
    {"8.2", SW_5675_3, "6.8", SW_5675_2, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"9.1", SW_56503, "10.1", SW_5675_3, SwSvc::EDGE_LINK, 0, 0, 0},
    {"9.2", SW_5697_1, "10.2", SW_5675_3, SwSvc::EDGE_PLAIN, 0, 0, 0},
};

// The Wembril set with the 5676 fabric and the external 5697 front panel.
constexpr EdgeRow kZorlimEdges[] = {
    {"10.1", SW_5676, "9.1", SW_5697_2, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"10.2", SW_5676, "9.2", SW_5697_1, SwSvc::EDGE_LINK, 0, 0, 0},
    {"8.1", SW_5676, "5.8", SW_5675_1, SwSvc::EDGE_LINK, 0, 0, 1},
    {"8.2", SW_5676, "6.8", SW_5675_2, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"9.1", SW_5697_2, "10.1", SW_5676, SwSvc::EDGE_LINK, 0, 0, 0},
    {"9.2", SW_5697_1, "10.2", SW_5676, SwSvc::EDGE_PLAIN, 0, 0, 0},
};

// The PMX interfaces lead to the acceleration ASIC's ports; the Gastrel
// ports lead back to the PMX interfaces.
constexpr EdgeRow kGastrelEdges[] = {
    {"0.1", SW_PMX, "4.1", SW_ZIVO, SwSvc::EDGE_LINK, 0, 0, 0},
    {"0.2", SW_PMX, "4.2", SW_ZIVO, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"0.3", SW_PMX, "4.3", SW_ZIVO, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"0.4", SW_PMX, "4.4", SW_ZIVO, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"0.5", SW_PMX, "4.5", SW_ZIVO, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"0.6", SW_PMX, "4.6", SW_ZIVO, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"0.7", SW_PMX, "4.7", SW_ZIVO, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"0.8", SW_PMX, "4.8", SW_ZIVO, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"4.1", SW_5697_1, "0.1", SW_PMX, SwSvc::EDGE_LINK, 0, 0, 0},
    {"4.2", SW_5697_1, "0.2", SW_PMX, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"4.3", SW_5697_1, "0.3", SW_PMX, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"4.4", SW_5697_1, "0.4", SW_PMX, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"4.5", SW_5697_1, "0.5", SW_PMX, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"4.6", SW_5697_1, "0.6", SW_PMX, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"4.7", SW_5697_1, "0.7", SW_PMX, SwSvc::EDGE_PLAIN, 0, 0, 0},
    {"4.8", SW_5697_1, "0.8", SW_PMX, SwSvc::EDGE_PLAIN, 0, 0, 0},
};

}  // namespace

K657SwSvc::K657SwSvc() = default;

K657SwSvc::~K657SwSvc() = default;

void K657SwSvc::addP4Nics() {
    putNics(pci_, kP4Nics);
}

void K657SwSvc::addP3Nics() {
    putNics(pci_, kP3Nics);
}

void K657SwSvc::addP2Nics() {
    putNics(pci_, kP2Nics);
    std::string const second = mgmtBkplaneNicName();
    putNic(pci_, bladeHostNic(second.c_str(), 1));
}

void K657SwSvc::addFab5676() {
    putSwitch(swmap_, {SW_5676, 1, 0, k5676});
}

void K657SwSvc::addFab5675() {
    putSwitch(swmap_, {SW_5675_3, 1, 0, k5675});
}

void K657SwSvc::addGastrel5697() {
    putSwitch(swmap_, {SW_5697_1, 0, 1, kGastrel5697});
}

void K657SwSvc::addPmx() {
    putSwitch(swmap_, {SW_PMX, 0, 1, kPmx});
}

void K657SwSvc::addExt5697() {
    putSwitch(swmap_, {SW_5697_2, 0, 3, kExt5697});
}

void K657SwSvc::addWembril4W4Edges() {
    putEdges(swedges_, kWembril4W4Edges);
}

void K657SwSvc::addWembrilEdges() {
    putEdges(swedges_, kWembrilEdges);
}

void K657SwSvc::addZorlimEdges() {
    putEdges(swedges_, kZorlimEdges);
}

void K657SwSvc::addGastrelEdges() {
    putEdges(swedges_, kGastrelEdges);
}

}  // namespace Hal
