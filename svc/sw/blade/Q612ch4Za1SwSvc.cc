#include "svc/sw/blade/Q612ch4Za1SwSvc.h"

namespace Hal {

namespace {

// The fabric's link to the front panel is followed from the front panel's
// end only.
constexpr EdgeRow kWembrilEdges[] = {
    {"10.1", SW_5675_3, "9.1", SW_56503, SwSvc::EDGE_PLAIN},
    {"8.1", SW_5675_3, "5.8", SW_5675_1, SwSvc::EDGE_LINK},
    {"8.2", SW_5675_3, "6.8", SW_5675_2, SwSvc::EDGE_LINK},
    {"9.1", SW_56503, "10.1", SW_5675_3, SwSvc::EDGE_LINK},
};

// The backplane switches' ends of their links to the fabric.
constexpr EdgeRow kBkplaneEdges[] = {
    {"5.8", SW_5675_1, "8.1", SW_5675_3, SwSvc::EDGE_LINK},
    {"6.8", SW_5675_2, "8.2", SW_5675_3, SwSvc::EDGE_LINK},
};

// Columns: board (0 Zembal, 1 Wembril), bridge index, fabric port, bridges
// sharing the CPUs, balanced, text before the bus. The bridge index follows
// the board; state 1 swaps the fabric ports. State 3's line lacks the blank
// before its bus, and stays so for those who look for it.
constexpr QBRXStateRow kStates[] = {
    {{{0, 0, "4.1", 2, false, "Activate 1st QBRX on Zembal bus "},
      {1, 1, "4.2", 2, false, " 2nd QBRX on Wembril bus "}}},
    {{{1, 1, "4.1", 2, false, "Activate 1st QBRX on Wembril bus "},
      {0, 0, "4.2", 2, false, " 2nd QBRX on Zembal bus "}}},
    {{{0, 0, "4.1", 1, false, "Activate 1 QBRX on Zembal bus "}, {}}},
    {{{1, 1, "4.2", 1, false, "Activate 1 QBRX on Wembril bus"}, {}}},
};

constexpr VTrunkRow kTrunk = {1, "default", 0xFFFF, 0, 0, 0, {}};

}  // namespace

Q612ch4Za1SwSvc::Q612ch4Za1SwSvc() {
    addMgmt();
    addMgmtBkplane();
    addPuNics();
    addFab5675QBRX();
    addExt56503();
    addWembrilEdges();
    addBkplane5675_1();
    addBkplane5675_2(true);
    addBkplaneEdges(true);
    activateQBRX();
    addVTrunk();
}

Q612ch4Za1SwSvc::~Q612ch4Za1SwSvc() = default;

void Q612ch4Za1SwSvc::activateQBRX() {
    activateQBRXs({"sw/Q612ch4Za1SwSvc", "Q612", SW_5675_3, false, kStates});
}

void Q612ch4Za1SwSvc::addVTrunk() {
    putVTrunk(vtrunks, kTrunk);
}

void Q612ch4Za1SwSvc::addWembrilEdges() {
    putEdges(swedges_, kWembrilEdges);
}

void Q612ch4Za1SwSvc::addBkplaneEdges(bool withSecond) {
    addCoreBkplane(SW_5675_1, SW_5675_2, withSecond);
    putEdges(swedges_, kBkplaneEdges);
}

}  // namespace Hal
