#ifndef HAL_SVC_SW_BASEZILPSWSVC_H
#define HAL_SVC_SW_BASEZILPSWSVC_H

#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// The design with a 5615 chip for the front panel joined to a 5680 chip, and
// a PMX NIC that no interface of the model names. No platform selects it.
class BaseZilpSwSvc : public SwSvc {
public:
    BaseZilpSwSvc();
    ~BaseZilpSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addMgmt();
    void add5615();
    void add5680();
    void addEdges();
    void addPci();

    std::map<std::string, SwEdge> edges;
    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
};

}  // namespace Hal

#endif
