#ifndef HAL_SVC_SW_BASEKESPSWSVC_H
#define HAL_SVC_SW_BASEKESPSWSVC_H

#include <map>
#include <string>

#include "svc/sw/ormkil/OrmkilSwSvc.h"
#include "svc/sw/SwEdge.h"

namespace Hal {

// The board with one 5693 chip whose ports all lead to its host port "4.1".
// The model leaves that port and the PMX side to the appliance: its ports
// and its one edge name "4.1" although it stores no such interface.
class BaseKespSwSvc : public OrmkilSwSvc {
public:
    BaseKespSwSvc();
    ~BaseKespSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void add5693_1();
    void addEdges();
    void addPci();

    std::map<std::string, SwEdge> edges;
};

}  // namespace Hal

#endif
