/*
 * Builds the table-based PCI service bases and the free helpers that turn pattern rows into table
 * entries. The base constructor binds the validator to the source and keeps the inventory pointer,
 * which HlprPciSvc then hands to its helper. insertRows is the one path every row takes. It fills
 * the inserter's template from the row, inserts under the row's name at the row's location, then
 * sets devindex on the entry returned. matchPatterns first gathers the rows as patterns, then lets
 * a helper over the inventory move the supported ones into the table.
 */
#include "svc/pci/TablePciSvc.h"

#include "svc/sw/PciLoc.h"
#include "svc/sw/SwSvcInserters.h"

namespace Hal {

TablePciSvc::TablePciSvc(PciSource const& source) : m_validator(source), m_inventory(&takePci(source)) {}

HlprPciSvc::HlprPciSvc(PciSource const& source)
    : TablePciSvc(source), m_hlpr(new PciSvcHlpr(m_inventory, 0)) {}

HlprPciSvc::~HlprPciSvc() = default;

namespace {

template <class Map>
void insertRows(Map& target, std::vector<PciPatternRow> const& rows) {
    PciInserter<Map> const insert(target);
    for (PciPatternRow const& r : rows) {
        // The template is shared by all rows; each field copied here is reset for every row before
        // its insert.
        PciDevInfo& tmpl = insert.tmpl;
        tmpl.devclass = r.devclass;
        tmpl.vendor = r.vendor;
        tmpl.devid = r.devid;
        tmpl.owner = r.owner;
        tmpl.flags = r.flags;
        PciLoc loc;
        loc.bus = r.bus;
        loc.device = r.slot;
        loc.function = r.func;
        // The row's slot and func become the location's device and function. devindex goes on the
        // entry the insert returns, not on the template.
        insert(r.name, loc).devindex = r.devindex;
    }
}

}  // namespace

void addPatterns(PciPatterns& patterns, std::vector<PciPatternRow> const& rows) {
    insertRows(patterns, rows);
}

void addRecords(std::map<std::string, PciDevInfo>& table, std::vector<PciPatternRow> const& rows) {
    insertRows(table, rows);
}

void matchPatterns(PciDev const* inventory, std::vector<PciPatternRow> const& rows,
                   std::map<std::string, PciDevInfo>& table) {
    PciPatterns patterns;
    addPatterns(patterns, rows);
    PciSvcHlpr(inventory).addSupportedDevs(patterns, table);
}

void addNumberedChecks(std::vector<PcieCheck>& checks, char const* stem, unsigned first, unsigned step,
                       unsigned count, uint32_t width) {
    for (unsigned i = 0; i < count; ++i) {
        // Example: first 1, step 2, count 3 appends the names for 1, 3 and 5; a count of 0 appends
        // nothing.
        checks.push_back({PciSvcHlpr::numberedName(stem, first + i * step), width, false});
    }
}

}  // namespace Hal
