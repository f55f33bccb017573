#include "svc/sw/caldrix/K916SwSvc.h"

#include <vector>

#include "svc/sw/caldrix/CaldrixChips.h"

namespace Hal {

namespace {

char const kSite[] = "sw/K916SwSvc";

// The mezzanine bridge is bridge 0 on "4.1", the on-board one bridge 1 on
// "4.2"; both are searched for on the whole box.
// enhanced, index, bus, port, bridges, pmxs, label
constexpr CaldrixSwSvc::QbrxCall kBoth[] = {
    {true, 0, -1, "4.1", 2, 0, ""},
    {false, 1, -1, "4.2", 2, 0, ""},
};
constexpr CaldrixSwSvc::QbrxCall kOnBoard[] = {{false, 1, -1, "4.2", 1, 0, ""}};
constexpr CaldrixSwSvc::QbrxCall kMezzanine[] = {{true, 0, -1, "4.1", 1, 0, ""}};

constexpr CaldrixSwSvc::QbrxState kStates[] = {
    {0, "Not publishing any QBRXs", {}},
    {1, "Activate onboard and mezzanine QBRXs", kBoth},
    {2, "Override numCPU=8 and only activate onboard QBRX ", kOnBoard},
    {3, "Override numCPU=8 and only activate mezzanine QBRX", kMezzanine},
};
constexpr uint32_t kHighestState = 3;

}  // namespace

K916SwSvc::K916SwSvc(PciSource const& pci) : CaldrixSwSvc(pci), chipSw(SW_56514) {
    addMgmt(CaldrixChips::kKSeriesMgmt.devid, CaldrixChips::kKSeriesMgmt.loc, CaldrixChips::kKSeriesMgmt.rev);
    add56514();
    addPci();
    activateQBRX();
}

K916SwSvc::~K916SwSvc() = default;

void K916SwSvc::addEdges() {}

// The mezzanine bridge always takes HiGig; the on-board one runs at what it
// was set to.
void K916SwSvc::add56514() {
    Rows<IfRow> const front = CaldrixChips::bcm56514Ports();
    std::vector<IfRow> rows(front.begin(), front.end());
    rows.push_back(CaldrixChips::bcm56514HiGig("4.1", "0.1", 24, 5));
    rows.push_back(CaldrixChips::bcm56514HiGig("4.2", "0.4", 25, setOnBoardQBRXHiGigSpeed()));
    putSwitch(switches, {chipSw, 0, 1, Rows<IfRow>(rows.data(), rows.size())});
}

void K916SwSvc::addPci() {
    putNic(nics, CaldrixChips::bcm56514Pci());
}

void K916SwSvc::activateQBRX() {
    activateQbrx(kStates, qbrxState(kHighestState, kSite), chipSw, {}, kSite);
}

}  // namespace Hal
