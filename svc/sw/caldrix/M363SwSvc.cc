#include "svc/sw/caldrix/M363SwSvc.h"

#include <algorithm>
#include <vector>

#include "core/LogDev.h"
#include "svc/sw/caldrix/CaldrixChips.h"

namespace Hal {

namespace {

char const kSite[] = "sw/M363SwSvc";

// Columns: name, peer, device, chipPort, hidden, primary, portIndex,
// mediaType, speed, owner (3 switch chip), role (3 uplink), zivo, zivoAccel,
// comboPort, frontPanel, portFlag, mtu.
constexpr IfRow kBridgePorts[] = {
    {"4.1", "4.1", "56822", 12, 1, 0, 0, 1, 4, 3, 3, 0, 0, 0, 0, 0, 2048},
    {"4.2", "4.1", "56822", 8, 1, 0, 0, 1, 4, 3, 3, 0, 0, 0, 0, 0, 2048},
    {"4.3", "4.1", "56822", 11, 1, 0, 0, 1, 4, 3, 3, 0, 0, 0, 0, 0, 2048},
    {"4.4", "4.1", "56822", 7, 1, 0, 0, 1, 4, 3, 3, 0, 0, 0, 0, 0, 2048},
};

constexpr uint16_t kOnBoard = 1;
constexpr uint16_t kEnhanced = 4;

// Buses 0 and 1 are the on-board bridges', 2 and 3 the enhanced ones'. With
// all four, the ports alternate between the kinds.
// enhanced, index, bus, port, bridges, pmxs, label
constexpr CaldrixSwSvc::QbrxCall kAll[] = {
    {false, 0, 0, "4.1", 4, 0, "1st onboard QBRX on bus "},
    {true, 1, 2, "4.2", 4, 0, " 2nd mezzanine QBRXe on bus "},
    {false, 2, 1, "4.3", 4, 0, " 3rd onboard QBRX on bus "},
    {true, 3, 3, "4.4", 4, 0, " 4th mezzanine QBRXe on bus "},
};
constexpr CaldrixSwSvc::QbrxCall kFirst[] = {{false, 0, 0, "4.1", 1, 8, "1st onboard QBRX on bus "}};
constexpr CaldrixSwSvc::QbrxCall kSecond[] = {{false, 1, 1, "4.2", 1, 8, "2nd onboard QBRX on bus "}};
constexpr CaldrixSwSvc::QbrxCall kBothOf8[] = {
    {false, 0, 0, "4.1", 2, 8, "1st onboard QBRX on bus "},
    {false, 1, 1, "4.2", 2, 8, " 2nd onboard QBRX on bus "},
};

constexpr CaldrixSwSvc::QbrxState kStates[] = {
    {0, "Not publishing any QBRXs", {}},
    {1, "Activate ", kAll},
    {2, "Override numTT=8 and only activate ", kFirst},
    {3, "Override numPMX=8 and only activate ", kSecond},
    {4, "Override numPMX=8 and activate ", kBothOf8},
};
constexpr uint32_t kHighestState = 4;

}  // namespace

M363SwSvc::M363SwSvc(PciSource const& pci) : CaldrixSwSvc(pci) {
    addMgmt(CaldrixChips::kMSeriesMgmt.devid, CaldrixChips::kMSeriesMgmt.loc, CaldrixChips::kMSeriesMgmt.rev);
    add56822();
    addPci();
    activateQBRX();
}

M363SwSvc::~M363SwSvc() = default;

void M363SwSvc::addEdges() {}

void M363SwSvc::add56822() {
    std::vector<IfRow> const rows = CaldrixChips::bcm56822Ports(kBridgePorts);
    putSwitch(switches, {SW_56822, 0, 1, Rows<IfRow>(rows.data(), rows.size())});
}

void M363SwSvc::addPci() {
    putNic(nics, CaldrixChips::bcm56822Pci());
}

// Without two bridges of each kind there is no data plane, and no bridge is
// modelled, whatever the state.
void M363SwSvc::activateQBRX() {
    const uint32_t state = qbrxState(kHighestState, kSite);
    const std::vector<uint32_t> onBoard = bridgeBuses(kOnBoard);
    if (onBoard.size() < 2) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, kSite, __LINE__, true) << "Dataplane INOPERABLE - only " << onBoard.size()
                                                 << " QBRXs found on this platform (M363)." << std::endl;
        return;
    }
    const std::vector<uint32_t> enhanced = bridgeBuses(kEnhanced);
    if (enhanced.size() < 2) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, kSite, __LINE__, true) << "Dataplane INOPERABLE - only " << enhanced.size()
                                                 << " QBRXes found on this platform (M363)." << std::endl;
        return;
    }
    const uint32_t m1 = std::min(enhanced[0], enhanced[1]);
    const uint32_t m2 = std::max(enhanced[0], enhanced[1]);
    activateQbrx(kStates, state, SW_56822, {onBoard[0], onBoard[1], m1, m2}, kSite);
}

}  // namespace Hal
