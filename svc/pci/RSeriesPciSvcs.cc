/*
 * Builds the expected-device tables of several appliance models and checks their hardware.
 * Helper-based models publish crypto or coprocessor shares through the helper and check the lane
 * width of the first share. Table-based models match fixed pattern rows against the inventory and
 * check nothing.
 */
#include "svc/pci/RSeriesPciSvcs.h"

#include "core/LogDev.h"

namespace Hal {

namespace {

const uint16_t kNitroxDevid = 0x0010;
const uint16_t kOwnVendor = 0xB7B7;
const uint16_t kQbrxDevid = 0x0003;
const uint16_t kUnassignedClass = 0xff00;

const PciPatternRow kGcuAt3 = {"gcu01", kUnassignedClass, 3, 3, 0, 0x8086, 0x503E, 0, 2, 0};
// Taken only where the inventory sees the function as unassigned class.
const PciPatternRow kGcuAt1 = {"gcu01", kUnassignedClass, 1, 3, 0, 0x8086, 0x503E, 0, 2, 0};

// Two candidate rows for crypto01, with different classes and ids.
const std::vector<PciPatternRow> kR42Rows = {
    {"crypto01", 0x1000, 2, 3, 0, 0x177D, 0x0003, 0, 2, 0},
    {"crypto01", kUnassignedClass, 2, 3, 0, 0x193F, 0x0001, 0, 2, 0},
};

// True when any inventory function of devclass sits at the row's bus, slot and function; found by
// a linear scan of the class range.
bool holdsClassAt(PciDev const& inventory, uint16_t devclass, PciPatternRow const& at) {
    PciDev::Range r = inventory.lkup(devclass);
    for (auto it = r.first; it != r.second; ++it) {
        if (it->bus == at.bus && it->slot == at.slot && it->func == at.func) {
            return true;
        }
    }
    return false;
}

}  // namespace

R363PciSvc::R363PciSvc(PciSource const& source) : HlprPciSvc(source) {
    // Revision 1, with one share per instance in each block.
    m_hlpr->addNitrox(m_table, 1, 1, kNitroxDevid);
}

void R363PciSvc::verifyHw(bool& fail) {
    verifyPcie({{"crypto01", 4, false}}, fail);
}

R651PciSvc::R651PciSvc(PciSource const& source) : HlprPciSvc(source) {
    m_hlpr->addNitrox(m_table, 1, 1, kNitroxDevid);
}

void R651PciSvc::verifyHw(bool& fail) {
    // Scans the own-vendor devices for kQbrxDevid and stops at the first match; without one, fail
    // is set and the PCIe check is skipped.
    PciDev::Range r = m_inventory->lkupbyVendor(kOwnVendor);
    bool found = false;
    for (auto it = r.first; it != r.second && !found; ++it) {
        found = it->devid == kQbrxDevid;
    }
    if (!found) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, nullptr, 0, true) << "No QBRX found on PCIe" << std::endl;
        fail = true;
        return;
    }
    verifyPcie({{"crypto01", 4, false}}, fail);
}

R916PciSvc::R916PciSvc(PciSource const& source) : TablePciSvc(source) {
    std::vector<PciPatternRow> rows = {kGcuAt3};
    // The second location is added only when the inventory already lists a function of the
    // unassigned class there.
    if (holdsClassAt(*m_inventory, kUnassignedClass, kGcuAt1)) {
        rows.push_back(kGcuAt1);
    }
    matchPatterns(m_inventory, rows, m_table);
}

R42PciSvc::R42PciSvc(PciSource const& source) : TablePciSvc(source) {
    matchPatterns(m_inventory, kR42Rows, m_table);
}

GalmuthPciSvc::GalmuthPciSvc(PciSource const& source) : HlprPciSvc(source) {
    m_hlpr->addCaveCreek(m_table);
}

void GalmuthPciSvc::verifyHw(bool& fail) {
    verifyPcie({{"coproc01", 4, false}}, fail);
}

}  // namespace Hal
