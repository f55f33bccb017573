#include "svc/pci/TablePciSvc.h"

namespace Hal {

TablePciSvc::TablePciSvc(PciSource const& source) : m_validator(source), m_inventory(&takePci(source)) {}

HlprPciSvc::HlprPciSvc(PciSource const& source)
    : TablePciSvc(source), m_hlpr(new PciSvcHlpr(m_inventory, 0)) {}

HlprPciSvc::~HlprPciSvc() = default;

void addPatterns(PciPatterns& patterns, std::vector<PciPatternRow> const& rows) {
    for (PciPatternRow const& r : rows) {
        PciDevInfo pat;
        pat.devclass = r.devclass;
        pat.bus = r.bus;
        pat.slot = r.slot;
        pat.func = r.func;
        pat.vendor = r.vendor;
        pat.devid = r.devid;
        pat.devindex = r.devindex;
        pat.owner = r.owner;
        pat.flags = r.flags;
        patterns.emplace(r.name, pat);
    }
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
        checks.push_back({PciSvcHlpr::numberedName(stem, first + i * step), width, false});
    }
}

}  // namespace Hal
