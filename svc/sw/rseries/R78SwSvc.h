#ifndef HAL_SVC_SW_R78SWSVC_H
#define HAL_SVC_SW_R78SWSVC_H

#include <map>
#include <string>

#include "svc/sw/SwEdge.h"
#include "svc/sw/ormkil/OrmkilSwSvc.h"

namespace Hal {

// Platform R78: two 5692 chips joined by their ports "3.1" and "3.2"; the
// first carries the front ports, the second (module id 1) the host port
// "4.1" that faces the PMX interface "0.1".
class R78SwSvc : public OrmkilSwSvc {
public:
    R78SwSvc();
    ~R78SwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addPmx();
    void addEdges();
    void add5692_1();
    void add5692_2();
    void addPci();

    std::map<std::string, SwEdge> edges;
};

}  // namespace Hal

#endif
