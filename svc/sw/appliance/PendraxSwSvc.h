#ifndef HAL_SVC_SW_PENDRAXSWSVC_H
#define HAL_SVC_SW_PENDRAXSWSVC_H

#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// Base of the Pendrax generation: the host's management switch, the two PMX
// interfaces and their links to the 5695 chip. Builds nothing by itself; each
// derived model runs addMgmt, addPmx, addEdges, its own 5695 switch, then
// addPci.
class PendraxSwSvc : public SwSvc {
public:
    PendraxSwSvc();
    ~PendraxSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addMgmt();
    void addPmx();
    // The edges "4.1" and "4.2" start on SW_5695, which only the derived
    // model stores.
    void addEdges();
    void addPci();

    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, SwEdge> edges;
};

}  // namespace Hal

#endif
