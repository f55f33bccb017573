#ifndef HAL_SVC_SW_BASEJUSKSWSVC_H
#define HAL_SVC_SW_BASEJUSKSWSVC_H

#include <map>
#include <string>

#include "svc/sw/ormkil/OrmkilSwSvc.h"
#include "svc/sw/SwEdge.h"

namespace Hal {

// The board with four 5692 chips around one 5671: the 24 ports of unit 1 on
// the first two, the front panel on the third, the host ports on the fourth.
class BaseJuskSwSvc : public OrmkilSwSvc {
public:
    BaseJuskSwSvc();
    ~BaseJuskSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void add5692_1();
    void add5692_2();
    // The constructor's call always runs this class's own version, as the
    // derived part does not exist yet; a model that overrides it runs its
    // version from its own constructor, which replaces the switch whole.
    virtual void add5692_3();
    void add5692_4();
    void add5671();
    void addEdges();
    void addPci();

    std::map<std::string, SwEdge> edges;
};

}  // namespace Hal

#endif
