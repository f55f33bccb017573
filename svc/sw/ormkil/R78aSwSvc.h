#ifndef HAL_SVC_SW_R78ASWSVC_H
#define HAL_SVC_SW_R78ASWSVC_H

#include "svc/sw/ormkil/BaseKespSwSvc.h"

namespace Hal {

// Platform R78a: completes the base with the PMX interface, the chip's host
// port "4.1" and the NICs "nic0.0" and "nic0.1".
class R78aSwSvc : public BaseKespSwSvc {
public:
    R78aSwSvc();
    ~R78aSwSvc() override;

protected:
    void addPmx();
    void modEdges();
    void mod5693_1();
    void modPci();
};

}  // namespace Hal

#endif
