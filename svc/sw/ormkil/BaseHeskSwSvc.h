#ifndef HAL_SVC_SW_BASEHESKSWSVC_H
#define HAL_SVC_SW_BASEHESKSWSVC_H

#include <map>
#include <string>

#include "svc/sw/ormkil/OrmkilSwSvc.h"
#include "svc/sw/SwEdge.h"

namespace Hal {

// The board with two 5692 chips joined by one link; the host reaches them
// through the host ports "4.1" and "4.2" of the second.
class BaseHeskSwSvc : public OrmkilSwSvc {
public:
    BaseHeskSwSvc();
    ~BaseHeskSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void add5692_1();
    void add5692_2();
    void addEdges();
    void addPci();

    std::map<std::string, SwEdge> edges;
};

}  // namespace Hal

#endif
