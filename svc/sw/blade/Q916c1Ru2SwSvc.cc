#include "svc/sw/blade/Q916c1Ru2SwSvc.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (3 switch chip), role (1 port),
// zivo, zivoAccel, comboPort, frontPanel, portFlag, mtu.

// The front panel: eight 10 Gb/s and four 1 Gb/s ports, and two uplinks to
// the fabric. The chip ports are the board's wiring.
constexpr IfRow kExt56821[] = {
    {"2.1", "9.1", "56821-1", 24, 0, 0, 0, 19, 4, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.2", "9.1", "56821-1", 23, 0, 0, 0, 19, 4, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.3", "9.1", "56821-1", 22, 0, 0, 0, 19, 4, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.4", "9.1", "56821-1", 21, 0, 0, 0, 19, 4, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.5", "9.1", "56821-1", 20, 0, 0, 0, 19, 4, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.6", "9.1", "56821-1", 19, 0, 0, 0, 19, 4, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.7", "9.1", "56821-1", 18, 0, 0, 0, 19, 4, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.8", "9.1", "56821-1", 17, 0, 0, 0, 19, 4, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"1.1", "9.1", "56821-1", 27, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.2", "9.1", "56821-1", 28, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.3", "9.1", "56821-1", 25, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.4", "9.1", "56821-1", 26, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"9.2", "10.2", "56821-1", 7, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"9.1", "10.1", "56821-1", 8, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
};

// The fabric joins the front panel's uplinks ("10.1", "10.2"), the bridges
// ("4.1", "4.2") and port 8 of the backplane switches ("8.1", "8.2").
constexpr IfRow kFab56821[] = {
    {"10.1", "4.1", "56821-2", 9, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"10.2", "4.1", "56821-2", 10, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"4.1", "4.1", "56821-2", 2, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"4.2", "4.1", "56821-2", 6, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"8.1", "4.1", "56821-2", 1, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"8.2", "4.1", "56821-2", 3, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
};

// The uplinks are followed from the front panel's ends; the second one's
// shadow mark keeps the lookup of a port's far end off it.
constexpr EdgeRow kFaldunEdges[] = {
    {"10.1", SW_56821_2, "9.1", SW_56821_1, SwSvc::EDGE_PLAIN},
    {"10.2", SW_56821_2, "9.2", SW_56821_1, SwSvc::EDGE_PLAIN},
    {"9.1", SW_56821_1, "10.1", SW_56821_2, SwSvc::EDGE_LINK},
    {"9.2", SW_56821_1, "10.2", SW_56821_2, SwSvc::EDGE_LINK, 0, 0, 1},
    {"8.1", SW_56821_2, "5.8", SW_5675_1, SwSvc::EDGE_LINK},
    {"8.2", SW_56821_2, "6.8", SW_5675_2, SwSvc::EDGE_LINK},
};

// The backplane switches' ends of their links to the fabric.
constexpr EdgeRow kBkplaneEdges[] = {
    {"5.8", SW_5675_1, "8.1", SW_56821_2, SwSvc::EDGE_LINK},
    {"6.8", SW_5675_2, "8.2", SW_56821_2, SwSvc::EDGE_LINK},
};

// Columns: board (0 Zembal2, 1 Faldun), bridge index, fabric port, bridges
// sharing the CPUs, balanced, text before the bus. The board fixes the port
// and the placement; the state, which bridge is published first. State 1's
// stray "n" stays: readers of the log match the line as it stands.
constexpr QBRXStateRow kStates[] = {
    {{{0, 0, "4.1", 2, false, "Activate 1st QBRX on Zembal2 bus "},
      {1, 1, "4.2", 2, true, " 2nd QBRX on Faldun bus "}}},
    {{{1, 0, "4.2", 2, true, "Activate 1st QBRX on Faldun bus "},
      {0, 1, "4.1", 2, false, " 2nd QBRX on n Zembal2 bus "}}},
};

constexpr VTrunkMbrRow kTrunkMembers[] = {{"0.5", 1, 1}};
constexpr VTrunkRow kTrunk = {1, "default", 0xFFFF, 0, 0, 0, kTrunkMembers};

}  // namespace

Q916c1Ru2SwSvc::Q916c1Ru2SwSvc() {
    addMgmt();
    addMgmtBkplane();
    addPuNics();
    addFab56821();
    addExt56821();
    addFaldunEdges();
    addBkplane5675_1();
    addBkplane5675_2(true);
    addBkplaneEdges(true);
    activateQBRX();
    addVTrunk();
}

Q916c1Ru2SwSvc::~Q916c1Ru2SwSvc() = default;

void Q916c1Ru2SwSvc::activateQBRX() {
    activateQBRXs({"sw/Q916c1Ru2SwSvc", "Q916", SW_56821_2, true, kStates});
}

void Q916c1Ru2SwSvc::addVTrunk() {
    putVTrunk(vtrunks, kTrunk);
}

void Q916c1Ru2SwSvc::addExt56821() {
    putSwitch(swmap_, {SW_56821_1, 0, 3, kExt56821});
}

void Q916c1Ru2SwSvc::addFab56821() {
    putSwitch(swmap_, {SW_56821_2, 1, 3, kFab56821});
}

void Q916c1Ru2SwSvc::addBkplaneEdges(bool withSecond) {
    addCoreBkplane(SW_5675_1, SW_5675_2, withSecond);
    putEdges(swedges_, kBkplaneEdges);
}

void Q916c1Ru2SwSvc::addFaldunEdges() {
    putEdges(swedges_, kFaldunEdges);
}

}  // namespace Hal
