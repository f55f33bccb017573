#ifndef HAL_SVC_SW_K66SWSVC_H
#define HAL_SVC_SW_K66SWSVC_H

#include "svc/sw/ormkil/BaseJuskSwSvc.h"

namespace Hal {

// Platform K66 has no switch model of its own; this one is K23's without the
// moved front-panel ports, with the PMX interfaces as plain ports and the two
// extra host ports visible.
class K66SwSvc : public BaseJuskSwSvc {
public:
    K66SwSvc();
    ~K66SwSvc() override;

protected:
    void addPmx();
    void modEdges();
    void mod5692_4();
    void addNics();
};

}  // namespace Hal

#endif
