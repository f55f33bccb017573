/*
 * Builds an Ostravin board's switch model from a Board record that each derived constructor passes
 * to build(). build() fills, in order, the PCI entries of the switch chip and the management NICs,
 * the management switch, the outward edges, the chip's interfaces and bundles, the bridges and a
 * virtual trunk. The maps swmap_, swedges_ and pci_ and the qbrxs set are handed to hlprs_ at
 * construction, and its bridge and trunk calls write into the same model. activateQBRX weighs the
 * board's bridge count against a limit file, the CPU count and the bridge buses the inventory
 * shows.
 */
#include "svc/sw/ostravin/OstravinSwSvc.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

#include "core/LogDev.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/pci/PciDev.h"
#include "dev/pci/ProcInfo.h"
#include "svc/sw/Intfc.h"
#include "svc/sw/MgmtPortRow.h"
#include "svc/sw/QBRXStateFile.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

char const kSite[] = "sw/OstravinSwSvc";

// Device class and vendor put into the PCI records of the chip and the CPU's management NIC.
const uint16_t kEthernet = 0x0200;
const uint16_t kBroadcom = 0x14E4;

// The management switch's ports have no peer inside the box.
constexpr IfRow kMgmt[] = {
    mgmtSwitchPort("7.0", "", "nicmgmt_cpu", 1), mgmtSwitchPort("mgmt", "", "nicmgmt", 0),
    mgmtSwitchPort("8.0", "", "nicmgmt_int", 1), mgmtSwitchPort("8.1", "", "nicmgmt_dps", 1),
    mgmtSwitchPort("8.2", "", "nicmgmt_lop", 1),
};
// Stored by addMgmt right after "nicmgmt_cpu", whose location comes from the board instead.
constexpr NicRow kUnlistedMgmtNics[] = {
    unlistedMgmtNic("nicmgmt"),
    unlistedMgmtNic("nicmgmt_int"),
    unlistedMgmtNic("nicmgmt_dps"),
    unlistedMgmtNic("nicmgmt_lop"),
};

// A port that leads out of the box: its edge names no peer.
constexpr EdgeRow lone(char const* name, SwitchName sw) {
    // The remote switch repeats the local one; only the empty remote name marks the edge as
    // leading out.
    return {name, sw, "", sw};
}
// clang-format off
constexpr EdgeRow kLoneEdges[] = {
    lone("9.1", SW_56843),
    lone("1.1", SW_56843),  lone("1.2", SW_56843),  lone("1.3", SW_56843),  lone("1.4", SW_56843),
    lone("1.5", SW_56843),  lone("1.6", SW_56843),  lone("1.7", SW_56843),  lone("1.8", SW_56843),
    lone("1.9", SW_56843),  lone("1.10", SW_56843), lone("1.11", SW_56843), lone("1.12", SW_56843),
    lone("1.13", SW_56843), lone("1.14", SW_56843), lone("1.15", SW_56843), lone("1.16", SW_56843),
    lone("1.17", SW_56843), lone("1.18", SW_56843), lone("1.19", SW_56843), lone("1.20", SW_56843),
    lone("1.21", SW_56843), lone("1.22", SW_56843), lone("1.23", SW_56843), lone("1.24", SW_56843),
    lone("2.1", SW_56843),  lone("2.2", SW_56843),  lone("2.3", SW_56843),  lone("2.4", SW_56843),
    lone("2.5", SW_56843),  lone("2.6", SW_56843),
    lone("7.0", SW_MGMT), lone("mgmt", SW_MGMT), lone("8.0", SW_MGMT), lone("8.1", SW_MGMT), lone("8.2", SW_MGMT),
};
// clang-format on
static_assert(sizeof kLoneEdges / sizeof kLoneEdges[0] == 36, "31 chip ports and 5 management ports");

}  // namespace

// The lambda reads pciDev_ each time it is called, so hlprs_ sees whatever inventory pciDev_ holds
// at that moment.
OstravinSwSvc::OstravinSwSvc()
    : pciDev_(&PciDev::instance()),
      lop_(&lopCmdDevInstance()),
      hlprs_(swmap_, swedges_, pci_, qbrxs, [this]() -> PciDev const& { return *pciDev_; }) {}

OstravinSwSvc::~OstravinSwSvc() = default;

void OstravinSwSvc::build(Board const& board) {
    // Derived constructors call this once with their board.
    addPci(board.chipDevid, board.chipLoc, board.chipRev);
    addMgmt(board.mgmtDevid, board.mgmtLoc, board.mgmtRev);
    addEdges();
    add56843(board.chipPorts, board.bundles);
    // Comes after add56843 because it adds bridge ports to SW_56843; it returns normally even when
    // it publishes nothing.
    activateQBRX(board.bridges);
    // Runs whatever activateQBRX decided, so the trunk exists even without bridges.
    hlprs_.addVTrunk(vtrunks, board.trunkId, board.trunkParam2, board.trunkParam3);
}

void OstravinSwSvc::addPci(uint16_t devid, PciLoc const& loc, uint16_t rev) {
    // The chip is recorded under the name "56843" with devindex 0 and owned by the switch.
    putNic(pci_, {"56843", loc.bus, loc.device, loc.function, kEthernet, kBroadcom, devid, rev, 0,
                  Intfc::OWNER_SWITCH});
}

void OstravinSwSvc::addMgmt(uint16_t devid, PciLoc const& loc, uint16_t rev) {
    putNic(pci_, {"nicmgmt_cpu", loc.bus, loc.device, loc.function, kEthernet, kBroadcom, devid, rev, 0,
                  Intfc::OWNER_MGMT_SWITCH});
    putNics(pci_, kUnlistedMgmtNics);
    // The five management switch ports, which kLoneEdges lists as leading out.
    putSwitch(swmap_, {SW_MGMT, 0, 0, kMgmt});
}

void OstravinSwSvc::addEdges() {
    putEdges(swedges_, kLoneEdges);
}

void OstravinSwSvc::add56843(Rows<IfRow> ports, Rows<IfBundleRow> bundles) {
    putSwitch(swmap_, {SW_56843, 0, 5, ports});
    // K665 passes an empty bundle list, so this may add none.
    SwSvcHlprs::addIfBundles(ifbundles, bundles, IfBundle::TYPE_1);
}

void OstravinSwSvc::activateQBRX(int count) {
    const int cpus = ProcInfo::getNumCpus();
    // A file without a number says nothing: the caller's count holds.
    std::optional<uint32_t> const fileLimit = QBRXStateFile::read();
    const uint32_t asked = static_cast<uint32_t>(count);
    // A file limit only lowers the count: with 2 asked and a file saying 1, n is 1; with no number
    // in the file, n is 2.
    const uint32_t n = fileLimit ? std::min(*fileLimit, asked) : asked;
    // Each bridge's CPU share, e.g. 16 CPUs and n = 2 give 8; n = 0 gives 0 without dividing.
    const uint32_t perBridge = n != 0 ? static_cast<uint32_t>(cpus) / n : 0;
    {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSite, __LINE__, true) << "Set QBRX activate state to " << n << std::endl;
    }

    // Bridge i takes buses[i] in the order returned here.
    std::vector<uint32_t> const buses = hlprs_.enhancedBridgeBuses();
    const auto found = static_cast<uint32_t>(buses.size());
    // This test comes first, so n = 3 with two buses logs the emergency, not the unsupported
    // notice.
    if (n > found) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, kSite, __LINE__, true) << "Dataplane INOPERABLE - only " << found << " of " << n
                                                 << " QBRXes found on this platform." << std::endl;
        return;
    }

    if (n == 0) {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "Not publishing any QBRXs" << std::endl;
    } else if (n == 1) {
        const uint32_t bus = buses[0];
        // The single bridge, index 0, sits on HiGig "4.1" and its share is every CPU.
        hlprs_.addQBRXe2(0, static_cast<int32_t>(bus), "4.1", SW_56843, 1, static_cast<uint8_t>(perBridge),
                         -1);
        // The engines' own links end at the bridge's first HiGig port; its
        // further ones lead to its first engine.
        hlprs_.addBridgePorts(SW_56843, {"4.2", "4.3"}, 0);
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "Activate one QBRXe on bus " << bus << std::endl;
    } else if (n == 2) {
        const uint32_t first = buses[0];
        const uint32_t second = buses[1];
        // Each bridge serves half the CPUs. The ordinary engines take the
        // numbers 1 to C, the first bridge's half first, the second's from
        // C/2 + 1; each bridge's overflow engines are numbered C/2 past its
        // running number, after all the ordinary ones.
        hlprs_.xnlExtra = static_cast<uint32_t>(cpus / 2);
        hlprs_.addQBRXe2(0, static_cast<int32_t>(first), "4.1", SW_56843, 2, static_cast<uint8_t>(perBridge),
                         -1);
        // With 16 CPUs, the first bridge's ordinary engines are 1 to 8 and the second's 9 to 16.
        hlprs_.xnlCounter = static_cast<uint32_t>(cpus / 2);
        hlprs_.addQBRXe2(1, static_cast<int32_t>(second), "4.4", SW_56843, 2, static_cast<uint8_t>(perBridge),
                         -1);
        hlprs_.addBridgePorts(SW_56843, {"4.2", "4.3"}, 0);
        // The second bridge's further ports follow its own "4.4".
        hlprs_.addBridgePorts(SW_56843, {"4.5", "4.6"}, 1);
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true)
            << "Activate first QBRX on bus " << first << " second QBRX on bus " << second << std::endl;
    } else {
        // Reached only when n exceeds 2 and enough buses were found.
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true)
            << n << " QBRXs is not supported, skip publishing any QBRXs" << std::endl;
    }
}

}  // namespace Hal
