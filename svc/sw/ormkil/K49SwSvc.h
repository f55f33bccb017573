#ifndef HAL_SVC_SW_K49SWSVC_H
#define HAL_SVC_SW_K49SWSVC_H

#include "svc/sw/ormkil/BaseHeskSwSvc.h"

namespace Hal {

// Platform K49: K78's model with the data NICs of its own board.
class K49SwSvc : public BaseHeskSwSvc {
public:
    K49SwSvc();
    ~K49SwSvc() override;

protected:
    void addPmx();
    void modEdges();
    void modPci();
};

}  // namespace Hal

#endif
