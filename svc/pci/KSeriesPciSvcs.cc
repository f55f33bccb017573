/*
 * Builds the PCI tables and hardware checks of the single-box K and M appliances. Constructors add
 * crypto entries through the helper, grouped by the bridges in front of them on K586, K651 and
 * K916, then network processors and PCI bridges. Each verifyHw assembles named link-width checks
 * and passes them to verifyPcie.
 */
#include "svc/pci/KSeriesPciSvcs.h"

#include "dev/pci/ProcInfo.h"

namespace Hal {

namespace {

const uint16_t kCaviumVendor = 0x177D;
const uint16_t kNitroxDevid = 0x0010;
const uint16_t kOcteonDevid = 0x0050;
const uint16_t kServerWorksVendor = 0x1166;
const uint16_t kServerWorksBridges[] = {0x0142, 0x0144};
const unsigned kBandwidthCap = 2500;
// A budget equal to this skips the allocation step, so the bandwidth factors stay as the inventory
// has them; K651 passes it.
const unsigned kNoBudget = 0;

// Nitrox devices numbered behind the ServerWorks bridges first, then the
// others; with a budget, the first group is served from it first.
void addGroupedNitrox(PciDev const& inventory, PciSvcHlpr& hlpr, PciSvcHlpr::Table& table, unsigned budget) {
    PciSvcHlpr::NodeList nitrox, bridges;
    // Bridges of both device ids in kServerWorksBridges go into one list, so a crypto device
    // behind either one lands in a group ahead of the ungrouped ones.
    inventory.addByVendorDevid(nitrox, kCaviumVendor, kNitroxDevid);
    for (uint16_t devid : kServerWorksBridges) {
        inventory.addByVendorDevid(bridges, kServerWorksVendor, devid);
    }
    PciSvcHlpr::GroupList groups;
    PciSvcHlpr::groupByAncestors(bridges, nitrox, groups);
    // Allocation runs before numbering, so the numbered entries carry their shares: 5000 on K586
    // and 10000 on K916, each with the per-device cap kBandwidthCap.
    if (budget != kNoBudget) {
        PciSvcHlpr::allocateBandwidthFactorByGroup(groups, budget, kBandwidthCap);
    }
    hlpr.addNitroxGroups(table, 1, groups, 1);
}

// npu01, crypto01, crypto02 and, where there is one, pex01.
std::vector<PcieCheck> npuChecks() {
    // Only pex01 carries true, the entry that may be absent.
    return {{"npu01", 8, false}, {"crypto01", 4, false}, {"crypto02", 4, false}, {"pex01", 4, true}};
}

// crypto01 to crypto08 and, where there is one, pex01.
std::vector<PcieCheck> eightCryptoChecks() {
    std::vector<PcieCheck> checks;
    addNumberedChecks(checks, "crypto", 1, 1, 8, 4);
    checks.push_back({"pex01", 4, true});
    return checks;
}

}  // namespace

K586PciSvc::K586PciSvc(PciSource const& source) : HlprPciSvc(source) {
    addGroupedNitrox(*m_inventory, *m_hlpr, m_table, 5000);
    m_hlpr->addOcteon(m_table, kOcteonDevid, 1, false);
    m_hlpr->addPCIBridge(m_table);
}

void K586PciSvc::verifyHw(bool& fail) {
    verifyPcie(npuChecks(), fail);
}

K651PciSvc::K651PciSvc(PciSource const& source) : HlprPciSvc(source) {
    addGroupedNitrox(*m_inventory, *m_hlpr, m_table, kNoBudget);
    m_hlpr->addOcteon(m_table, kOcteonDevid, 1, false);
    m_hlpr->addPCIBridge(m_table);
}

void K651PciSvc::verifyHw(bool& fail) {
    verifyPcie(npuChecks(), fail);
}

K916PciSvc::K916PciSvc(PciSource const& source) : HlprPciSvc(source) {
    addGroupedNitrox(*m_inventory, *m_hlpr, m_table, 10000);
    m_hlpr->addPCIBridge(m_table);
}

void K916PciSvc::verifyHw(bool& fail) {
    verifyPcie(eightCryptoChecks(), fail);
}

K385PciSvc::K385PciSvc(PciSource const& source) : HlprPciSvc(source) {
    m_hlpr->addNitrox3(m_table, 0, false);
}

void K385PciSvc::verifyHw(bool& fail) {
    // The virtual functions report no link width of their own.
    const int cpus = ProcInfo::getNumCpus();
    std::vector<PcieCheck> checks;
    // Two entries per CPU, with width 0: for example, 4 CPUs gives crypto01 through crypto08. A
    // CPU count of 0 or below adds no checks.
    addNumberedChecks(checks, "crypto", 1, 1, cpus > 0 ? 2 * static_cast<unsigned>(cpus) : 0, 0);
    verifyPcie(checks, fail);
}

M363PciSvc::M363PciSvc(PciSource const& source) : HlprPciSvc(source) {
    m_hlpr->addNitrox(m_table, 1, 2, kNitroxDevid);
    m_hlpr->addPCIBridge(m_table);
}

void M363PciSvc::verifyHw(bool& fail) {
    verifyPcie(eightCryptoChecks(), fail);
}

M637PciSvc::M637PciSvc(PciSource const& source) : HlprPciSvc(source) {
    m_hlpr->addNitrox(m_table, 1, 2, kNitroxDevid);
    m_hlpr->addOcteon(m_table, kOcteonDevid, 1, false);
    m_hlpr->addPCIBridge(m_table);
}

void M637PciSvc::verifyHw(bool& fail) {
    // Both network processors are checked first, then eight crypto entries, then the optional
    // pex01.
    std::vector<PcieCheck> checks = {{"npu01", 8, false}, {"npu02", 8, false}};
    addNumberedChecks(checks, "crypto", 1, 1, 8, 4);
    checks.push_back({"pex01", 4, true});
    verifyPcie(checks, fail);
}

}  // namespace Hal
