#ifndef HAL_SVC_SW_R42SWSVC_H
#define HAL_SVC_SW_R42SWSVC_H

#include "svc/sw/ormkil/BaseJormSwSvc.h"

namespace Hal {

// Platform R42: the base board with its PMX switch rewritten, the uplink
// edge from the chip's host port and the two host NICs.
class R42SwSvc : public BaseJormSwSvc {
public:
    R42SwSvc();
    ~R42SwSvc() override;

protected:
    void addPmx();
    void modEdges();
    void modPci();
};

}  // namespace Hal

#endif
