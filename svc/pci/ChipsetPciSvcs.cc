/*
 * Builds the PCI tables of chipset-based platforms. K76 walks the inventory's entries of the
 * co-processor class and names each qualifying card in turn. Gv867 and Gv157 add fixed records
 * from their row lists without consulting the bus.
 */
#include "svc/pci/ChipsetPciSvcs.h"

#include "svc/sw/PciLoc.h"
#include "svc/sw/SwSvcInserters.h"

namespace Hal {

namespace {

const uint16_t kCoprocClass = 0x0B40;
const uint16_t kCoprocVendor = 0x14E4;
const uint16_t kCoprocIds[] = {0x5820, 0x5821};
const uint16_t kCoprocRev = 1;

const std::vector<PciPatternRow> kGv867Rows = {
    {"bypass01", 0x0601, 0, 31, 0, 0x8086, 0x2640, 0, 2, 0},
};

const std::vector<PciPatternRow> kGv157Rows = {
    {"bypass01", 0x0880, 0, 29, 4, 0x8086, 0x25AB, 0, 2, 0},
    {"bypass02", 0x0601, 0, 31, 0, 0x8086, 0x25A1, 0, 2, 0},
};

// A device of the class qualifies only with the listed vendor, revision 1 and one of the two
// device ids in kCoprocIds.
bool isCoproc(PciDevInfo const& dev) {
    if (dev.vendor != kCoprocVendor || dev.rev != kCoprocRev) {
        return false;
    }
    for (uint16_t id : kCoprocIds) {
        if (dev.devid == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

K76PciSvc::K76PciSvc(PciSource const& source) : TablePciSvc(source) {
    PciDevInfo tmpl;
    tmpl.devclass = kCoprocClass;
    tmpl.vendor = kCoprocVendor;
    tmpl.rev = kCoprocRev;
    tmpl.owner = 2;
    PciInserter<Table> const insert(m_table, tmpl);
    // Only qualifying cards are counted, so the first two found become coproc01 and coproc02 even
    // when other devices of the class lie between them.
    unsigned card = 1;
    PciDev::Range r = m_inventory->lkup(kCoprocClass);
    for (auto it = r.first; it != r.second; ++it) {
        if (!isCoproc(*it)) {
            continue;
        }
        PciLoc loc;
        loc.bus = it->bus;
        loc.device = it->slot;
        loc.function = 0;  // the card as a whole
        // Class, vendor, revision and owner 2 come from the template; only the device id is copied
        // from the found card.
        insert("coproc0" + std::to_string(card++), loc).devid = it->devid;
    }
}

Gv867PciSvc::Gv867PciSvc(PciSource const& source) : TablePciSvc(source) {
    addRecords(m_table, kGv867Rows);
}

Gv157PciSvc::Gv157PciSvc(PciSource const& source) : TablePciSvc(source) {
    addRecords(m_table, kGv157Rows);
}

}  // namespace Hal
