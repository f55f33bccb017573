#ifndef HAL_SVC_SW_K78SWSVC_H
#define HAL_SVC_SW_K78SWSVC_H

#include "svc/sw/ormkil/BaseHeskSwSvc.h"

namespace Hal {

// Platform K78: the PMX interfaces and the board's three data NICs.
class K78SwSvc : public BaseHeskSwSvc {
public:
    K78SwSvc();
    ~K78SwSvc() override;

protected:
    void addPmx();
    void modEdges();
    void modPci();
};

}  // namespace Hal

#endif
