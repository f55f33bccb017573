#ifndef HAL_SVC_SW_BASEQUOVSWSVC_H
#define HAL_SVC_SW_BASEQUOVSWSVC_H

#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// The design with a 5600 chip for the front panel and a 5680 chip that joins
// it to the two PMX NICs. No platform selects it; it stays buildable as the
// base of K72.
class BaseQuovSwSvc : public SwSvc {
public:
    BaseQuovSwSvc();
    ~BaseQuovSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addMgmt();
    void addPmx();
    void add5600();
    void add5680();
    void addEdges();
    void addPci();

    std::map<std::string, SwEdge> edges;
    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
};

}  // namespace Hal

#endif
