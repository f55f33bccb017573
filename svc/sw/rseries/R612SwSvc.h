#ifndef HAL_SVC_SW_R612SWSVC_H
#define HAL_SVC_SW_R612SWSVC_H

#include <map>
#include <string>

#include "svc/sw/SwEdge.h"
#include "svc/sw/ormkil/OrmkilSwSvc.h"

namespace Hal {

// Platform R612: one 5695 chip with ten front ports and the host port "4.1"
// that faces the PMX interface "0.1".
class R612SwSvc : public OrmkilSwSvc {
public:
    R612SwSvc();
    ~R612SwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addPmx();
    void addEdges();
    void add5695_1();
    void addPci();

    std::map<std::string, SwEdge> edges;
};

}  // namespace Hal

#endif
