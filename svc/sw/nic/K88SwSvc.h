#ifndef HAL_SVC_SW_K88SWSVC_H
#define HAL_SVC_SW_K88SWSVC_H

#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// Platform K88: no switch chip, a PMX on the two functions of one NIC; the edge
// map stays empty.
class K88SwSvc : public SwSvc {
public:
    K88SwSvc();
    ~K88SwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addMgmt();
    void addPmx();
    void addPci();

    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, SwEdge> edges;
};

}  // namespace Hal

#endif
