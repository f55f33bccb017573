#include "svc/sw/caldrix/K586SwSvc.h"

#include "svc/sw/caldrix/CaldrixChips.h"

namespace Hal {

namespace {

// Columns: name, peer, device, chipPort, hidden, primary, portIndex,
// mediaType, speed, owner (3 switch chip), role (1 port, 3 uplink), zivo,
// zivoAccel, comboPort, frontPanel, portFlag, mtu.
// Interface 1.x is chip port x - 1, 2.x port 15 + x; the HiGig port is 25.
constexpr IfRow k56512[] = {
    {"1.1", "4.1", "56512", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.2", "4.1", "56512", 1, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.3", "4.1", "56512", 2, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.4", "4.1", "56512", 3, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.5", "4.1", "56512", 4, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.6", "4.1", "56512", 5, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.7", "4.1", "56512", 6, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.8", "4.1", "56512", 7, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.9", "4.1", "56512", 8, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.10", "4.1", "56512", 9, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.11", "4.1", "56512", 10, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.12", "4.1", "56512", 11, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.13", "4.1", "56512", 12, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.14", "4.1", "56512", 13, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.15", "4.1", "56512", 14, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.16", "4.1", "56512", 15, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"2.1", "4.1", "56512", 16, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.2", "4.1", "56512", 17, 0, 0, 1, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.3", "4.1", "56512", 18, 0, 0, 2, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.4", "4.1", "56512", 19, 0, 0, 3, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.5", "4.1", "56512", 20, 0, 0, 4, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.6", "4.1", "56512", 21, 0, 0, 5, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.7", "4.1", "56512", 22, 0, 0, 6, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.8", "4.1", "56512", 23, 0, 0, 7, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"4.1", "0.1", "56512", 25, 1, 0, 0, 1, 4, 3, 3, 0, 0, 0, 0, 0, 2048},
};

// The link to the PMX side, and its reverse, which names switch 25 rather
// than the chip. The bridge's own edges replace both.
constexpr EdgeRow kEdges[] = {
    {"4.1", SW_56512, "0.1", SW_PMX, SwSvc::EDGE_LINK},
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
};

// name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
constexpr NicRow k56512Pci = {"56512", 0, 3, 0, 0x0200, 0x14E4, 0xB512, 1, 0, 3};

}  // namespace

K586SwSvc::K586SwSvc(PciSource const& pci) : CaldrixSwSvc(pci), chipSw(SW_56512) {
    addMgmt(CaldrixChips::kKSeriesMgmt.devid, CaldrixChips::kKSeriesMgmt.loc, CaldrixChips::kKSeriesMgmt.rev);
    addEdges();
    add56512();
    addPci();
    activateQBRX();
}

K586SwSvc::~K586SwSvc() = default;

void K586SwSvc::addEdges() {
    putEdges(edges, kEdges);
}

void K586SwSvc::add56512() {
    putSwitch(switches, {chipSw, 0, 1, k56512});
}

void K586SwSvc::addPci() {
    putNic(nics, k56512Pci);
}

void K586SwSvc::activateQBRX() {
    addQBRX(0, -1, "4.1", chipSw, 1, 2, 0);
}

}  // namespace Hal
