#ifndef HAL_SVC_SW_BASEJORMSWSVC_H
#define HAL_SVC_SW_BASEJORMSWSVC_H

#include <map>
#include <string>

#include "svc/sw/ormkil/OrmkilSwSvc.h"
#include "svc/sw/SwEdge.h"

namespace Hal {

// The generation with PMX interfaces on host NICs and one 5693 chip whose
// hidden port "4.1" faces the PMX side.
class BaseJormSwSvc : public OrmkilSwSvc {
public:
    BaseJormSwSvc();
    ~BaseJormSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addPmx();
    void add5693_1();
    void addEdges();
    void addPci();

    std::map<std::string, SwEdge> edges;
};

}  // namespace Hal

#endif
