#ifndef HAL_SVC_PCI_PCIEVALIDATOR_H
#define HAL_SVC_PCI_PCIEVALIDATOR_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dev/pci/PciDevInfo.h"

namespace Hal {

// One device a platform's hardware check examines.
struct PcieCheck {
    std::string name;
    uint32_t width;  // lanes expected
    bool optional;   // the table may lack the name
};

// Checks the PCI Express link width that expected devices negotiated. Reads
// each device's configuration space at the time of the check, so a device
// that stopped answering since start-up is caught.
class PcieValidator {
public:
    // Keeps its own copy of the table.
    explicit PcieValidator(std::map<std::string, PciDevInfo> const& table);

    // True when the named device trained to `width` lanes, or is optional
    // and absent from the table. Every failure is logged once; only errors
    // other than the device's own PCI errors escape.
    bool ckDev(std::string const& name, uint32_t width, bool optional) const;
    // The checks in order, up to the first that fails.
    bool ckDevs(std::vector<PcieCheck> const& checks) const;

private:
    std::map<std::string, PciDevInfo> m_table;
};

}  // namespace Hal

#endif
