#ifndef HAL_SVC_SW_K76SWSVC_H
#define HAL_SVC_SW_K76SWSVC_H

#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDev.h"
#include "dev/pci/PciDevInfo.h"
#include "svc/sw/PciSource.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// Platform K76: no switch chip. The management port and the first traffic
// port are fixed on-board NICs; every further traffic port is a function of
// a NIC card, found on the PCI bus and named after its card slot and port.
class K76SwSvc : public SwSvc {
public:
    explicit K76SwSvc(PciSource const& pci = PciSource());
    ~K76SwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addMgmt();
    void addPmx();
    // The card NICs, into `sw` and the NIC map.
    void addNics(Switch& sw);
    // The first free name on `unit`: its own port when free, else the
    // lowest free of 1 to 32; empty when none is.
    std::string findAvailIfc(const Switch& sw, uint32_t unit, uint32_t port);
    // The NIC records are set by the other steps; nothing to add here.
    void addPci();

    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, SwEdge> edges;
    PciDev const* inventory;
};

}  // namespace Hal

#endif
