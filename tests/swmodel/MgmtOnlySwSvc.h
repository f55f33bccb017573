#ifndef HAL_TESTS_SWMODEL_MGMTONLYSWSVC_H
#define HAL_TESTS_SWMODEL_MGMTONLYSWSVC_H

#include <functional>
#include <map>
#include <string>

#include "svc/sw/ormkil/OrmkilSwSvc.h"

namespace HalTest {

// The smallest model on the management-switch base. `before` may store
// records first, as a model that builds the management switch last does.
class MgmtOnlySwSvc : public Hal::OrmkilSwSvc {
public:
    using Before =
        std::function<void(std::map<Hal::SwitchName, Hal::Switch>&, std::map<std::string, Hal::PciDevInfo>&)>;

    explicit MgmtOnlySwSvc(Before const& before = Before()) {
        if (before) {
            before(switches, nics);
        }
        addMgmt();
    }

    const std::map<Hal::SwitchName, Hal::Switch>& swmap() const override { return switches; }
    const std::map<std::string, Hal::SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, Hal::PciDevInfo>& pci() const override { return nics; }

    void addMgmtAgain() { addMgmt(); }

private:
    std::map<std::string, Hal::SwEdge> edges;
};

}  // namespace HalTest

#endif
