#ifndef HAL_SVC_PCI_TABLEPCISVC_H
#define HAL_SVC_PCI_TABLEPCISVC_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dev/pci/PciDev.h"
#include "dev/pci/PciDevInfo.h"
#include "svc/pci/PciSvc.h"
#include "svc/pci/PciSvcHlprs.h"
#include "svc/pci/PciValidatorImpl.h"
#include "svc/pci/PcieValidator.h"
#include "svc/sw/PciSource.h"

namespace Hal {

// What every platform's PCI service holds: the presence predicate, the
// table its constructor builds (never changed afterwards) and the
// inventory, which it does not own. An empty source stands for the
// process-wide inventory, created on first use.
class TablePciSvc : public PciSvc {
public:
    typedef std::map<std::string, PciDevInfo> Table;

    const Table& pci() const override { return m_table; }
    const PciValidator& validator() const override { return m_validator; }

protected:
    explicit TablePciSvc(PciSource const& source);

    PciValidatorImpl m_validator;
    Table m_table;
    PciDev const* m_inventory;
};

// A service whose table the helper's operations build; the helper lives as
// long as the service and goes first.
class HlprPciSvc : public TablePciSvc {
protected:
    explicit HlprPciSvc(PciSource const& source);
    ~HlprPciSvc() override;

    std::unique_ptr<PciSvcHlpr> m_hlpr;
};

// One row of a pattern table: a device that may sit at a location, under
// the name it gets when it does.
struct PciPatternRow {
    char const* name;
    uint16_t devclass;
    uint32_t bus;
    uint32_t slot;
    uint32_t func;
    uint16_t vendor;
    uint16_t devid;
    uint8_t devindex;
    uint16_t owner;
    uint32_t flags;
};

typedef std::multimap<std::string, PciDevInfo> PciPatterns;

// Adds the rows, in order, to `patterns`.
void addPatterns(PciPatterns& patterns, std::vector<PciPatternRow> const& rows);
// Stores the rows, in order, as fixed records of `table`; a repeated name
// is replaced.
void addRecords(std::map<std::string, PciDevInfo>& table, std::vector<PciPatternRow> const& rows);

// The rows matched against the inventory into `table`: each name gets the
// last device in inventory order that one of its rows describes.
void matchPatterns(PciDev const* inventory, std::vector<PciPatternRow> const& rows,
                   std::map<std::string, PciDevInfo>& table);

// Appends the checks of "<stem>NN" for the numbers first, first + step ...
// (count of them), all mandatory at `width` lanes.
void addNumberedChecks(std::vector<PcieCheck>& checks, char const* stem, unsigned first, unsigned step,
                       unsigned count, uint32_t width);

}  // namespace Hal

#endif
