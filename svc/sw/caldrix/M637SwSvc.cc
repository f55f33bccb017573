#include "svc/sw/caldrix/M637SwSvc.h"

#include <vector>

#include "core/LogDev.h"
#include "svc/sw/caldrix/CaldrixChips.h"

namespace Hal {

namespace {

char const kSite[] = "sw/M637SwSvc";

// Columns: name, peer, device, chipPort, hidden, primary, portIndex,
// mediaType, speed, owner (3 switch chip), role (3 uplink), zivo, zivoAccel,
// comboPort, frontPanel, portFlag, mtu.
constexpr IfRow kBridgePorts[] = {
    {"4.1", "4.1", "56822", 12, 1, 0, 0, 1, 4, 3, 3, 0, 0, 0, 0, 0, 2048},
    {"4.2", "4.1", "56822", 11, 1, 0, 0, 1, 4, 3, 3, 0, 0, 0, 0, 0, 2048},
};

constexpr uint16_t kOnBoard = 1;

// Bus 0 is the first on-board bridge's, bus 1 the second's.
// enhanced, index, bus, port, bridges, pmxs, label
constexpr CaldrixSwSvc::QbrxCall kBoth[] = {
    {false, 0, 0, "4.1", 2, 0, "1st QBRX on bus "},
    {false, 1, 1, "4.2", 2, 0, " 2nd QBRX on bus "},
};
constexpr CaldrixSwSvc::QbrxCall kFirst[] = {{false, 0, 0, "4.1", 1, 8, "1st QBRX on bus "}};
constexpr CaldrixSwSvc::QbrxCall kSecond[] = {{false, 1, 1, "4.2", 1, 8, "2nd QBRX on bus "}};
constexpr CaldrixSwSvc::QbrxCall kBothOf8[] = {
    {false, 0, 0, "4.1", 2, 8, "1st QBRX on bus "},
    {false, 1, 1, "4.2", 2, 8, " 2nd QBRX on bus "},
};

constexpr CaldrixSwSvc::QbrxState kStates[] = {
    {0, "Not publishing any QBRXs", {}},
    {1, "Activate ", kBoth},
    {2, "Override numPMX=8 and only activate ", kFirst},
    {3, "Override numPMX=8 and only activate ", kSecond},
    {4, "Override numPMX=8 and activate ", kBothOf8},
};
constexpr uint32_t kHighestState = 4;

}  // namespace

M637SwSvc::M637SwSvc(PciSource const& pci) : CaldrixSwSvc(pci) {
    addMgmt(CaldrixChips::kMSeriesMgmt.devid, CaldrixChips::kMSeriesMgmt.loc, CaldrixChips::kMSeriesMgmt.rev);
    add56822();
    addPci();
    activateQBRX();
}

M637SwSvc::~M637SwSvc() = default;

void M637SwSvc::addEdges() {}

void M637SwSvc::add56822() {
    std::vector<IfRow> const rows = CaldrixChips::bcm56822Ports(kBridgePorts);
    putSwitch(switches, {SW_56822, 0, 1, Rows<IfRow>(rows.data(), rows.size())});
}

void M637SwSvc::addPci() {
    putNic(nics, CaldrixChips::bcm56822Pci());
}

// Without both on-board bridges there is no data plane, and no bridge is
// modelled, not even the one found.
void M637SwSvc::activateQBRX() {
    const uint32_t state = qbrxState(kHighestState, kSite);
    const std::vector<uint32_t> onBoard = bridgeBuses(kOnBoard);
    if (onBoard.size() < 2) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, kSite, __LINE__, true) << "Dataplane INOPERABLE - only " << onBoard.size()
                                                 << " QBRXs found on this platform (M637)." << std::endl;
        return;
    }
    activateQbrx(kStates, state, SW_56822, {onBoard[0], onBoard[1]}, kSite);
}

}  // namespace Hal
