#ifndef HAL_SVC_SW_K49ASWSVC_H
#define HAL_SVC_SW_K49ASWSVC_H

#include <map>
#include <string>

#include "svc/sw/ormkil/OrmkilSwSvc.h"
#include "svc/sw/SwEdge.h"

namespace Hal {

// Platform K49a: the two 5692 chips of the K49 board, but the host ports sit
// on the first chip and the second reaches the host only through it; the
// whole model is its own.
class K49aSwSvc : public OrmkilSwSvc {
public:
    K49aSwSvc();
    ~K49aSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addPmx();
    void addEdges();
    void add5692_1();
    void add5692_2();
    void addNics();

    std::map<std::string, SwEdge> edges;
};

}  // namespace Hal

#endif
