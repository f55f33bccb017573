/*
 * Builds the PCI tables of the chassis blades. Each constructor adds crypto shares through the
 * helper's addNitrox, then the blade's addTRQ or addOcteon entries. Q274 and Q665 override
 * verifyHw with a list of link-width checks that verifyPcie runs over the table.
 */
#include "svc/pci/BladePciSvcs.h"

#include "dev/pci/ProcInfo.h"

namespace Hal {

namespace {

const uint16_t kNitroxDevid = 0x0010;
const uint16_t kTrqDevid = 0x0010;
// Above this many instances every second crypto entry is checked.
const int kQ274SingleSharePmxs = 12;
const unsigned kQ274CheckedCrypto = 12;

}  // namespace

Q612Za1PciSvc::Q612Za1PciSvc(PciSource const& source) : HlprPciSvc(source) {
    m_hlpr->addNitrox(m_table, 0, 1, kNitroxDevid);
}

Q916Ru2PciSvc::Q916Ru2PciSvc(PciSource const& source) : HlprPciSvc(source) {
    m_hlpr->addNitrox(m_table, 0, 1, kNitroxDevid);
    m_hlpr->addTRQ(m_table, kTrqDevid, 0);
}

Q274PciSvc::Q274PciSvc(PciSource const& source) : HlprPciSvc(source) {
    m_hlpr->addNitrox(m_table, 1, 1, kNitroxDevid);
    m_hlpr->addOcteonQ274(m_table);
}

void Q274PciSvc::verifyHw(bool& fail) {
    // The step is 2 above 12 PMX instances and 1 otherwise; for example, 16 PMXs gives step 2 and
    // 8 PMXs gives step 1.
    const unsigned step = ProcInfo::getNumPmxs() > kQ274SingleSharePmxs ? 2 : 1;
    std::vector<PcieCheck> checks = {{"npu01", 8, false}};
    addNumberedChecks(checks, "crypto", 1, step, kQ274CheckedCrypto, 4);
    verifyPcie(checks, fail);
}

Q665PciSvc::Q665PciSvc(PciSource const& source) : HlprPciSvc(source) {
    m_hlpr->addNitrox(m_table, 0, 1, kNitroxDevid);
    m_hlpr->addOcteonQ665(m_table);
}

void Q665PciSvc::verifyHw(bool& fail) {
    std::vector<PcieCheck> checks = {{"npu01", 4, false}};
    addNumberedChecks(checks, "crypto", 1, 1, 4, 4);
    verifyPcie(checks, fail);
}

}  // namespace Hal
