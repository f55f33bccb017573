#ifndef HAL_SVC_SW_BASE1025SWSVC_H
#define HAL_SVC_SW_BASE1025SWSVC_H

#include <map>
#include <string>

#include "dev/pci/PciDev.h"
#include "svc/sw/ormkil/OrmkilSwSvc.h"
#include "svc/sw/PciSource.h"
#include "svc/sw/SwEdge.h"

namespace Hal {

// The board with five switch chips (one 5671 in the middle, two 5673 and two
// 5692), eight PMX NICs and a NIC "nic0.0" at 01:04.0 that only the PCI
// inventory can tell is fitted.
class Base1025SwSvc : public OrmkilSwSvc {
public:
    explicit Base1025SwSvc(PciSource const& pci = PciSource());
    ~Base1025SwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addPmx();
    void add5671();
    void add5673_1();
    void add5673_2();
    void add5692_1();
    void add5692_2();
    void addEdges();
    void addPci();

    std::map<std::string, SwEdge> edges;
    // Taken before the first switch is built.
    PciDev const& inventory;
};

}  // namespace Hal

#endif
