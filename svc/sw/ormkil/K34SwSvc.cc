#include "svc/sw/ormkil/K34SwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// The extra host ports name themselves on the PMX side; their edges carry
// the shadow mark.
constexpr EdgeRow kEdges[] = {
    // localIf, localSw, remoteIf, remoteSw, type, localSlot, remoteSlot, shadow
    {"4.9", SW_5692_2, "4.9", SW_PMX, SwSvc::EDGE_LINK, 0, 0, 1},
    {"4.10", SW_5692_2, "4.10", SW_PMX, SwSvc::EDGE_PLAIN, 0, 0, 1},
    {"4.11", SW_5692_2, "4.11", SW_PMX, SwSvc::EDGE_PLAIN, 0, 0, 1},
    {"4.12", SW_5692_2, "4.12", SW_PMX, SwSvc::EDGE_PLAIN, 0, 0, 1},
};

constexpr IfRow k5692_2[] = {
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    {"4.9", "4.9", "5692_2", 8, 1, 1, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.10", "4.10", "5692_2", 9, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.11", "4.11", "5692_2", 10, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    {"4.12", "4.12", "5692_2", 11, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
};

}  // namespace

K34SwSvc::K34SwSvc(PciSource const& pci) : Base1025SwSvc(pci) {
    modEdges();
    mod5692_2();
}

K34SwSvc::~K34SwSvc() = default;

void K34SwSvc::modEdges() {
    putEdges(edges, kEdges);
}

void K34SwSvc::mod5692_2() {
    putIntfcs(switches, SW_5692_2, k5692_2);
}

}  // namespace Hal
