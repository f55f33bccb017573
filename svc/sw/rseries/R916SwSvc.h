#ifndef HAL_SVC_SW_R916SWSVC_H
#define HAL_SVC_SW_R916SWSVC_H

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

// Platform R916: no switch chip. Its three traffic ports are host NICs,
// found on bus 3 or, on boards that have them there, on bus 1; the model
// has no edges.
class R916SwSvc : public SwSvc {
public:
    explicit R916SwSvc(PciSource const& pci = PciSource());
    ~R916SwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addMgmt();
    void addPmx();
    // The fixed records, then each traffic NIC whose device and function
    // show an Ethernet function on bus 1 moved there.
    void addPci();

    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, SwEdge> edges;
    PciDev const* inventory;
};

}  // namespace Hal

#endif
