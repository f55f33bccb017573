#ifndef HAL_SVC_SW_K23SWSVC_H
#define HAL_SVC_SW_K23SWSVC_H

#include "svc/sw/ormkil/BaseJuskSwSvc.h"

namespace Hal {

// Platform K23: the PMX interfaces, two more host ports, and the front-panel
// chip with its first two ports moved to chip ports 10 and 11.
class K23SwSvc : public BaseJuskSwSvc {
public:
    K23SwSvc();
    ~K23SwSvc() override;

protected:
    void addPmx();
    void modEdges();
    void add5692_3() override;
    void mod5692_4();
    void addNics();
};

}  // namespace Hal

#endif
