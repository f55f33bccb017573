#include "svc/sw/caldrix/K651SwSvc.h"

#include <vector>

#include "svc/sw/caldrix/CaldrixChips.h"

namespace Hal {

namespace {

// The link to the PMX side, and its reverse, which names switch 25 rather
// than the chip. The bridge's own edges replace both.
constexpr EdgeRow kEdges[] = {
    {"4.1", SW_56514, "0.1", SW_PMX, SwSvc::EDGE_LINK},
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
};

}  // namespace

K651SwSvc::K651SwSvc(PciSource const& pci) : CaldrixSwSvc(pci), chipSw(SW_56514) {
    addMgmt(CaldrixChips::kKSeriesMgmt.devid, CaldrixChips::kKSeriesMgmt.loc, CaldrixChips::kKSeriesMgmt.rev);
    addEdges();
    add56514();
    addPci();
    activateQBRX();
}

K651SwSvc::~K651SwSvc() = default;

void K651SwSvc::addEdges() {
    putEdges(edges, kEdges);
}

// The HiGig port runs at what the on-board bridge was set to.
void K651SwSvc::add56514() {
    Rows<IfRow> const front = CaldrixChips::bcm56514Ports();
    std::vector<IfRow> rows(front.begin(), front.end());
    rows.push_back(CaldrixChips::bcm56514HiGig("4.1", "0.1", 25, setOnBoardQBRXHiGigSpeed()));
    putSwitch(switches, {chipSw, 0, 1, Rows<IfRow>(rows.data(), rows.size())});
}

void K651SwSvc::addPci() {
    putNic(nics, CaldrixChips::bcm56514Pci());
}

void K651SwSvc::activateQBRX() {
    addQBRX(0, -1, "4.1", chipSw, 1, 2, 0);
}

}  // namespace Hal
